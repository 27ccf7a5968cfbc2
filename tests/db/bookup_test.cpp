/*
 * Builds opening books from small game collections and checks what is stored, listed, weighted,
 * chosen and thinned out, also when files are damaged or missing. Bookup needs the classification
 * made by ParseEcoPgn; it then counts decided games under the keys of the positions their moves
 * reach, from the mover's side. Lookups use the same keys, so the tests name a move by what
 * KeyAfter gives. The book is also held in memory, so a test that replaces Book.db after it has
 * been read calls CloseBook before the next lookup.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/domove.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/random.h"
#include "db_fixture.h"

namespace {

// Every move the key computation takes agrees with making the move, three plies deep from
// positions with castling rights, en-passant squares, promotions and captures of every kind; a
// move it leaves to DoMove gets 0.
void CompareKeysBelow(Position *p, int depth, int *computed) {
    // Each level of the recursion has a heap of its own, so the moves listed deeper down do not
    // disturb the section this loop is reading.
    heap_t heap = AllocateHeap();
    LegalMoves(p, heap);
    for (unsigned i = heap->current_section->start; i < heap->current_section->end; i++) {
        const move_t move = heap->data[i];
        // Has to come before DoMove, because it works from the position in which the move is made.
        const hash_t key = KeyAfterPlainMove(p, move);
        DoMove(p, move);
        if (key) {
            (*computed)++;
            EXPECT_EQ(key, p->hkey) << std::hex << move;
        }
        if (depth > 1) CompareKeysBelow(p, depth - 1, computed);
        UndoMove(p, move);
    }
    FreeHeap(heap);
}

TEST(BookWalk, KeyAfterAMoveIsTheKeyDoMoveMakes) {
    for (const char *fen : {
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
             "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
             "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
             "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq -",
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
         }) {
        SCOPED_TRACE(fen);
        Position *p = CreatePositionFromEPD(fen);
        ASSERT_NE(p, nullptr);
        int computed = 0;
        CompareKeysBelow(p, 3, &computed);
        // A key of 0 is passed over in the comparison, so without this floor a function that gave
        // 0 for every move would pass.
        EXPECT_GT(computed, 100);
        FreePosition(p);
    }
}

// Gives the key of the position after the last move, which is where the book keeps that move's
// entry.
hash_t KeyAfter(const std::vector<std::string> &moves) {
    Position *p = Play(moves);
    hash_t key = p->hkey;
    FreePosition(p);
    return key;
}

BookEntry Entry(uint32_t win, uint32_t loss, uint32_t draw, uint32_t sum_elo, uint32_t n_elo) {
    return {win, loss, draw, sum_elo, n_elo};
}

// The stored form of an entry: five 32-bit fields, lowest byte first, whatever the byte order of
// the machine. A sum_elo of 2400, hex 960, puts 60 at offset 12 and 09 at offset 13.
std::string Bytes(const BookEntry &e) {
    std::string out(20, '\0');
    const uint32_t fields[] = {e.win, e.loss, e.draw, e.sum_elo, e.n_elo};
    for (int i = 0; i < 20; i++)
        out[i] = char(fields[i / 4] >> (8 * (i % 4)));
    return out;
}

// Writes a book file holding exactly the given positions.
void WriteBook(const std::string &name, const std::map<hash_t, BookEntry> &entries) {
    // The root can change with an insertion, so it is taken from AddNode each time. k and v end
    // with each round while the tree is written after the loop, so the tree must not depend on
    // their storage.
    TreeNode *tree = nullptr;
    for (const auto &[key, e] : entries) {
        KeyBytes k(key);
        std::string v = Bytes(e);
        tree = AddNode(tree, k.bytes, 8, v.data(), v.size());
    }
    ASSERT_TRUE(WriteDatabaseFile(tree, name.c_str()));
    FreeNode(tree);
}

// Reads a file directly with LoadTree, without the book's lookups, so that a test sees exactly
// what is stored. A file that can't be opened gives an empty map. The walk keeps its own stack;
// null children are pushed too and skipped when taken off.
std::map<std::string, std::string> LoadPairs(const std::string &name) {
    std::map<std::string, std::string> out;
    FILE *f = fopen(name.c_str(), "rb");
    if (!f) return out;
    TreeNode *tree = LoadTree(f);
    fclose(f);
    std::vector<const TreeNode *> stack{tree};
    while (!stack.empty()) {
        const TreeNode *n = stack.back();
        stack.pop_back();
        if (!n) continue;
        // Keys and values are binary and may hold zero bytes, so their lengths are given
        // explicitly.
        out[std::string((char *)n->key_data, n->key_len)] =
            std::string((char *)n->value_data, n->value_len);
        stack.push_back(n->left_child);
        stack.push_back(n->right_child);
    }
    FreeNode(tree);
    return out;
}

std::string KeyString(hash_t key) {
    KeyBytes k(key);
    return std::string((char *)k.bytes, 8);
}

std::string Listing(const std::vector<std::string> &moves) {
    Position *p = Play(moves);
    testing::internal::CaptureStdout();
    QueryBook(p);
    FreePosition(p);
    return testing::internal::GetCapturedStdout();
}

// One expected line of the listing. The mark is a blank, ! for a preferred move or ? for an
// avoided one, and prop is a percentage printed without decimals.
std::string Row(const char *san, char mark, int count, int win, int loss, int draw, int elo,
                double prop) {
    char line[128];
    snprintf(line, sizeof line, "\t%5s%c %6d %3d%% %3d%% %3d%% %5d %3.f\n", san, mark, count, win,
             loss, draw, elo, prop);
    return line;
}

const char Header[] = "\tmove    count  win loss draw av. elo prop\n";

// Four decided games and an unfinished one; with "1. e4" and "1. d4" classified, every
// position of these short games is stored.
const char SmallCollection[] =
    "[Event \"A\"]\n[Result \"1-0\"]\n[WhiteElo \"2400\"]\n[BlackElo \"2200\"]\n\n"
    "1. e4 e5 2. Nf3 Nc6 1-0\n\n"
    "[Event \"B\"]\n[Result \"0-1\"]\n\n1. e4 c5 2. Nf3 0-1\n\n"
    "[Event \"C\"]\n[Result \"1/2-1/2\"]\n[WhiteElo \"2000\"]\n\n1. d4 d5 1/2-1/2\n\n"
    "[Event \"D\"]\n[Result \"*\"]\n\n1. c4 *\n\n"
    "[Event \"E\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nf6 1-0\n";

// Adds a small book with known contents to the database fixture. Several tests count on its nine
// entries.
class BookTest : public DbTest {
  protected:
    // The classification has to be there first, since Bookup refuses to build without it. The
    // output is kept for the test that looks at the progress text.
    void BuildSmallBook() {
        Write("eco.txt", "[B00 King's Pawn]\n1. e4\n[A40 Queen's Pawn]\n1. d4\n");
        ParseEcoPgn(const_cast<char *>("eco.txt"));
        Write("games.pgn", SmallCollection);
        testing::internal::CaptureStdout();
        Bookup(const_cast<char *>("games.pgn"));
        build_output_ = testing::internal::GetCapturedStdout();
    }
    std::string build_output_;
};

// 1. e4 occurs in games A, B and E, won, lost and won by White, so its entry has two wins and one
// loss; only A rates White, hence 2400 from one game. After 1. e4 e5 the mover is Black, and A and
// E count as two losses. A missing rating adds nothing to sum_elo or n_elo.
TEST_F(BookTest, BuiltEntriesCountResultsAndRatingsOfTheMover) {
    BuildSmallBook();
    EXPECT_NE(build_output_.find("   Parsing PGN file games.pgn. '.'= 100 Games\n"),
              std::string::npos);
    EXPECT_NE(build_output_.find("(4)\n"), std::string::npos); // the unfinished game is not counted
    struct Case {
        std::vector<std::string> moves;
        BookEntry want;
    };
    const Case cases[] = {
        {{"e4"}, Entry(2, 1, 0, 2400, 1)},
        {{"e4", "e5"}, Entry(0, 2, 0, 2200, 1)},
        {{"e4", "e5", "Nf3"}, Entry(2, 0, 0, 2400, 1)},
        {{"e4", "e5", "Nf3", "Nc6"}, Entry(0, 1, 0, 2200, 1)},
        {{"e4", "c5"}, Entry(1, 0, 0, 0, 0)},
        {{"e4", "c5", "Nf3"}, Entry(0, 1, 0, 0, 0)},
        {{"d4"}, Entry(0, 0, 1, 2000, 1)},
        {{"d4", "d5"}, Entry(0, 0, 1, 0, 0)},
    };
    std::set<std::string> keys;
    for (const Case &c : cases) {
        BookEntry got{};
        ASSERT_TRUE(GetBookEntry(KeyAfter(c.moves), &got)) << c.moves.back();
        EXPECT_EQ(Bytes(got), Bytes(c.want)) << c.moves.back();
        keys.insert(KeyString(KeyAfter(c.moves)));
    }
    // 1. c4 occurs only in the unfinished game, which must leave no entry.
    BookEntry none;
    EXPECT_FALSE(GetBookEntry(KeyAfter({"c4"}), &none));
    // Nothing but these positions (and 1. e4 e5 2. Nf3 Nf6) is stored.
    keys.insert(KeyString(KeyAfter({"e4", "e5", "Nf3", "Nf6"})));
    std::map<std::string, std::string> pairs = LoadPairs("Book.db");
    std::set<std::string> stored;
    for (const auto &kv : pairs)
        stored.insert(kv.first);
    EXPECT_EQ(stored, keys);
}

// Percentages are cut, not rounded: two wins of three show as 66. The last column is the move's
// share of the total weight. A move without a win has no weight, so e4 gets the full 100.
TEST_F(BookTest, ListingShowsCountsPercentagesAndWeights) {
    BuildSmallBook();
    // From the start: e4 (2 wins, 1 loss, elo 2400) and d4 (a draw, never won: weight 0).
    EXPECT_EQ(Listing({}), Header + Row("e4", ' ', 3, 66, 33, 0, 2400, 100) +
                               Row("d4", ' ', 1, 0, 0, 100, 2000, 0) + "\n");
    // After 1. e4: e5 (count 2, two losses) and c5 (one win, no rating).
    EXPECT_EQ(Listing({"e4"}), Header + Row("e5", ' ', 2, 0, 100, 0, 2200, 0) +
                                   Row("c5", ' ', 1, 100, 0, 0, 0, 100) + "\n");
}

// A move's weight is its game count times its average rating, with 2000 taken when it has none;
// props receives each weight divided by the sum.
TEST_F(BookTest, WeightsFollowResultsRatingsLimitAndLearning) {
    BookQuery q[17]{};
    double props[17];
    // Counts 30 and 10: the limit is 2, the weights 30 x 2000 and 10 x 2000.
    q[0].be = Entry(10, 10, 10, 0, 0);
    q[1].be = Entry(5, 5, 0, 0, 0);
    // The limit comes from 40 / 16 in whole numbers. Both counts exceed it, and 60000 of 80000
    // gives 0.75.
    CalculatePropabilities(2, q, props);
    EXPECT_DOUBLE_EQ(props[0], 0.75);
    EXPECT_DOUBLE_EQ(props[1], 0.25);
    // A preferred move counts double; an avoided one never.
    q[1].le.flags = GoodMove;
    // The mark makes 10 games weigh like 20, so the first move's share is 30 of 50.
    CalculatePropabilities(2, q, props);
    EXPECT_DOUBLE_EQ(props[0], 0.6);
    q[1].le.flags = BadMove;
    CalculatePropabilities(2, q, props);
    EXPECT_DOUBLE_EQ(props[0], 1.0);
    EXPECT_DOUBLE_EQ(props[1], 0.0);
    // Ratings: average by integer division.
    q[1].le.flags = 0;
    q[0].be = Entry(1, 0, 0, 4001, 2); // (2) x 2000
    q[1].be = Entry(1, 0, 0, 6000, 2); // (2) x 3000
    // 4001 / 2 is cut to 2000, so the first share is 2000 of 5000. A fractional average would give
    // about 0.40006 and miss the expected value.
    CalculatePropabilities(2, q, props);
    EXPECT_DOUBLE_EQ(props[0], 0.4);
    // Counts of at most total / 16 get nothing, even when that leaves no move at all.
    for (auto &e : q)
        e = BookQuery{Entry(1, 0, 0, 0, 0), {}, false};
    // Seventeen moves with one game each make the limit 17 / 16 = 1, and a count of 1 does not
    // exceed it.
    CalculatePropabilities(17, q, props);
    for (double w : props)
        EXPECT_EQ(w, 0.0);
}

// The counts are 1, 3, 3 and 2. Moves 2 and 3 tie and must keep their order, which gives 2, 3, 4,
// 1.
TEST_F(BookTest, SortIsByCountDescendingAndStable) {
    move_t moves[] = {1, 2, 3, 4};
    BookQuery q[4]{};
    q[0].be = Entry(1, 0, 0, 0, 0);
    q[1].be = Entry(1, 1, 1, 0, 0);
    q[2].be = Entry(0, 3, 0, 0, 0);
    q[3].be = Entry(0, 0, 2, 0, 0);
    SortBook(4, moves, q);
    EXPECT_EQ(std::vector<move_t>(moves, moves + 4), (std::vector<move_t>{2, 3, 4, 1}));
    // The entries must travel with their moves: the last place now holds the single win of move 1.
    EXPECT_EQ(q[3].be.win, 1u);
}

TEST_F(BookTest, ChoiceFollowsTheWeightsAndTheLearningFlags) {
    WriteBook("Book.db", {{KeyAfter({"e4"}), Entry(10, 10, 10, 0, 0)},
                          {KeyAfter({"d4"}), Entry(5, 5, 0, 0, 0)}});
    Position *p = InitialPosition();
    move_t e4 = ParseSAN(p, "e4"), d4 = ParseSAN(p, "d4");
    InitRandom(42);
    int first = 0, draws = 4000;
    for (int i = 0; i < draws; i++) {
        move_t m = SelectBook(p);
        ASSERT_TRUE(m == e4 || m == d4);
        first += m == e4;
    }
    // Counts of 30 and 10 at equal ratings make e4 the choice in three of four draws. Over 4000
    // draws the standard deviation is about 0.007, so 0.03 leaves ample room.
    EXPECT_NEAR(double(first) / draws, 0.75, 0.03);

    // The marks must take effect on the next choice, without reopening the book. The avoided
    // move's weight drops to 0, so d4 has to come up each time.
    PutLearnEntry(KeyAfter({"e4"}), 0, BadMove);
    PutLearnEntry(KeyAfter({"d4"}), 0, GoodMove);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(SelectBook(p), d4);
    std::string listing = Listing({});
    EXPECT_EQ(listing, Header + Row("e4", '?', 30, 33, 33, 33, 0, 0) +
                           Row("d4", '!', 10, 50, 50, 0, 0, 100) + "\n");
    FreePosition(p);
}

TEST_F(BookTest, NoMoveWhenNoCandidateWinsOrNoBookExists) {
    Position *p = InitialPosition();
    testing::internal::CaptureStdout();
    // Without a book both calls give 0, which means no move, and the second must not repeat a
    // message of the first.
    EXPECT_EQ(SelectBook(p), 0);
    EXPECT_EQ(SelectBook(p), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Reported at most once per process (another test may have printed it already).
    size_t first = out.find("Can't open database: ");
    if (first != std::string::npos) {
        EXPECT_EQ(out.find("Can't open database: ", first + 1), std::string::npos);
    }

    // Five games without a win carry no weight, so a book with only this entry offers no move
    // either.
    WriteBook("Book.db", {{KeyAfter({"e4"}), Entry(0, 3, 2, 0, 0)}});
    EXPECT_EQ(SelectBook(p), 0);
    FreePosition(p);
}

// An entry must have more games than the argument: e4 has 3, e4 e5 and e4 e5 Nf3 have 2, and the
// other six have 1. The result goes to Book2.db, so d4 with its single game must still be found in
// the book in use.
TEST_F(BookTest, FlattenKeepsPositionsReachedInTwoOrMoreGames) {
    BuildSmallBook();
    testing::internal::CaptureStdout();
    FlattenBook(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Read 9 entries, wrote 3 entries\n");
    std::map<std::string, std::string> flat = LoadPairs("Book2.db");
    std::set<std::string> keys;
    for (const auto &kv : flat)
        keys.insert(kv.first);
    EXPECT_EQ(keys,
              (std::set<std::string>{KeyString(KeyAfter({"e4"})), KeyString(KeyAfter({"e4", "e5"})),
                                     KeyString(KeyAfter({"e4", "e5", "Nf3"}))}));
    // The book in use is unchanged.
    BookEntry e;
    EXPECT_TRUE(GetBookEntry(KeyAfter({"d4"}), &e));
}

// SAN text of a reproducible random game of the given length.
std::vector<std::string> RandomGameText(int plies, unsigned seed) {
    // The fixed seed gives the same game on each run. Mate or stalemate ends it early, so the
    // result can be shorter than asked.
    std::mt19937 rng(seed);
    Position *p = InitialPosition();
    heap_t heap = AllocateHeap();
    std::vector<std::string> out;
    for (int i = 0; i < plies; i++) {
        PushSection(heap);
        int n = LegalMoves(p, heap);
        if (!n) break;
        // The move is read while its section is still on the heap; PopSection then gives up the
        // list.
        move_t move = heap->data[heap->current_section->start + rng() % n];
        PopSection(heap);
        char san[16];
        // The notation depends on the position before the move, so the text is made before DoMove.
        out.push_back(SAN(p, move, san));
        DoMove(p, move);
    }
    FreeHeap(heap);
    FreePosition(p);
    return out;
}

std::string GameText(const std::vector<std::string> &moves, const char *result) {
    std::string text = std::string("[Result \"") + result + "\"]\n\n";
    // Even indexes are White's moves and get a number: index 2 is preceded by "2. ".
    for (size_t i = 0; i < moves.size(); i++) {
        if (i % 2 == 0) text += std::to_string(i / 2 + 1) + ". ";
        text += moves[i] + (i % 10 == 9 ? "\n" : " ");
    }
    return text + result + "\n\n";
}

TEST_F(BookTest, PositionsPastTheClassificationAreCappedAtTwentyPlies) {
    std::vector<std::string> long_game = RandomGameText(40, 11);
    // A random game that ended early might never reach the cap, and the test would then show
    // nothing.
    ASSERT_EQ(long_game.size(), 40u);
    // Only the first move is classified; the second game leaves the long one at once.
    Write("eco.txt", "[A00 First]\n1. " + long_game[0] + "\n");
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    // Either knight move is legal for Black after any first move, and the one chosen differs from
    // the reply in the long game.
    std::string reply = long_game[1] == "Nf6" ? "Nc6" : "Nf6";
    Write("games.pgn", GameText(long_game, "1-0") + GameText({long_game[0], reply}, "0-1"));
    testing::internal::CaptureStdout();
    Bookup(const_cast<char *>("games.pgn"));
    testing::internal::GetCapturedStdout();

    std::set<std::string> want;
    std::vector<std::string> prefix;
    for (int i = 0; i < 21; i++) { // the classified ply and 20 more
        prefix.push_back(long_game[i]);
        want.insert(KeyString(KeyAfter(prefix)));
    }
    want.insert(KeyString(KeyAfter({long_game[0], reply})));
    std::set<std::string> stored;
    for (const auto &kv : LoadPairs("Book.db"))
        stored.insert(kv.first);
    EXPECT_EQ(stored, want);
}

// Without the classification the builder would keep only twenty positions in all and report
// the missing file for every move: it refuses once, and the book stays.
TEST_F(BookTest, WithoutEcoDatabaseTheBookStaysAsItWas) {
    BuildSmallBook();
    std::string book = Read("Book.db");
    // The file must hold more than its four leading bytes, so that there are entries to lose.
    ASSERT_GT(book.size(), 4u);
    BookEntry e;
    ASSERT_TRUE(GetBookEntry(KeyAfter({"e4"}), &e));
    // The classification is on the disk and in memory, and both have to go, or the builder could
    // carry on with the tree in EcoDB. The pointer is cleared because that tree has been freed.
    ASSERT_EQ(remove("Eco.db"), 0);
    FreeNode(EcoDB);
    EcoDB = nullptr;

    Write("more.pgn", GameText(RandomGameText(30, 5), "1-0") + GameText({"c4", "e5"}, "1-0"));
    testing::internal::CaptureStdout();
    // Each of the two calls must print the refusal once, whatever the number of moves in the file,
    // which accounts for the two lines expected below.
    Bookup(const_cast<char *>("more.pgn"));
    BookupResult quiet = BookupQuiet("more.pgn");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Can't build a book without the ECO database Eco.db; the book is unchanged.\n"
                   "Can't build a book without the ECO database Eco.db; the book is unchanged.\n");
    EXPECT_FALSE(quiet.written);
    EXPECT_EQ(Read("Book.db"), book);
    EXPECT_TRUE(GetBookEntry(KeyAfter({"e4"}), &e)); // the book in memory too
    EXPECT_FALSE(GetBookEntry(KeyAfter({"c4"}), &e));
}

// A file without a usable game leaves the book alone, on the disk and in memory.
TEST_F(BookTest, FileWithoutGamesLeavesTheBookAlone) {
    BuildSmallBook();
    std::string book = Read("Book.db");
    BookEntry e;
    // This lookup has the book loaded before the failing builds, so the lookups in the loop check
    // the copy in memory.
    ASSERT_TRUE(GetBookEntry(KeyAfter({"e4"}), &e));
    Write("empty.pgn", "");
    Write("text.pgn", "no games here\n\x01\x02 random bytes\n");
    Write("open.pgn", "[Result \"*\"]\n\n1. c4 *\n");
    Write("moveless.pgn", "[Result \"1-0\"]\n\n1. Zz9 Ke4 1-0\n"); // no legal move at all
    for (const char *name : {"empty.pgn", "text.pgn", "open.pgn", "moveless.pgn", "/"}) {
        testing::internal::CaptureStdout();
        Bookup(const_cast<char *>(name));
        std::string out = testing::internal::GetCapturedStdout();
        // On Linux a directory can be opened for reading and only the read fails, so "/" is a case
        // apart from a missing file and from one without games.
        const std::string said = name[0] == '/' ? "Can't open /: Is a directory\n"
                                                : std::string("No games found in ") + name + "\n";
        EXPECT_NE(out.find(said), std::string::npos) << out;
        EXPECT_EQ(Read("Book.db"), book) << name;
        EXPECT_TRUE(GetBookEntry(KeyAfter({"e4"}), &e)) << name;
    }
}

TEST_F(BookTest, BadSourcesAndDamagedBooksAreHandled) {
    testing::internal::CaptureStdout();
    // A null name is reported like a missing file, with nothing where the name would stand.
    Bookup(nullptr);
    Bookup(const_cast<char *>("missing.pgn"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Can't open : No such file or directory\n"
              "Can't open missing.pgn: No such file or directory\n");
    EXPECT_FALSE(Exists("Book.db"));

    BuildSmallBook();
    std::string book = Read("Book.db");
    // Every cut through the last records, a wrong value size, random bytes: no crash, and
    // what survives is a subset of the real entries.
    std::map<std::string, std::string> full = LoadPairs("Book.db");
    // Tries each length from 120 bytes short of the end up to the whole file. The condition keeps
    // the unsigned subtraction from wrapping when the book is smaller than that.
    for (size_t cut = book.size() > 120 ? book.size() - 120 : 0; cut <= book.size(); cut++) {
        CloseBook();
        Write("Book.db", book.substr(0, cut));
        Position *start = InitialPosition();
        testing::internal::CaptureStdout();
        QueryBook(start);
        testing::internal::GetCapturedStdout();
        FreePosition(start);
        // The call to at() throws for a key the full book does not have, so an invented entry
        // fails the test just as a changed value does.
        for (const auto &kv : LoadPairs("Book.db"))
            ASSERT_EQ(full.at(kv.first), kv.second);
    }
    CloseBook();
    KeyBytes k(KeyAfter({"e4"}));
    // The key is right, but an entry takes 20 bytes, so the lookup has to fail instead of filling
    // e from five.
    TreeNode *odd = AddNode(nullptr, k.bytes, 8, "short", 5);
    ASSERT_TRUE(WriteDatabaseFile(odd, "Book.db"));
    FreeNode(odd);
    BookEntry e;
    EXPECT_FALSE(GetBookEntry(KeyAfter({"e4"}), &e));

    // The first replaces the leading ATRE with other letters. The second is one byte short, so a
    // byte of the first record moves into the fourth place.
    for (const char *magic : {"ETRA", "ATR"}) {
        CloseBook();
        Write("Book.db", magic + book.substr(4));
        EXPECT_FALSE(GetBookEntry(KeyAfter({"e4"}), &e)) << magic;
    }

    std::mt19937 rng(8);
    for (int i = 0; i < 30; i++) {
        CloseBook();
        // The right leading bytes take the junk past the first check and into the reading of
        // records. No result is compared: the lookups only have to return.
        std::string junk = "ATRE";
        for (int n = rng() % 3000; n > 0; n--)
            junk.push_back(char(rng()));
        Write("Book.db", junk);
        Position *p = InitialPosition();
        testing::internal::CaptureStdout();
        QueryBook(p);
        SelectBook(p);
        testing::internal::GetCapturedStdout();
        FreePosition(p);
    }
}

// A damaged book is used as far as it can be read and reported once with what was read.
TEST_F(BookTest, DamagedBookIsReportedOnceWithWhatWasRead) {
    BuildSmallBook();
    std::string book = Read("Book.db");
    size_t entries = LoadPairs("Book.db").size();
    // A single byte after the last record can't form another one, so the real entries stay usable
    // and the report counts one unreadable byte.
    Write("Book.db", book + "\x08");
    CloseBook();
    testing::internal::CaptureStdout();
    BookEntry e;
    EXPECT_TRUE(GetBookEntry(KeyAfter({"e4"}), &e));
    Position *start = InitialPosition();
    QueryBook(start);
    FreePosition(start);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string note = "Book.db is damaged: only " + std::to_string(entries) +
                             " entries could be read (the file has " +
                             std::to_string(book.size() + 1) + " bytes, 1 of them unreadable)\n";
    // Searching backwards from position 0 can match only there, so this tests that the output
    // starts with the note.
    EXPECT_EQ(out.rfind(note, 0), 0u) << out;
    EXPECT_EQ(out.find("damaged", note.size()), std::string::npos) << out;

    // With wrong leading bytes no entry is usable and the whole length counts as unreadable. Two
    // lookups must still give one report.
    Write("Book.db", "ATRX" + book.substr(4));
    CloseBook();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(GetBookEntry(KeyAfter({"e4"}), &e));
    EXPECT_FALSE(GetBookEntry(KeyAfter({"d4"}), &e));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Book.db is damaged: only 0 entries could be read (the file has " +
                  std::to_string(book.size()) + " bytes, " + std::to_string(book.size()) +
                  " of them unreadable)\n");
}

// For d4, 0xffffffff wins and one loss add up to 0 in 32 bits, so SelectBook can find the move
// only if the sum is kept wider. For e4 the count is 0, and the listing must show zero percentages
// instead of dividing by it.
TEST_F(BookTest, DamagedEntriesAreListedSafelyAndCountedByFlatten) {
    // No games at all, a count that wraps 32 bits, and a value of the wrong size (passed over
    // by the loader: no book entry is 5 bytes long).
    TreeNode *tree = nullptr;
    auto put = [&](const std::vector<std::string> &line, const std::string &value) {
        KeyBytes k(KeyAfter(line));
        tree = AddNode(tree, k.bytes, 8, value.data(), value.size());
    };
    put({"e4"}, Bytes(Entry(0, 0, 0, 0, 0)));
    put({"d4"}, Bytes(Entry(0xffffffffu, 1, 0, 0, 0)));
    put({"c4"}, "short");
    ASSERT_TRUE(WriteDatabaseFile(tree, "Book.db"));
    FreeNode(tree);

    std::string listing = Listing({});
    EXPECT_NE(listing.find(Row("e4", ' ', 0, 0, 0, 0, 0, 0)), std::string::npos) << listing;
    EXPECT_EQ(listing.find("c4"), std::string::npos) << listing;
    Position *p = InitialPosition();
    move_t d4 = ParseSAN(p, "d4");
    EXPECT_EQ(SelectBook(p), d4);
    FreePosition(p);

    // The short value is not counted as read, which leaves two entries, and of these only d4 has a
    // count above 1.
    testing::internal::CaptureStdout();
    FlattenBook(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Read 2 entries, wrote 1 entries\n");
    std::map<std::string, std::string> flat = LoadPairs("Book2.db");
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat.begin()->first, KeyString(KeyAfter({"d4"})));
}

TEST_F(BookTest, QuietBuildOfUnfinishedGamesLeavesTheWorkingDirectoryAlone) {
    WriteEcoDb();
    Write("unfinished.pgn", "[Result \"*\"]\n\n1. e4 e5 *\n");
    testing::internal::CaptureStdout(); // no book anywhere is reported once per process
    // Having nothing to add counts as success: written is true with one game skipped, yet no empty
    // Book.db may appear.
    BookupResult r = BookupQuiet("unfinished.pgn");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_FALSE(Exists("Book.db"));

    // With a book in place, the same run must leave the file byte for byte as it was.
    WriteBook("Book.db", {{KeyAfter({"d4"}), Entry(1, 0, 0, 0, 0)}});
    std::string before = Read("Book.db");
    CloseBook();
    EXPECT_TRUE(BookupQuiet("unfinished.pgn").written);
    EXPECT_EQ(Read("Book.db"), before);
    BookEntry e;
    EXPECT_TRUE(GetBookEntry(KeyAfter({"d4"}), &e));
}

} // namespace

namespace {

// The book check's table is read whenever the book is: a damaged one says so once, also when the
// book is only consulted.
TEST_F(BookTest, DamagedBookCheckTableIsReportedOnce) {
    ClearBookCheck();
    MarkRefutedBookMove(KeyAfter({"e4"}), {1500, 4});
    MarkRefutedBookMove(KeyAfter({"d4"}), {1200, 4});
    ASSERT_TRUE(SaveBookCheck());
    // The intact bytes are kept, so that each round makes its damaged copy from them and not from
    // the damage of the round before.
    const std::string good = Read("BookCheck.db");
    for (const Spoil &spoil : Spoils()) {
        SCOPED_TRACE(spoil.what);
        Write("BookCheck.db", spoil.apply(good));
        // Drops the table in memory, so that the next question has to read the damaged file.
        CloseBookCheck();
        testing::internal::CaptureStdout();
        IsRefutedBookMove(KeyAfter({"e4"}));
        // Listing the book consults the table again, and this second use must not repeat the
        // report.
        Position *p = InitialPosition();
        QueryBook(p);
        FreePosition(p);
        std::string out = testing::internal::GetCapturedStdout();
        size_t at = out.find("BookCheck.db is damaged: ");
        EXPECT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.find("BookCheck.db is damaged: ", at + 1), std::string::npos) << out;
    }
    // With the intact bytes back in place the table must load silently and still know the entry
    // for d4, so the reports above come from the damage alone.
    Write("BookCheck.db", good);
    CloseBookCheck();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(IsRefutedBookMove(KeyAfter({"d4"})));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
