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
              "Can't open : No such file or directory\n"
              "Can't open missing.txt: No such file or directory\n");
    EXPECT_FALSE(Exists("Learn.db"));
}

ino_t Inode(const char *name) {
    struct stat st;
    return stat(name, &st) == 0 ? st.st_ino : 0;
}

// A file is replaced through a temporary one, so a rewritten file has a new inode.
TEST_F(LearnTest, FileWithoutMarksRewritesLearnDbOnlyWhenItWasLoaded) {
    Prefs("e4!\n");
    const std::string saved = Read("Learn.db");
    DropDatabases();
    const ino_t before = Inode("Learn.db");
    Prefs("d4 d5\n");
    EXPECT_EQ(Inode("Learn.db"), before);

    EXPECT_EQ(FlagsAfter({"e4"}), GoodMove); // loads the database
    Prefs("d4 d5\n");
    EXPECT_NE(Inode("Learn.db"), before);
    EXPECT_EQ(Read("Learn.db"), saved);
}

// A damaged Learn.db is never rewritten from what could be read of it: it is reported, kept as
// Learn.db.damaged, and the new file holds the new marks alone. Without new marks it stays.
TEST_F(LearnTest, DamagedFileIsKeptAndNeverRewrittenFromAPartialRead) {
    Prefs("e4! e5 Nf3?\nd4! d5 c4!\n");
    const std::string good = Read("Learn.db");
    for (const Spoil &spoil : Spoils()) {
        SCOPED_TRACE(spoil.what);
        ASSERT_EQ(system("rm -f Learn.db Learn.db.damaged*"), 0);
        const std::string damaged = spoil.apply(good);
        Write("Learn.db", damaged);
        DropDatabases();
        std::string out = Prefs("e4 e5\n");
        EXPECT_NE(out.find("Learn.db is damaged: "), std::string::npos) << out;
        EXPECT_EQ(Read("Learn.db"), damaged);
        EXPECT_FALSE(Exists("Learn.db.damaged"));

        out = Prefs("c4!\n");
        EXPECT_NE(out.find("Learn.db was damaged: kept as Learn.db.damaged; the new Learn.db holds "
                           "only the marks of prefs.txt\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(Read("Learn.db.damaged"), damaged);
        DropDatabases();
        EXPECT_EQ(FlagsAfter({"c4"}), GoodMove);
        EXPECT_EQ(FlagsAfter({"d4"}), 0) << "nothing of the damaged file is in the new one";
        EXPECT_EQ(FlagsAfter({"e4", "e5", "Nf3"}), 0);
    }
    // A second damaged file does not take the first one's place.
    Write("Learn.db", "ATRE\x01");
    DropDatabases();
    std::string out = Prefs("d4?\n");
    EXPECT_NE(out.find("kept as Learn.db.damaged.1;"), std::string::npos) << out;
    EXPECT_EQ(Read("Learn.db.damaged.1"), "ATRE\x01");

    // Through a symbolic link the linked file is replaced, so the kept copy is that file's.
    ASSERT_EQ(system("rm -f Learn.db Learn.db.damaged* && mkdir -p mine"), 0);
    Write("mine/learn.db", "ATRE\x02");
    ASSERT_EQ(symlink("mine/learn.db", "Learn.db"), 0);
    DropDatabases();
    Prefs("d4?\n");
    EXPECT_EQ(Read("Learn.db.damaged"), "ATRE\x02");
    EXPECT_NE(Read("mine/learn.db"), "ATRE\x02");
    DropDatabases();
    EXPECT_EQ(FlagsAfter({"d4"}), BadMove);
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

// Learning adds the saved games to the book and writes it: a damaged book must not be written
// from what could be read of it, so the games wait (their file stays) and the book is untouched.
TEST_F(LearnTest, DamagedBookIsNeitherRewrittenNorLearntInto) {
    WriteEcoDb();
    Write("old.pgn", "[Result \"0-1\"]\n\n1. d4 d5 0-1\n\n[Result \"1-0\"]\n\n1. e4 c5 1-0\n");
    testing::internal::CaptureStdout();
    Bookup(const_cast<char *>("old.pgn"));
    testing::internal::GetCapturedStdout();
    const std::string good = Read("Book.db");
    for (const Spoil &spoil : Spoils()) {
        SCOPED_TRACE(spoil.what);
        const std::string damaged = spoil.apply(good);
        Write("Book.db", damaged);
        Write("save_000.pgn", SavedGame);
        CloseBook();
        testing::internal::CaptureStdout();
        DoBookLearning();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Book.db is damaged: "), std::string::npos) << out;
        EXPECT_NE(out.find("Book.db is damaged: the games of save_000.pgn are not learnt and the "
                           "file stays for the next start (bookup builds a new book)\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(Read("Book.db"), damaged);
        EXPECT_EQ(Read("save_000.pgn"), SavedGame);
        EXPECT_FALSE(Exists("Book.db.tmp"));
    }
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
