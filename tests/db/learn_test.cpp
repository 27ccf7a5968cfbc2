#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "db_fixture.h"

namespace {

hash_t KeyAfter(const std::vector<std::string> &moves) {
    Position *p = InitialPosition();
    for (const std::string &m : moves) {
        move_t move = ParseSAN(p, m.c_str());
        EXPECT_NE(move, 0) << m;
        if (move) DoMove(p, move);
    }
    hash_t key = p->hkey;
    FreePosition(p);
    return key;
}

int FlagsAfter(const std::vector<std::string> &moves) {
    LearnEntry e{};
    return GetLearnEntry(KeyAfter(moves), &e) ? e.flags : 0;
}

std::string Prefs(const std::string &text) {
    DbTest::Write("prefs.txt", text);
    testing::internal::CaptureStdout();
    CreateLearnDB("prefs.txt");
    return testing::internal::GetCapturedStdout();
}

using LearnTest = DbTest;

TEST_F(LearnTest, MarksArePreferredOrAvoidedPositions) {
    std::string out = Prefs("# my repertoire\n"
                            "e4 e5 Nf3 Nc6 Bb5!\n"
                            "d4 d5 c4 dxc4?\n"
                            "1. e4 e5!\n"
                            "c4 e5! Zz9? Nc3!\n"
                            "Nf3! d5\n"
                            "Nf3?\n");
    EXPECT_EQ(out, "e4 e5 Nf3 Nc6 Bb5 \n"
                   "d4 d5 c4 dxc4 \n"
                   "can't parse >1.<\n\n"
                   "c4 e5 can't parse >Zz9<\n\n"
                   "Nf3 d5 \n"
                   "Nf3 \n");
    EXPECT_EQ(FlagsAfter({"e4", "e5", "Nf3", "Nc6", "Bb5"}), GoodMove);
    EXPECT_EQ(FlagsAfter({"e4", "e5", "Nf3", "Nc6"}), 0);
    EXPECT_EQ(FlagsAfter({"d4", "d5", "c4", "dxc4"}), BadMove);
    EXPECT_EQ(FlagsAfter({"e4", "e5"}), 0);        // that line stopped at its move number
    EXPECT_EQ(FlagsAfter({"c4", "e5"}), GoodMove); // marks before a bad move stay
    EXPECT_EQ(FlagsAfter({"c4", "e5", "Nc3"}), 0); // the rest of the line is dropped
    EXPECT_EQ(FlagsAfter({"Nf3"}), BadMove);       // a later mark replaces an earlier one
    ASSERT_TRUE(Exists("Learn.db"));

    // The file holds the same entries and is merged with the next preference file.
    DropDatabases();
    EXPECT_EQ(FlagsAfter({"d4", "d5", "c4", "dxc4"}), BadMove);
    Prefs("d4 d5 c4 e6!\n");
    DropDatabases();
    EXPECT_EQ(FlagsAfter({"d4", "d5", "c4", "e6"}), GoodMove);
    EXPECT_EQ(FlagsAfter({"e4", "e5", "Nf3", "Nc6", "Bb5"}), GoodMove);
}

TEST_F(LearnTest, FilesWithoutMarksOrMissingFilesWriteNothing) {
    Prefs("e4 e5\n");
    EXPECT_FALSE(Exists("Learn.db"));
    testing::internal::CaptureStdout();
    CreateLearnDB(nullptr);
    CreateLearnDB("missing.txt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Can't open learn file \nCan't open learn file missing.txt\n");
    EXPECT_FALSE(Exists("Learn.db"));
}

TEST_F(LearnTest, FileWithoutMarksRewritesLearnDbOnlyWhenItWasLoaded) {
    Prefs("e4!\n");
    // A trailing partial record shows whether the file was rewritten (which drops it).
    std::string damaged = Read("Learn.db") + "\x08";
    Write("Learn.db", damaged);
    DropDatabases();
    Prefs("d4 d5\n");
    EXPECT_EQ(Read("Learn.db"), damaged);

    EXPECT_EQ(FlagsAfter({"e4"}), GoodMove); // loads the database
    Prefs("d4 d5\n");
    EXPECT_EQ(Read("Learn.db"), damaged.substr(0, damaged.size() - 1));
}

const char SavedGame[] = "[Event \"Velk game\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n";

TEST_F(LearnTest, SavedGamesAreAddedToTheBookAndThenRemoved) {
    WriteEcoDb();
    // An earlier book with a position the saved games never reach.
    Write("old.pgn", "[Result \"0-1\"]\n\n1. d4 d5 0-1\n\n[Result \"1-0\"]\n\n1. e4 c5 1-0\n");
    testing::internal::CaptureStdout();
    Bookup(const_cast<char *>("old.pgn"));
    CloseBook();
    Write("save_000.pgn", SavedGame);
    Write("save_001.pgn", SavedGame);
    Write("save_003.pgn", SavedGame);
    DoBookLearning();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Book learning with save file save_000.pgn\n"), std::string::npos);
    EXPECT_NE(out.find("Book learning with save file save_001.pgn\n"), std::string::npos);
    EXPECT_EQ(out.find("save_003"), std::string::npos);
    EXPECT_FALSE(Exists("save_000.pgn"));
    EXPECT_FALSE(Exists("save_001.pgn"));
    EXPECT_TRUE(Exists("save_003.pgn"));

    // The written file, loaded afresh, has the old positions and both saved games.
    CloseBook();
    BookEntry e{};
    ASSERT_TRUE(GetBookEntry(KeyAfter({"d4", "d5"}), &e));
    EXPECT_EQ(e.win, 1u);
    ASSERT_TRUE(GetBookEntry(KeyAfter({"e4"}), &e));
    EXPECT_EQ(e.win, 3u);
    ASSERT_TRUE(GetBookEntry(KeyAfter({"e4", "e5", "Nf3"}), &e));
    EXPECT_EQ(e.win, 2u);
    ASSERT_TRUE(GetBookEntry(KeyAfter({"e4", "e5"}), &e));
    EXPECT_EQ(e.loss, 2u);
}

TEST_F(LearnTest, ShippedBookIsExtendedIntoTheWorkingDirectoryAndLeftAsItWas) {
    ASSERT_EQ(mkdir("shipped", 0755), 0);
    ASSERT_EQ(chdir("shipped"), 0);
    WriteEcoDb(); // shipped with the book, found through the data directory
    Write("old.pgn", "[Result \"0-1\"]\n\n1. d4 d5 0-1\n");
    testing::internal::CaptureStdout();
    Bookup(const_cast<char *>("old.pgn"));
    CloseBook();
    ASSERT_EQ(chdir(".."), 0);
    std::string shipped = Read("shipped/Book.db");
    std::string data_dir = dir_ + "/shipped";
    DatabaseDirectories[0] = data_dir.c_str();

    Write("save_000.pgn", SavedGame);
    DoBookLearning();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(Exists("save_000.pgn"));
    EXPECT_EQ(Read("shipped/Book.db"), shipped);
    ASSERT_TRUE(Exists("Book.db"));
    CloseBook();
    DatabaseDirectories[0] = nullptr;
    BookEntry e{};
    ASSERT_TRUE(GetBookEntry(KeyAfter({"d4", "d5"}), &e));
    EXPECT_EQ(e.win, 1u);
    ASSERT_TRUE(GetBookEntry(KeyAfter({"e4", "e5", "Nf3"}), &e));
    EXPECT_EQ(e.win, 1u);
}

TEST_F(LearnTest, SaveFileStaysWhenTheBookCannotBeWritten) {
    WriteEcoDb();
    Write("save_000.pgn", SavedGame);
    // A directory where the temporary book file would go makes the write fail.
    ASSERT_EQ(mkdir("Book.db.tmp", 0755), 0);
    testing::internal::CaptureStdout();
    DoBookLearning();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Can't write database: "), std::string::npos);
    EXPECT_TRUE(Exists("save_000.pgn"));
    rmdir("Book.db.tmp");
}

// Unfinished games, and games from a set-up position, cannot be learnt: their file is kept
// under another name (and said so), the next save file is still learnt, and the book never
// counts the finished game of a mixed file twice.
TEST_F(LearnTest, SaveFilesWithGamesThatCannotBeLearntAreKept) {
    WriteEcoDb();
    const std::string unfinished = "[Result \"*\"]\n\n1. e4 e5 2. Nf3 *\n";
    const std::string setup =
        "[Result \"1-0\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 w Q -\"]"
        "\n\n1. Ra8# 1-0\n";
    Write("save_000.pgn", unfinished);
    Write("save_001.pgn", SavedGame + unfinished);
    Write("save_002.pgn", setup);
    Write("save_003.pgn", SavedGame);
    Write("unlearned_000.pgn", "taken");
    testing::internal::CaptureStdout();
    DoBookLearning();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Save file save_000.pgn holds games that cannot be learnt: kept as "
                       "unlearned_001.pgn\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Save file save_001.pgn holds games that cannot be learnt: kept as "
                       "unlearned_002.pgn\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("kept as unlearned_003.pgn\n"), std::string::npos) << out;
    for (const char *name : {"save_000.pgn", "save_001.pgn", "save_002.pgn", "save_003.pgn"})
        EXPECT_FALSE(Exists(name)) << name;
    EXPECT_EQ(Read("unlearned_000.pgn"), "taken");
    EXPECT_EQ(Read("unlearned_001.pgn"), unfinished);
    EXPECT_EQ(Read("unlearned_002.pgn"), SavedGame + unfinished);
    EXPECT_EQ(Read("unlearned_003.pgn"), setup);

    // The finished games of save_001 and save_003 are in the book once each.
    CloseBook();
    BookEntry e{};
    ASSERT_TRUE(GetBookEntry(KeyAfter({"e4"}), &e));
    EXPECT_EQ(e.win + e.loss + e.draw, 2u);
    testing::internal::CaptureStdout();
    DoBookLearning();
    testing::internal::GetCapturedStdout();
    CloseBook();
    ASSERT_TRUE(GetBookEntry(KeyAfter({"e4"}), &e));
    EXPECT_EQ(e.win + e.loss + e.draw, 2u);
}

} // namespace
