/*
 * Builds small opening-name databases from text sources with ParseEcoPgn and checks what
 * FindEcoCode and GetEcoCode then return for positions reached by playing moves. The builder
 * writes Eco.db into the working directory, which the fixture makes fresh for each test, while
 * lookups answer from a copy loaded into memory. A test that changes the file therefore has to
 * call CloseEco or DropDatabases before a lookup can see the new contents. Later tests damage the
 * file on purpose and compare both the names found and the notes printed to stdout.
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

// Plays the moves from the initial position and returns the name found, or an empty string when
// FindEcoCode reports none. The buffer starts as "untouched", so a lookup that claimed success
// without writing a text would show up in the comparison.
std::string Classify(const std::vector<std::string> &moves) {
    Position *p = Play(moves);
    char text[128] = "untouched";
    bool found = FindEcoCode(p, text);
    FreePosition(p);
    return found ? text : "";
}

using EcoTest = DbTest;

// Each entry is a bracketed title line followed by a line of moves. Besides three plain openings
// it holds the awkward cases: two titles for one position, a title with a single word, moves that
// don't parse, and a title at the end with no move line.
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
    EXPECT_EQ(Classify({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}), "C60 Ruy Lopez");
    // Leaving the classified lines keeps the deepest text found.
    EXPECT_EQ(Classify({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6"}), "C60 Ruy Lopez");
    // Reached by another move order: found by position, not by moves.
    EXPECT_EQ(Classify({"Nf3", "Nc6", "e4", "e5"}), "C44 King's Knight Opening: Normal Variation");
    // Both A00 entries end in the position after 1. a3, and the one further down in the source
    // replaces the first.
    EXPECT_EQ(Classify({"a3"}), "A00 later name wins");
    // "[X]" names nothing, so 1. h4 only has the initial position's text.
    EXPECT_EQ(Classify({"h4"}), "D00 junk moves only");
    // An entry whose moves all fail is stored under the initial position.
    EXPECT_EQ(Classify({}), "D00 junk moves only");
    // Neither 1. d4 nor the reply is listed, so the search ends at the initial position, where the
    // D00 entry was stored.
    EXPECT_EQ(Classify({"d4", "d5"}), "D00 junk moves only");

    Position *p = Play({"e4"});
    // GetEcoCode gets only a key and so can't fall back to earlier positions of the game. The
    // string it returns belongs to the caller, who releases it with free().
    char *code = GetEcoCode(p->hkey);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code, "B00 King's Pawn Game");
    free(code);
    FreePosition(p);
}

TEST_F(EcoTest, BuildingDoesNotReplaceTheDatabaseInUse) {
    Write("eco.txt", "[B00 old]\n1. e4\n");
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    // This lookup is needed for its side effect too: it loads the first database, so that there is
    // one in use when the second is built.
    EXPECT_EQ(Classify({"e4"}), "B00 old");
    Write("eco.txt", "[B00 new]\n1. e4\n");
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    EXPECT_EQ(Classify({"e4"}), "B00 old");
    // Dropping the loaded copy makes the next lookup read the rebuilt file.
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
    // The cut below computes db.size() - 3, which would wrap around for a shorter file.
    ASSERT_GT(db.size(), 4u);
    Write("empty.txt", "");
    Write("blank.txt", "\n\n  \n");
    Write("one-line.txt", "[B00 no moves follow]\n");
    // The first three can be read but hold no complete entry, a title alone not being one. "/" is
    // a directory and so gets the system's error text instead.
    for (const char *name : {"empty.txt", "blank.txt", "one-line.txt", "/"}) {
        testing::internal::CaptureStdout();
        ParseEcoPgn(const_cast<char *>(name));
        std::string out = testing::internal::GetCapturedStdout();
        const std::string said = name[0] == '/' ? "Can't open /: Is a directory\n"
                                                : std::string("\nNo games found in ") + name + "\n";
        EXPECT_NE(out.find(said), std::string::npos) << out;
        EXPECT_EQ(out.find("ECO database created"), std::string::npos) << out;
        EXPECT_EQ(Read("Eco.db"), db) << name;
    }

    // Losing the last three bytes spoils the end of the file only, so the entry for 1. e4 must
    // still be found.
    Write("Eco.db", db.substr(0, db.size() - 3));
    CloseEco();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Classify({"e4"}), "B00 King's Pawn Game");
    Classify({"d4"});
    std::string out = testing::internal::GetCapturedStdout();
    const std::string note = "Eco.db is damaged: only ";
    size_t at = out.find(note);
    ASSERT_NE(at, std::string::npos) << out;
    // Two lookups ran since the file was closed; searching on from at + 1 shows that the second
    // did not repeat the note.
    EXPECT_EQ(out.find(note, at + 1), std::string::npos) << out;
    EXPECT_NE(out.find(" entries could be read (the file has " + std::to_string(db.size() - 3) +
                       " bytes, "),
              std::string::npos)
        << out;
    // A damaged database still counts as ready as long as some entries could be read; the
    // four-byte file below, with none, does not.
    EXPECT_TRUE(EcoDatabaseReady());

    Write("Eco.db", "ETRA");
    CloseEco();
    testing::internal::CaptureStdout();
    // Asked twice because the exact comparison below allows the note just once.
    EXPECT_FALSE(EcoDatabaseReady());
    EXPECT_FALSE(EcoDatabaseReady());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Eco.db is damaged: only 0 entries could be read (the file has 4 bytes, 4 of them "
              "unreadable)\n");
}

TEST_F(EcoTest, MissingSourceOrDatabaseFindsNothing) {
    ParseEcoPgn(nullptr);
    ParseEcoPgn(const_cast<char *>("missing.txt"));
    EXPECT_FALSE(Exists("Eco.db"));
    // A failed lookup must leave the caller's buffer as it was.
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
    const bool saved_mode = XBoardMode;
    const int saved_verbosity = Verbosity;
    // There is no Eco.db here, so the lookup of this arbitrary key has to fail; only the mode and
    // verbosity decide whether the note reaches stdout.
    for (Mode mode : {Mode{false, 9, true}, Mode{true, 1, false}}) {
        XBoardMode = mode.xboard;
        Verbosity = mode.verbosity;
        testing::internal::CaptureStdout();
        EXPECT_EQ(GetEcoCode(0x1234), nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Can't open database: ") != std::string::npos, mode.shown) << out;
    }
    // Both are globals shared with the other tests of this process, so they are put back.
    XBoardMode = saved_mode;
    Verbosity = saved_verbosity;
}

TEST_F(EcoTest, OverlongOrUnterminatedTextsArePassedOver) {
    // The builder writes texts of at most 127 characters with their terminating zero: anything
    // else is damage, and the entries around it are still found.
    Position *p = Play({"e4"});
    Position *q = Play({"d4"});
    Position *r = Play({"c4"});
    KeyBytes e4(p->hkey), d4(q->hkey), c4(r->hkey);
    // The first text is too long. The second would fit, but its size of 50 leaves out the
    // terminating zero.
    for (const std::string &bad : {std::string(200, 'C'), std::string(50, 'C')}) {
        TreeNode *tree = AddNode(nullptr, e4.bytes, 8, bad.data(), bad.size());
        // The sizes of the good texts include the zero: 16 characters and 1 make 17 here, 11 and 1
        // make 12 below.
        tree = AddNode(tree, d4.bytes, 8, "A40 Queen's Pawn", 17);
        tree = AddNode(tree, c4.bytes, 8, "A10 English", 12);
        ASSERT_TRUE(WriteDatabaseFile(tree, "Eco.db"));
        FreeNode(tree);
        CloseEco();
        testing::internal::CaptureStdout();
        char result[128];
        // The entry for 1. e4 is skipped and the initial position has none to fall back on, so
        // nothing is found.
        EXPECT_FALSE(FindEcoCode(p, result));
        EXPECT_TRUE(FindEcoCode(q, result));
        EXPECT_STREQ(result, "A40 Queen's Pawn");
        EXPECT_TRUE(FindEcoCode(r, result));
        EXPECT_STREQ(result, "A10 English");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Eco.db is damaged: only 2 entries"), std::string::npos) << out;
    }
    FreePosition(p);
    FreePosition(q);
    FreePosition(r);
}

// A damaged Eco.db of the working directory gives way to the shipped one, and says so.
TEST_F(EcoTest, DamagedDatabaseFallsBackToTheShippedOne) {
    ASSERT_EQ(system("mkdir shipped"), 0);
    Write("shipped/eco.txt", "[B00 shipped King's Pawn]\n1. e4\n");
    // ParseEcoPgn writes to the working directory, so the shipped database is built from inside
    // its own.
    ASSERT_EQ(chdir("shipped"), 0);
    testing::internal::CaptureStdout();
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(".."), 0);
    const std::string data_dir = dir_ + "/shipped";
    // Only the pointer is stored, so data_dir has to outlive its use here.
    DatabaseDirectories[0] = data_dir.c_str();
    Write("eco.txt", SmallEco);
    testing::internal::CaptureStdout();
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    testing::internal::GetCapturedStdout();
    const std::string own = Read("Eco.db");
    for (const Spoil &spoil : Spoils()) {
        SCOPED_TRACE(spoil.what);
        // Each case spoils the intact bytes in own, not the file left by the case before.
        Write("Eco.db", spoil.apply(own));
        CloseEco();
        testing::internal::CaptureStdout();
        EXPECT_EQ(Classify({"e4", "e5"}), "B00 shipped King's Pawn");
        // The shipped database has no entry for the initial position, while SmallEco's would give
        // the D00 text. An empty answer thus shows that nothing from the damaged file is mixed in.
        EXPECT_EQ(Classify({"d4"}), "");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Eco.db is damaged: "), std::string::npos) << out;
        EXPECT_NE(out.find("Using the shipped Eco.db instead: " + data_dir + "/Eco.db\n"),
                  std::string::npos)
            << out;
    }
    // A whole file of the user's own is used as it is.
    Write("Eco.db", own);
    CloseEco();
    EXPECT_EQ(Classify({"e4"}), "B00 King's Pawn Game");
    // The fixture's TearDown runs after data_dir is destroyed, so the pointer into it must not
    // remain.
    DatabaseDirectories[0] = nullptr;
}

TEST_F(EcoTest, ShippedSourceNamesKnownOpenings) {
    // The temporary string returned by ShippedData lives until the end of this statement, long
    // enough for the call.
    ParseEcoPgn(const_cast<char *>(ShippedData("eco.txt").c_str()));
    EXPECT_EQ(Classify({"e4"}), "B00 King's Pawn Game");
    EXPECT_EQ(Classify({"e4", "c5"}), "B20 Sicilian Defense");
    EXPECT_EQ(Classify({"e4", "e5", "Nf3", "Nc6", "Bb5"}), "C60 Ruy Lopez");
    EXPECT_EQ(Classify({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}), "C70 Ruy Lopez: Morphy Defense");
    EXPECT_EQ(Classify({"Nf3", "Nc6", "e4", "e5"}), "C44 King's Knight Opening: Normal Variation");
    // The tree is loaded straight from the file to count its entries, independently of the lookup
    // functions.
    FILE *f = fopen("Eco.db", "rb");
    ASSERT_NE(f, nullptr);
    TreeNode *tree = LoadTree(f);
    fclose(f);
    // Transpositions and repeated lines share entries, so there are fewer than 3807.
    EXPECT_GT(CountNodes(tree), 3000u);
    EXPECT_LE(CountNodes(tree), 3807u);
    FreeNode(tree);
}

} // namespace
