#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../db/db_fixture.h"
#include "board/random.h"
#include "db/bookcheck.h"
#include "driver/book_check.h"

namespace {

// A book move is found by the key of the position it leads to, so the key is read after the last
// move.
hash_t KeyAfter(const std::vector<std::string> &moves) {
    Position *p = Play(moves);
    hash_t key = p->hkey;
    FreePosition(p);
    return key;
}

void WriteBook(const std::map<hash_t, BookEntry> &entries) {
    TreeNode *tree = nullptr;
    for (const auto &[key, e] : entries) {
        KeyBytes k(key);
        unsigned char v[20];
        const uint32_t fields[] = {e.win, e.loss, e.draw, e.sum_elo, e.n_elo};
        for (int i = 0; i < 5; i++)
            PutLe32(v + 4 * i, fields[i]);
        tree = AddNode(tree, k.bytes, 8, v, sizeof v);
    }
    ASSERT_TRUE(WriteDatabaseFile(tree, "Book.db"));
    FreeNode(tree);
}

// 1.e4 e5 2.Qh5 with the popular reply 2...Ke7?? (3.Qxe5 mate) beside the sound 2...Nc6.
class BookCheckTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        WriteBook({{KeyAfter({"e4"}), {4, 1, 0, 0, 0}},
                   {KeyAfter({"e4", "e5"}), {3, 2, 0, 0, 0}},
                   {KeyAfter({"e4", "e5", "Qh5"}), {3, 2, 0, 0, 0}},
                   {KeyAfter({"e4", "e5", "Qh5", "Ke7"}), {8, 1, 0, 0, 0}},
                   {KeyAfter({"e4", "e5", "Qh5", "Nc6"}), {2, 1, 0, 0, 0}}});
    }
};

TEST_F(BookCheckTest, LosingMoveIsMarkedAndNeverPlayed) {
    Position *p = Play({"e4", "e5", "Qh5"});
    move_t ke7 = ParseSAN(p, "Ke7"), nc6 = ParseSAN(p, "Nc6");
    InitRandom(7);
    // Seeing the move played first shows that its later absence comes from the mark.
    bool ke7_played = false;
    for (int i = 0; i < 50; i++)
        ke7_played = ke7_played || SelectBook(p) == ke7;
    EXPECT_TRUE(ke7_played); // the statistics alone favour it

    BookCheckReport r{};
    ASSERT_TRUE(CheckBook(3, &r));
    EXPECT_EQ(r.moves_refuted, 1);
    EXPECT_GE(r.moves_checked, 4);
    EXPECT_TRUE(Exists(BookCheckFileName));

    // Read back from the file, as the next run does.
    CloseBookCheck();
    BookCheckMark mark{};
    EXPECT_TRUE(IsRefutedBookMove(KeyAfter({"e4", "e5", "Qh5", "Ke7"}), &mark));
    EXPECT_GT(mark.loss, BookCheckMaxLoss);
    EXPECT_EQ(mark.depth, 3);
    EXPECT_FALSE(IsRefutedBookMove(KeyAfter({"e4", "e5", "Qh5", "Nc6"})));
    EXPECT_FALSE(IsRefutedBookMove(KeyAfter({"e4"})));

    for (int i = 0; i < 50; i++)
        EXPECT_EQ(SelectBook(p), nc6);
    move_t moves[MaxBookMoves];
    BookQuery entries[MaxBookMoves];
    double props[MaxBookMoves];
    int cnt = GetAllBookMoves(p, moves, entries);
    SortBook(cnt, moves, entries);
    CalculatePropabilities(cnt, entries, props);
    // The refuted move stays listed and still sorts first, but its probability is 0 and Nc6 takes
    // the whole weight.
    ASSERT_EQ(cnt, 2);
    EXPECT_EQ(moves[0], ke7);
    EXPECT_TRUE(entries[0].refuted);
    EXPECT_EQ(props[0], 0.0);
    EXPECT_EQ(props[1], 1.0);
    FreePosition(p);
}

TEST_F(BookCheckTest, ListingMarksTheRefutedMove) {
    BookCheckReport r{};
    ASSERT_TRUE(CheckBook(3, &r));
    Position *p = Play({"e4", "e5", "Qh5"});
    testing::internal::CaptureStdout();
    QueryBook(p);
    std::string out = testing::internal::GetCapturedStdout();
    // Percentages are cut, not rounded: 8 of 9 shows as 88 and 2 of 3 as 66. The x is the mark,
    // and the last column is the chance of being played.
    EXPECT_NE(out.find("\t  Ke7x      9  88%  11%   0%     0   0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\t  Nc6       3  66%  33%   0%     0 100\n"), std::string::npos) << out;
    FreePosition(p);
}

// Positions are checked one by one and the marks made at the end, so worker processes find what
// one process finds: the same table, byte for byte, and the same counts. The book reaches the
// position after 2...Ke7?? twice, from 2.Qh5 and again after 3.Qd1 Ke8 4.Qh5 (Black has lost
// the right to castle by then, as in the position after 2...Ke7): both find it losing, and
// it is marked once.
TEST_F(DbTest, WorkerProcessesFindWhatOneProcessFinds) {
    const std::vector<std::string> line = {"e4", "e5", "Qh5", "Ke7", "Qd1", "Ke8", "Qh5"};
    std::map<hash_t, BookEntry> book;
    for (size_t n = 1; n <= line.size(); n++)
        book[KeyAfter({line.begin(), line.begin() + long(n)})] = {5, 3, 2, 0, 0};
    std::vector<std::string> sound = line;
    sound.push_back("Nc6");
    book[KeyAfter(sound)] = {5, 3, 2, 0, 0};
    book[KeyAfter({"e4", "e5", "Qh5", "Nc6"})] = {5, 3, 2, 0, 0};
    WriteBook(book);
    std::string table;
    BookCheckReport one{};
    for (int processes : {1, 2, 4}) {
        SCOPED_TRACE(processes);
        BookCheckReport r{};
        ASSERT_TRUE(CheckBook(3, &r, processes));
        CloseBookCheck();
        if (processes == 1) {
            one = r;
            table = Read(BookCheckFileName);
            EXPECT_GE(r.moves_refuted, 2); // 2...Ke7 from both positions
        }
        EXPECT_EQ(Read(BookCheckFileName), table);
        EXPECT_EQ(r.positions, one.positions);
        EXPECT_EQ(r.moves_checked, one.moves_checked);
        EXPECT_EQ(r.moves_refuted, one.moves_refuted);
        EXPECT_TRUE(IsRefutedBookMove(KeyAfter({"e4", "e5", "Qh5", "Ke7"})));
        EXPECT_FALSE(IsRefutedBookMove(KeyAfter({"e4", "e5", "Qh5", "Nc6"})));
        EXPECT_FALSE(IsRefutedBookMove(KeyAfter(sound)));
    }
}

// The accelerated Dragon after 6.Be3, one book line with three popular replies, all sound: a
// strong engine plays 6...Nf6 itself and gives the three within a few hundredths of a pawn. The
// searches of the positions before it once left the table entries that turned 6...Nxd4 into a
// piece-winning line, and all three replies were marked as losing over three pawns.
TEST_F(DbTest, BookCheckLeavesTheSoundRepliesOfTheDragonPlayable) {
    const std::vector<std::string> line = {"e4",   "c5", "Nf3", "Nc6", "d4", "cxd4",
                                           "Nxd4", "g6", "Nc3", "Bg7", "Be3"};
    std::map<hash_t, BookEntry> book;
    for (size_t n = 1; n <= line.size(); n++)
        book[KeyAfter({line.begin(), line.begin() + long(n)})] = {5, 3, 2, 0, 0};
    for (const char *reply : {"Nf6", "d6", "e6"}) {
        std::vector<std::string> moves = line;
        moves.push_back(reply);
        book[KeyAfter(moves)] = {5, 3, 2, 0, 0};
    }
    WriteBook(book);
    BookCheckReport r{};
    ASSERT_TRUE(CheckBook(BookCheckScreenDepth, &r));
    EXPECT_EQ(r.moves_checked, 14);
    for (const char *reply : {"Nf6", "d6", "e6"}) {
        std::vector<std::string> moves = line;
        moves.push_back(reply);
        EXPECT_FALSE(IsRefutedBookMove(KeyAfter(moves))) << reply;
    }
}

} // namespace
