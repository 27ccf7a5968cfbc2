/*
 * Checks how opening names are compiled from a text source into Eco.db and found again by
 * position. Most tests write a source, run ParseEcoPgn and ask Classify for the name of a played
 * line; others write damaged database files or look at what is printed. Building writes the file
 * but leaves a loaded database in memory as it is, so a test has to drop that copy before it can
 * see new contents.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "db_fixture.h"
#include "driver/state_machine.h"
#include "test_support.h"

namespace {

// Returns the name found for a line, or an empty string if there is none. The buffer has 128
// bytes, the size that the limit test below relies on.
std::string Classify(const std::vector<std::string> &moves) {
    Position *p = Play(moves);
    char text[128] = "untouched";
    bool found = FindEcoCode(p, text);
    FreePosition(p);
    return found ? text : "";
}

using EcoTest = DbTest;

// Pairs of a heading and a move line, chosen for their edge cases: one position named twice, a
// heading without a name, moves that cannot be played, and a last heading with no moves after it.
const char SmallEco[] = "[B00 King's Pawn Game]\n1. e4\n"
                        "[C44 King's Knight Opening: Normal Variation]\n1. e4 e5 2. Nf3 Nc6\n"
                        "[C60 Ruy Lopez]\n1. e4 e5 2. Nf3 Nc6 3. Bb5\n"
                        "[A00 first name]\n1. a3\n"
                        "[A00 later name wins]\n1. a3\n"
                        "[X]\n1. h4\n"
                        "[D00 junk moves only]\n1. Zz9 2. ??\n"
                        "[E99 dropped, no move line]\n";

TEST_F(EcoTest, ClassifiesByDeepestKnownPositionAndTranspositions) {
    Write("eco.txt", SmallEco);
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    ASSERT_TRUE(Exists("Eco.db"));

    EXPECT_EQ(Classify({"e4"}), "B00 King's Pawn Game");
    // 3... a6 is not in the source, so the name comes from the position one ply earlier.
    EXPECT_EQ(Classify({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}), "C60 Ruy Lopez");
    // Leaving the classified lines keeps the deepest text found.
    EXPECT_EQ(Classify({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6"}), "C60 Ruy Lopez");
    // Reached by another move order: found by position, not by moves.
    EXPECT_EQ(Classify({"Nf3", "Nc6", "e4", "e5"}), "C44 King's Knight Opening: Normal Variation");
    // Both entries lead to the same position and therefore share one key, where the later text
    // replaces the earlier.
    EXPECT_EQ(Classify({"a3"}), "A00 later name wins");
    // "[X]" names nothing, so 1. h4 only has the initial position's text.
    EXPECT_EQ(Classify({"h4"}), "D00 junk moves only");
    // An entry whose moves all fail is stored under the initial position.
    EXPECT_EQ(Classify({}), "D00 junk moves only");
    // No position after the first move is known here, so the search falls back to the text of the
    // initial position.
    EXPECT_EQ(Classify({"d4", "d5"}), "D00 junk moves only");

    Position *p = Play({"e4"});
    // Looks up exactly this one key, without going back along the game. The string belongs to the
    // caller, who has to free it.
    char *code = GetEcoCode(p->hkey);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code, "B00 King's Pawn Game");
    free(code);
    FreePosition(p);
}

TEST_F(EcoTest, BuildingDoesNotReplaceTheDatabaseInUse) {
    Write("eco.txt", "[B00 old]\n1. e4\n");
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    // This lookup also loads the database, which is what the second build must leave untouched.
    EXPECT_EQ(Classify({"e4"}), "B00 old");
    Write("eco.txt", "[B00 new]\n1. e4\n");
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    EXPECT_EQ(Classify({"e4"}), "B00 old");
    DropDatabases();
    EXPECT_EQ(Classify({"e4"}), "B00 new");
}

// A source without a single entry keeps the database; a damaged database says so once, with
// what it could read.
TEST_F(EcoTest, EmptySourcesKeepTheDatabaseAndDamageIsReported) {
    Write("eco.txt", SmallEco);
    testing::internal::CaptureStdout();
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    testing::internal::GetCapturedStdout();
    const std::string db = Read("Eco.db");
    ASSERT_GT(db.size(), 4u);
    Write("empty.txt", "");
    Write("blank.txt", "\n\n  \n");
    Write("one-line.txt", "[B00 no moves follow]\n");
    // The third source has a heading but no move line, and "/" is a directory.
    for (const char *name : {"empty.txt", "blank.txt", "one-line.txt", "/"}) {
        testing::internal::CaptureStdout();
        ParseEcoPgn(const_cast<char *>(name));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("\nNo games found in ") + name + "\n"), std::string::npos)
            << out;
        EXPECT_EQ(out.find("ECO database created"), std::string::npos) << out;
        EXPECT_EQ(Read("Eco.db"), db) << name;
    }

    // Cutting three bytes damages the end of the file, while the entries before it can still be
    // read.
    Write("Eco.db", db.substr(0, db.size() - 3));
    CloseEco();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Classify({"e4"}), "B00 King's Pawn Game");
    // A second lookup, made to bring out a repeated note. Its result does not matter.
    Classify({"d4"});
    std::string out = testing::internal::GetCapturedStdout();
    const std::string note = "Eco.db is damaged: only ";
    size_t at = out.find(note);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(note, at + 1), std::string::npos) << out;
    EXPECT_NE(out.find(" entries could be read (the file has " + std::to_string(db.size() - 3) +
                       " bytes)\n"),
              std::string::npos)
        << out;
    // A partly readable database still counts as ready; the next step shows that one without any
    // entry does not.
    EXPECT_TRUE(EcoDatabaseReady());

    Write("Eco.db", "ETRA");
    CloseEco();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(EcoDatabaseReady());
    EXPECT_FALSE(EcoDatabaseReady());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Eco.db is damaged: only 0 entries could be read (the file has 4 bytes)\n");
}

TEST_F(EcoTest, MissingSourceOrDatabaseFindsNothing) {
    ParseEcoPgn(nullptr);
    ParseEcoPgn(const_cast<char *>("missing.txt"));
    EXPECT_FALSE(Exists("Eco.db"));
    // The marker text shows that a failed search leaves the caller's buffer alone.
    char text[128] = "untouched";
    Position *p = Play({"e4"});
    EXPECT_FALSE(FindEcoCode(p, text));
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(GetEcoCode(p->hkey), nullptr);
    FreePosition(p);
}

// An interface reading "No such file or directory" would declare the engine dead, so in
// xboard mode the missing-database note stays in the log.
TEST_F(EcoTest, MissingDatabaseNoteIsHiddenFromAnInterface) {
    struct Mode {
        bool xboard;
        int verbosity;
        bool shown;
    };
    // Both settings are global and outlive this test, so they are saved here and put back at the
    // end.
    const bool saved_mode = XBoardMode;
    const int saved_verbosity = Verbosity;
    // The two cases are a talkative console, where the note must appear, and xboard mode at low
    // verbosity, where it must not.
    for (Mode mode : {Mode{false, 9, true}, Mode{true, 1, false}}) {
        XBoardMode = mode.xboard;
        Verbosity = mode.verbosity;
        testing::internal::CaptureStdout();
        EXPECT_EQ(GetEcoCode(0x1234), nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Can't open database: ") != std::string::npos, mode.shown) << out;
    }
    XBoardMode = saved_mode;
    Verbosity = saved_verbosity;
}

TEST_F(EcoTest, DamagedTextsAreCutAtTheirLimit) {
    // A value without its terminating zero must not be read past its end.
    Position *p = Play({"e4"});
    KeyBytes key(p->hkey);
    // 200 letters without a closing zero are longer than the caller's buffer, so both the end of
    // the value and the end of the buffer are put to the test.
    std::string text(200, 'C');
    TreeNode *tree = add_node(nullptr, key.bytes, 8, text.data(), text.size());
    ASSERT_TRUE(write_database_file(tree, "Eco.db"));
    free_node(tree);
    char result[128];
    ASSERT_TRUE(FindEcoCode(p, result));
    // 127 letters and the closing zero fill the 128 bytes. Building the string reads up to that
    // zero, so equal lengths prove that it was written.
    EXPECT_EQ(std::string(result), std::string(127, 'C'));
    FreePosition(p);
}

TEST_F(EcoTest, ShippedSourceNamesKnownOpenings) {
    // The temporary string lives until the end of this statement, which keeps the pointer valid
    // during the call.
    ParseEcoPgn(const_cast<char *>(ShippedData("eco.txt").c_str()));
    EXPECT_EQ(Classify({"e4"}), "B00 King's Pawn Game");
    EXPECT_EQ(Classify({"e4", "c5"}), "B20 Sicilian Defense");
    EXPECT_EQ(Classify({"e4", "e5", "Nf3", "Nc6", "Bb5"}), "C60 Ruy Lopez");
    EXPECT_EQ(Classify({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}), "C70 Ruy Lopez: Morphy Defense");
    EXPECT_EQ(Classify({"Nf3", "Nc6", "e4", "e5"}), "C44 King's Knight Opening: Normal Variation");
    FILE *f = fopen("Eco.db", "rb");
    ASSERT_NE(f, nullptr);
    // Loads the written file separately from the database in use, so that its nodes can be counted
    // and freed here.
    TreeNode *tree = load_tree(f);
    fclose(f);
    // Transpositions and repeated lines share entries, so there are fewer than 3807.
    EXPECT_GT(count_nodes(tree), 3000u);
    EXPECT_LE(count_nodes(tree), 3807u);
    free_node(tree);
}

} // namespace
