/*
 * Tests the Polyglot opening-book format from the bottom up: position keys, the 16-bit move code,
 * the 16-byte entry, and then whole book files. The key and move tests compare with published
 * values or convert legal moves there and back. The book tests write entries with
 * WritePolyglotBook, open the file with SetPolyglotBook and ask for moves by position. The chosen
 * book stays in use until another call changes it, so the order of those calls matters within a
 * test. The last test exports a book tree built in memory and compares the move probabilities on
 * both sides.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "board/movegen.h"
#include "board/random.h"
#include "db/polyglot_random.h"
#include "db_fixture.h"
#include "test_support.h"

namespace {

// Replays the moves from the initial position and frees the board, so callers handle nothing but
// the key.
uint64_t KeyAfter(const std::vector<std::string> &moves) {
    Position *p = Play(moves);
    uint64_t key = PolyglotKey(p);
    FreePosition(p);
    return key;
}

TEST(PolyglotKeys, CompiledTableIsTheDataFile) {
    std::vector<std::string> lines = DataLines(TestData("polyglot-random64.txt"));
    // The count is asserted first because the loop indexes lines up to PolyglotRandomCount.
    ASSERT_EQ(lines.size(), size_t(PolyglotRandomCount));
    for (int i = 0; i < PolyglotRandomCount; i++)
        EXPECT_EQ(PolyglotRandom64[i], std::stoull(lines[i], nullptr, 16)) << "line " << i + 1;
}

// The keys published with the format: castling rights, the en-passant file only when it can be
// taken, and king moves that drop both rights of a side.
TEST(PolyglotKeys, PublishedKeys) {
    struct Case {
        std::vector<std::string> moves;
        uint64_t key;
    };
    const Case cases[] = {
        {{}, 0x463b96181691fc9cull},
        {{"e4"}, 0x823c9b50fd114196ull}, // e3 is no en-passant square: no black pawn beside e4
        {{"e4", "d5"}, 0x0756b94461c50fb0ull},
        {{"e4", "d5", "e5"}, 0x662fafb965db29d4ull},
        {{"e4", "d5", "e5", "f5"}, 0x22a48b5a8e47ff78ull}, // exf6 e.p. possible
        {{"e4", "d5", "e5", "f5", "Ke2"}, 0x652a607ca3f242c1ull},
        {{"e4", "d5", "e5", "f5", "Ke2", "Kf7"}, 0x00fdd303c946bdd9ull},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &m : c.moves)
            line += m + " ";
        EXPECT_EQ(KeyAfter(c.moves), c.key) << line;
    }
}

TEST(PolyglotKeys, EnPassantFileNeedsAPawnOfTheSideToMoveBeside) {
    // The same placement with and without the en-passant square: only a capturing pawn counts.
    Position *with = CreatePositionFromEPD("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    // These two differ from each other in the en-passant field alone, as do the next two. In the
    // second pair White's pawn stands on h5, not beside d5, so no capture on d6 is possible.
    Position *without = CreatePositionFromEPD("4k3/8/8/3pP3/8/8/8/4K3 w - -");
    Position *far = CreatePositionFromEPD("4k3/8/8/3p3P/8/8/8/4K3 w - d6");
    Position *far_without = CreatePositionFromEPD("4k3/8/8/3p3P/8/8/8/4K3 w - -");
    ASSERT_TRUE(with && without && far && far_without);
    // XOR cancels what both keys share and leaves the one number added for the en-passant file.
    // Files count from a as 0, so the d-file is base + 3.
    EXPECT_EQ(PolyglotKey(with) ^ PolyglotKey(without),
              PolyglotRandom64[PolyglotEnPassantBase + 3]);
    EXPECT_EQ(PolyglotKey(far), PolyglotKey(far_without));
    for (Position *p : {with, without, far, far_without})
        FreePosition(p);
}

TEST(PolyglotMoves, EncodingOfEveryLegalMoveRoundTrips) {
    // The positions cover castling and captures for both sides, promotions with and without
    // capture, and an en-passant capture.
    const char *const positions[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6",
    };
    for (const char *epd : positions) {
        Position *p = CreatePositionFromEPD(epd);
        ASSERT_NE(p, nullptr) << epd;
        heap_t heap = AllocateHeap();
        LegalMoves(p, heap);
        // The moves lie between the section's start and end. A Polyglot code holds little more
        // than two squares and a promotion piece, so FromPolyglotMove needs the position to
        // recover the full move.
        for (unsigned i = heap->current_section->start; i < heap->current_section->end; i++) {
            move_t m = heap->data[i];
            EXPECT_EQ(FromPolyglotMove(p, PolyglotMove(m)), m) << epd << " " << IcsSan(m);
        }
        FreeHeap(heap);
        FreePosition(p);
    }
}

TEST(PolyglotMoves, CastlingIsTheKingTakingItsRook) {
    Position *p = CreatePositionFromEPD("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    ASSERT_NE(p, nullptr);
    // The target square fills the low six bits and the origin the next six, that is to + 64 *
    // from. The shift binds tighter than the OR, so no parentheses are needed.
    auto code = [](int from, int to) { return uint16_t(to | from << 6); };
    EXPECT_EQ(PolyglotMove(WhiteShortCastle), code(e1, h1));
    EXPECT_EQ(PolyglotMove(WhiteLongCastle), code(e1, a1));
    EXPECT_EQ(PolyglotMove(BlackShortCastle), code(e8, h8));
    EXPECT_EQ(PolyglotMove(BlackLongCastle), code(e8, a8));
    EXPECT_EQ(FromPolyglotMove(p, code(e1, h1)), WhiteShortCastle);
    // Both spellings must decode to the same castling move, although PolyglotMove writes just the
    // form that ends on the rook's square.
    EXPECT_EQ(FromPolyglotMove(p, code(e1, g1)),
              WhiteShortCastle);                     // the king's step, as some write it
    EXPECT_EQ(FromPolyglotMove(p, code(e1, e3)), 0); // not a legal move
    FreePosition(p);
}

TEST(PolyglotEntries, SixteenBytesBigEndian) {
    // The fields are filled so that byte i of the encoded entry must be i + 1. A swapped byte or a
    // field in the wrong place then shows at its exact index.
    PolyglotEntry e{0x0102030405060708ull, 0x090a, 0x0b0c, 0x0d0e0f10u};
    unsigned char bytes[PolyglotEntrySize];
    EncodePolyglotEntry(e, bytes);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(bytes[i], i + 1);
    PolyglotEntry back = DecodePolyglotEntry(bytes);
    EXPECT_EQ(back.key, e.key);
    EXPECT_EQ(back.move, e.move);
    EXPECT_EQ(back.weight, e.weight);
    EXPECT_EQ(back.learn, e.learn);
}

class PolyglotBook : public DbTest {
  protected:
    // The move is parsed in p, so it has to be legal there; a move the parser rejects would be
    // encoded from 0.
    static uint16_t Code(Position *p, const char *san) { return PolyglotMove(ParseSAN(p, san)); }
};

// A small book written here: the initial position with three weighted moves, a move that is
// not legal there, and neighbours of other keys on both sides of it.
TEST_F(PolyglotBook, ReadsMovesAndChoosesByWeight) {
    Position *p = InitialPosition();
    uint64_t key = PolyglotKey(p);
    // The illegal king move e1-e5 has the largest weight under this key. If it were not dropped,
    // e4 would get 300 of 900 and not 300 of 400. The entries with key - 1 and key + 1 catch a
    // lookup that runs past its own key.
    std::vector<PolyglotEntry> entries = {
        {key, Code(p, "e4"), 300, 0},      {key, Code(p, "d4"), 100, 7},
        {key, Code(p, "a3"), 0, 0},        {key, uint16_t(e1 << 6 | e5), 500, 0},
        {key - 1, Code(p, "Nf3"), 900, 0}, {key + 1, Code(p, "c4"), 900, 0},
    };
    ASSERT_TRUE(WritePolyglotBook("small.bin", entries));
    EXPECT_EQ(Read("small.bin").size(), entries.size() * PolyglotEntrySize);
    EXPECT_FALSE(Exists("small.bin.tmp"));
    ASSERT_TRUE(SetPolyglotBook("small.bin"));
    EXPECT_STREQ(PolyglotBookPath(), "small.bin");

    PolyglotCandidate c[MaxPolyglotMoves];
    // Three of the four entries under this key: the illegal one is gone, while a3 stays in the
    // list despite its weight of 0.
    ASSERT_EQ(GetPolyglotMoves(p, c), 3);
    EXPECT_EQ(c[0].move, ParseSAN(p, "e4"));
    EXPECT_EQ(c[0].weight, 300);
    EXPECT_EQ(c[1].move, ParseSAN(p, "d4"));
    EXPECT_EQ(c[1].learn, 7u);
    EXPECT_EQ(c[2].move, ParseSAN(p, "a3"));

    // A fixed seed makes the 4000 choices repeatable.
    InitRandom(12345);
    std::map<move_t, int> chosen;
    for (int i = 0; i < 4000; i++)
        chosen[SelectPolyglot(p)]++;
    EXPECT_EQ(chosen.size(), 2u); // a3 has no weight
    // The share is 300 / (300 + 100 + 0) = 0.75. The standard deviation over 4000 draws is about
    // 0.007, so 0.03 leaves more than four of them on either side.
    EXPECT_NEAR(chosen[ParseSAN(p, "e4")] / 4000.0, 0.75, 0.03);

    Position *q = Play({"e4", "e5"}); // not in the book
    EXPECT_EQ(GetPolyglotMoves(q, c), 0);
    EXPECT_EQ(SelectPolyglot(q), 0);
    FreePosition(q);

    // With the book switched off there is no path and no move, even for a position that had moves
    // a moment ago.
    ASSERT_TRUE(SetPolyglotBook("off"));
    EXPECT_EQ(PolyglotBookPath(), nullptr);
    EXPECT_EQ(SelectPolyglot(p), 0);
    FreePosition(p);
}

TEST_F(PolyglotBook, WrittenThenReadGivesTheSameEntriesSorted) {
    std::vector<PolyglotEntry> entries;
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 500; i++) {
        // A small xorshift generator, so the entries are the same in each run. The state must not
        // be 0, because it would then stay 0.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // At most 97 different keys for 500 entries, so many entries share a key. Multiplying by
        // the large odd constant spreads the keys over 64 bits, which makes a wrong byte order
        // visible in the sort check.
        entries.push_back({x % 97 * 0x9e3779b97f4a7c15ull, uint16_t(x >> 20), uint16_t(x >> 40),
                           uint32_t(x >> 8)});
    }
    ASSERT_TRUE(WritePolyglotBook("round.bin", entries));
    std::string bytes = Read("round.bin");
    ASSERT_EQ(bytes.size(), entries.size() * PolyglotEntrySize);
    // Multisets, because entries with equal keys may come back in a different order and identical
    // entries must be counted, not merged.
    std::multiset<std::tuple<uint64_t, uint16_t, uint16_t, uint32_t>> written, read;
    uint64_t last = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        const PolyglotEntry &w = entries[i];
        written.insert({w.key, w.move, w.weight, w.learn});
        PolyglotEntry r =
            DecodePolyglotEntry(reinterpret_cast<const unsigned char *>(bytes.data()) + 16 * i);
        // Equal neighbours are allowed since keys repeat; what must hold is that a key is not
        // smaller than the one before it.
        EXPECT_LE(last, r.key) << "entry " << i;
        last = r.key;
        read.insert({r.key, r.move, r.weight, r.learn});
    }
    EXPECT_EQ(written, read);
}

// A device is written in place: renaming the temporary file over it would replace the device.
TEST_F(PolyglotBook, ADeviceIsWrittenInPlaceAndAFullDiskReported) {
    const std::vector<PolyglotEntry> entries(300, PolyglotEntry{1, 2, 3, 4});
    EXPECT_TRUE(WritePolyglotBook("/dev/null", entries));
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    // Still a character device after the write, so it was not replaced by a regular file.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(WritePolyglotBook("/dev/full", entries));
    // The failed write must not leave a temporary file beside the device either.
    EXPECT_NE(access("/dev/full.tmp", F_OK), 0);
}

// Every file that is no sound book gets a message; one with a torn last entry is used as far as
// its entries go, as a damaged Book.db is.
TEST_F(PolyglotBook, FilesThatAreNoBooksAreReported) {
    Position *p = InitialPosition();
    const uint64_t key = PolyglotKey(p);
    ASSERT_TRUE(WritePolyglotBook("sound.bin", {{key, Code(p, "e4"), 1, 0}, {key + 5, 1, 1, 0}}));
    const std::string sound = Read("sound.bin");
    // Exactly 37 entries long, so the size alone gives no reason to refuse it; the refusal has to
    // come from the contents. The fixed seed keeps the bytes the same.
    std::string noise(16 * 37, '\0');
    std::mt19937 rng(3);
    for (char &c : noise)
        c = char(rng());
    // said is the beginning of the expected message, and used tells whether the file must still
    // become the current book.
    struct Case {
        const char *name;
        bool used;
        const char *said;
    };
    Write("random.bin", noise);
    Write("odd.bin", sound + "\x01\x02\x03");
    // Has two defects at once, a torn end and keys out of order. The order decides: the file is
    // refused, not used up to its last whole entry.
    Write("odd-random.bin", noise + "\x05");
    Write("uniform.bin", std::string(16 * 4, '\xa5'));
    Write("empty.bin", "");
    Write("short.bin", "0123456789");
    ASSERT_EQ(mkdir("dir.bin", 0755), 0);
    const Case cases[] = {
        {"missing.bin", false, "Can't open Polyglot book missing.bin: No such file or directory\n"},
        {"dir.bin", false, "Can't open Polyglot book dir.bin: Is a directory\n"},
        {"empty.bin", false, "Not a Polyglot book: empty.bin\n"},
        {"short.bin", false, "Not a Polyglot book: short.bin\n"},
        {"random.bin", false, "Polyglot book random.bin is damaged: entry "},
        {"odd-random.bin", false, "Polyglot book odd-random.bin is damaged: entry "},
        {"uniform.bin", false,
         "Polyglot book uniform.bin is damaged: entry 1 of 4 is out of order or unreadable; "
         "the book is not used\n"},
        {"odd.bin", true,
         "Polyglot book odd.bin is damaged: its last 3 bytes are no whole entry and are "
         "ignored\n"},
    };
    for (const Case &c : cases) {
        // Clears the book left by the previous case, so the path check below speaks for this file
        // alone. It runs before the capture starts, so nothing it prints can mix with the message.
        SetPolyglotBook(nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(SetPolyglotBook(c.name), c.used) << c.name;
        std::string out = testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match at the start only, so this is a prefix
        // test. It leaves open which entry is named for the random files.
        EXPECT_EQ(out.rfind(c.said, 0), 0u) << c.name << ": " << out;
        EXPECT_EQ(PolyglotBookPath() != nullptr, c.used) << c.name;
    }
    PolyglotCandidate cand[MaxPolyglotMoves];
    // odd.bin is the last case and therefore still in use here. Its whole entries must answer as
    // usual: one move for the initial position, while the entry under key + 5 is not returned. A
    // case added after it would change what this checks.
    ASSERT_EQ(GetPolyglotMoves(p, cand), 1);
    EXPECT_EQ(cand[0].move, ParseSAN(p, "e4"));
    FreePosition(p);
}

} // namespace

namespace {

// Velk's book exported: the positions reached through its moves, the moves Velk would play
// with their probabilities as weights; read back through the book reader.
TEST_F(PolyglotBook, ExportedBookGivesVelksMovesAndWeights) {
    // Returns the program's own hash key, under which the tree stores its statistics, and not the
    // Polyglot key that KeyAfter gives.
    auto key_after = [](const std::vector<std::string> &moves) {
        Position *p = Play(moves);
        hash_t k = p->hkey;
        FreePosition(p);
        return k;
    };
    const std::map<hash_t, BookEntry> stats = {
        {key_after({"e4"}), {5, 3, 2, 9000, 5}},
        {key_after({"d4"}), {3, 1, 0, 0, 0}},
        {key_after({"a3"}), {0, 2, 0, 0, 0}},
        {key_after({"e4", "e5"}), {4, 1, 1, 0, 0}},
        {key_after({"e4", "c5"}), {2, 2, 0, 4000, 2}},
        {key_after({"d4", "d5"}), {1, 0, 0, 0, 0}},
        {key_after({"e4", "e5", "Nf3"}), {1, 0, 0, 0, 0}},
    };
    TreeNode *tree = nullptr;
    for (const auto &[key, e] : stats) {
        KeyBytes k(key);
        // A tree value is five 32-bit little-endian numbers, 20 bytes in all, in the order of the
        // fields array below.
        unsigned char v[20];
        const uint32_t fields[] = {e.win, e.loss, e.draw, e.sum_elo, e.n_elo};
        for (int i = 0; i < 5; i++)
            PutLe32(v + 4 * i, fields[i]);
        // Adding a node may change the root, so the returned tree has to replace the old pointer.
        tree = AddNode(tree, k.bytes, 8, v, sizeof v);
    }
    std::vector<PolyglotEntry> entries = PolyglotEntriesFromBook(tree);
    EXPECT_EQ(entries.size(), 6u); // a3 never wins: Velk would not play it
    ASSERT_TRUE(WritePolyglotBook("velk.bin", entries));
    ASSERT_TRUE(SetPolyglotBook("velk.bin"));

    int positions = 0;
    // The four positions from which the stored moves start. They offer 2, 2, 1 and 1 moves after
    // a3 is left out, which adds up to the six exported entries.
    for (const std::vector<std::string> &line :
         std::vector<std::vector<std::string>>{{}, {"e4"}, {"d4"}, {"e4", "e5"}}) {
        Position *p = Play(line);
        move_t moves[MaxBookMoves];
        BookQuery q[MaxBookMoves];
        double props[MaxBookMoves];
        int cnt = GetBookMovesFrom(tree, false, p, moves, q);
        SortBook(cnt, moves, q);
        CalculatePropabilities(cnt, q, props);
        std::map<move_t, double> velk;
        // Moves with probability 0 are left out, as they are in the export; a3 would otherwise
        // make the two maps differ in size.
        for (int i = 0; i < cnt; i++)
            if (props[i] > 0) velk[moves[i]] = props[i];

        PolyglotCandidate c[MaxPolyglotMoves];
        int n = GetPolyglotMoves(p, c);
        double total = 0;
        for (int i = 0; i < n; i++)
            total += c[i].weight;
        std::map<move_t, double> read;
        for (int i = 0; i < n; i++)
            read[c[i].move] = c[i].weight / total;
        // Equal sizes here, together with finding each of Velk's moves in the loop below, prove
        // that both sides hold the same set of moves.
        ASSERT_EQ(read.size(), velk.size()) << positions;
        for (const auto &[move, prop] : velk) {
            ASSERT_TRUE(read.count(move)) << IcsSan(move);
            // Weights are 16-bit integers, so a probability comes back slightly rounded and cannot
            // be compared for equality.
            EXPECT_NEAR(read[move], prop, 1e-4) << IcsSan(move);
        }
        positions++;
        FreePosition(p);
    }
    FreeNode(tree);
}

} // namespace
