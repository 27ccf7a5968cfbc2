#include "search/hashtable.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "board/position.h"
#include "eval/score.h"
#include "test_support.h"

namespace {

// Keys are built from an index and a signature so that tests can aim at chosen entries.
constexpr hash_t Key(unsigned int index, uint32_t signature) {
    // The upper half picks the slot and the lower half is compared as the signature: Key(100, 7)
    // lands in entry 100. The index is widened before the shift, because shifting a 32-bit value
    // by 32 is undefined.
    return (hash_t(index) << 32) | signature;
}

constexpr int Mate = 200000;

// Every test gets fresh zero-filled tables of the 64 kB minimum, and the previous tables back
// afterwards.
class HashTableTest : public testing::Test {
  protected:
    ScopedHashSize tables{MinimumHashBytes};
};

// What the user writes, as the console's "ht", "ht=" and "-ht" read it.
TEST(HashSize, SizeTextsAndTheirMessages) {
    struct {
        const char *text;
        int64_t bytes; // -1: not understood
        const char *message;
    } cases[] = {
        {"64k", 64 << 10, ""},
        {"64", 64 << 10, ""},
        {" 64m ", 64 << 20, ""},
        {"64m\r\n", 64 << 20, ""},
        {"64M", 64 << 10, ""}, // only a lower-case letter selects megabytes
        {"3g", int64_t(3) << 30, ""},
        {"100000g", int64_t(100000) << 30, ""},             // capped when allocated, not here
        {"99999999999999999999999m", int64_t(1) << 60, ""}, // saturated
        {"63k", 64 << 10, "I need at least 64k of hashtables.\n"},
        {"0", 64 << 10, "I need at least 64k of hashtables.\n"},
        {"lots", -1, "Hash size lots not understood\n"},
        {"abc", -1, "Hash size abc not understood\n"},
        {"", -1, "Hash size  not understood\n"},
        {"-5m", -1, "Hash size -5m not understood\n"},
        {"64mb", -1, "Hash size 64mb not understood\n"},
        {"64 m", -1, "Hash size 64 m not understood\n"},
        {"1e9", -1, "Hash size 1e9 not understood\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int64_t bytes = -1;
        testing::internal::CaptureStdout();
        const bool read = ReadHashSize(c.text, &bytes);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(read, c.bytes >= 0);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(HashTableTest, SizeSplitsMemoryAmongTheThreeTables) {
    // The caches take at most 1 MB each; the transposition table grows into what they leave.
    struct {
        int64_t bytes;
        HashLayout layout;
        const char *sizes_line;
    } cases[] = {
        {64 << 10, {11, 9, 11}, "Hashtable sizes: 32 k, 16 k, 16 k (11, 9, 11 bits)\n"},
        {1 << 20, {15, 13, 15}, "Hashtable sizes: 512 k, 256 k, 256 k (15, 13, 15 bits)\n"},
        {4 << 20, {17, 15, 17}, "Hashtable sizes: 2048 k, 1024 k, 1024 k (17, 15, 17 bits)\n"},
        {36 << 20, {21, 15, 17}, "Hashtable sizes: 32768 k, 1024 k, 1024 k (21, 15, 17 bits)\n"},
        {64 << 20, {21, 15, 17}, "Hashtable sizes: 32768 k, 1024 k, 1024 k (21, 15, 17 bits)\n"},
        {1000 << 20, {25, 15, 17}, nullptr},
        {int64_t(32768) << 20, {30, 15, 17}, nullptr},
        {int64_t(1) << 62, {30, 15, 17}, nullptr}, // entry counts stay 32-bit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const HashLayout layout = LayoutForSize(c.bytes);
        EXPECT_EQ(layout, c.layout);
        EXPECT_LE(layout.Bytes(), c.bytes);
        if (!c.sizes_line) continue;
        testing::internal::CaptureStdout();
        EXPECT_EQ(SetHashSize(c.bytes), layout.Bytes());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.sizes_line);
        EXPECT_EQ(HashLayoutInForce(), c.layout);
        EXPECT_EQ(HT_Size, 1u << c.layout.ht_bits);
        EXPECT_EQ(HT_Mask, (1u << c.layout.ht_bits) - 1);
        EXPECT_EQ(PT_Mask, (1u << c.layout.pt_bits) - 1);
        EXPECT_EQ(ST_Mask, (1u << c.layout.st_bits) - 1);
        // Cache-line aligned: the two entries a key may use lie in one line.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(TranspositionTable) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(PawnTable) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ScoreTable) % 64, 0u);
    }
    // Every size from the minimum up fits its layout.
    for (int64_t bytes = MinimumHashBytes; bytes < (int64_t(1) << 36); bytes = bytes * 3 / 2 + 7)
        EXPECT_LE(LayoutForSize(bytes).Bytes(), bytes) << bytes;
}

// More than the machine can give is capped, with the size used, and the tables in use are the
// ones reported.
TEST_F(HashTableTest, SizeAboveTheLimitIsCappedWithAMessage) {
    const int64_t limit = HashSizeLimit();
    EXPECT_LE(limit, MaximumHashBytes);
    EXPECT_GE(limit, MinimumHashBytes);
    const HashLayout expected = LayoutForSize(limit);
    testing::internal::CaptureStdout();
    const int64_t used = SetHashSize(int64_t(100000) << 30, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(used, expected.Bytes());
    EXPECT_EQ(out, "Hash size 102400000 MB capped at " + std::to_string(used >> 20) +
                       " MB, the most this machine can give\n");
    EXPECT_EQ(HashLayoutInForce(), expected);
    EXPECT_EQ(HashTableBytes(), used);
    EXPECT_EQ(HT_Size, 1u << expected.ht_bits);

    // The limit itself is taken without a word.
    testing::internal::CaptureStdout();
    SetHashSize(limit, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A scoped size gives the previous layout back, as fresh tables.
TEST_F(HashTableTest, ScopedSizeRestoresTheLayout) {
    const HashLayout before = HashLayoutInForce();
    StoreHT(Key(7, 7), 1, -1, 1, 0, 16, 0, 0);
    {
        ScopedHashSize bigger(1 << 20);
        EXPECT_EQ(HashLayoutInForce(), (HashLayout{15, 13, 15}));
        EXPECT_EQ(HT_Size, 1u << 15);
    }
    EXPECT_EQ(HashLayoutInForce(), before);
    EXPECT_EQ(HT_Size, 1u << before.ht_bits);
    int score;
    move_t move = 0;
    bool threat;
    EXPECT_EQ(ProbeHT(Key(7, 7), &score, 0, &move, &threat, 0), Useless);
}

TEST_F(HashTableTest, MateScoresAreStoredRelativeToTheNode) {
    const hash_t key = Key(100, 7);
    StoreHT(key, Mate - 10, -Mate, Mate, 0x123, 32, 0, 5);
    EXPECT_EQ(TranspositionTable[100].score, Mate - 5);
    int score = 0;
    move_t move = 0;
    bool threat = true;
    EXPECT_EQ(ProbeHT(key, &score, 32, &move, &threat, 7), ExactScore);
    EXPECT_EQ(score, Mate - 12);
    EXPECT_EQ(move, 0x123);
    EXPECT_FALSE(threat);

    StoreHT(key, 10 - Mate, -Mate, Mate, 0, 32, 0, 5);
    EXPECT_EQ(TranspositionTable[100].score, 5 - Mate);
    EXPECT_EQ(ProbeHT(key, &score, 32, &move, &threat, 7), ExactScore);
    EXPECT_EQ(score, 12 - Mate);

    // The mate bound itself is an ordinary score.
    StoreHT(key, 100000, -Mate, Mate, 0, 32, 0, 5);
    EXPECT_EQ(ProbeHT(key, &score, 32, &move, &threat, 7), ExactScore);
    EXPECT_EQ(score, 100000);
}

TEST_F(HashTableTest, WindowDecidesTheBoundType) {
    struct {
        int best, alpha, beta;
        LookupResult expected;
        uint16_t flag;
    } cases[] = {
        {-300, -300, 200, UpperBound, HTUpperFlag}, {-400, -300, 200, UpperBound, HTUpperFlag},
        {200, -300, 200, LowerBound, HTLowerFlag},  {900, -300, 200, LowerBound, HTLowerFlag},
        {0, -300, 200, ExactScore, HTExactFlag},
    };
    const hash_t key = Key(8, 99);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.best);
        StoreHT(key, c.best, c.alpha, c.beta, 0, 16, 0, 0);
        EXPECT_EQ(TranspositionTable[8].flags & (HTExactFlag | HTLowerFlag | HTUpperFlag), c.flag);
        int score = 12345;
        move_t move = 0;
        bool threat = false;
        EXPECT_EQ(ProbeHT(key, &score, 16, &move, &threat, 0), c.expected);
        EXPECT_EQ(score, c.best);
    }
}

TEST_F(HashTableTest, ShallowEntryStillGivesMoveAndThreat) {
    const hash_t key = Key(20, 5);
    StoreHT(key, 77, -1000, 1000, 0x456, 16, 1, 0);
    int score = -1;
    move_t move = 0;
    bool threat = false;
    // The entry's depth 16 is less than the 17 asked for, so the score is withheld and stays -1.
    EXPECT_EQ(ProbeHT(key, &score, 17, &move, &threat, 0), Useful);
    EXPECT_EQ(score, -1);
    EXPECT_EQ(move, 0x456);
    EXPECT_TRUE(threat);

    // A missing key leaves the outputs alone.
    move = 9;
    threat = true;
    // Entry 20 is filled and depth 0 asks for nothing, so only the signature can reject this
    // probe.
    EXPECT_EQ(ProbeHT(Key(20, 6), &score, 0, &move, &threat, 0), Useless);
    EXPECT_EQ(move, 9);
    EXPECT_TRUE(threat);
}

TEST_F(HashTableTest, OwnEntryIsOverwrittenWhateverItsDepth) {
    const hash_t key = Key(30, 11);
    StoreHT(key, 10, -1000, 1000, 1, 160, 0, 0);
    StoreHT(key, 20, -1000, 1000, 2, 16, 0, 0);
    EXPECT_EQ(TranspositionTable[30].depth, 16);
    EXPECT_EQ(TranspositionTable[30].move, 2);
    EXPECT_EQ(HTStoreFailed, 0u);
}

TEST_F(HashTableTest, ReplacementPrefersShallowThenOldEntries) {
    AgeHashTable();
    const hash_t a = Key(40, 1), b = Key(40, 2), c = Key(41, 3), d = Key(40, 4);
    int score;
    move_t move;
    bool threat;

    StoreHT(a, 1, -1000, 1000, 0, 80, 0, 0); // first candidate (empty, depth 0)
    StoreHT(b, 2, -1000, 1000, 0, 48, 0, 0); // first is deeper: goes to the neighbour
    EXPECT_EQ(TranspositionTable[40].signature, 1u);
    EXPECT_EQ(TranspositionTable[41].signature, 2u);
    // A key whose first candidate is 41 finds b's entry as its second and vice versa.
    EXPECT_EQ(ProbeHT(b, &score, 0, &move, &threat, 0), ExactScore);
    EXPECT_EQ(score, 2);

    // Shallower than both, both from this search: dropped and counted.
    StoreHT(c, 3, -1000, 1000, 0, 32, 0, 0);
    EXPECT_EQ(HTStoreFailed, 1u);
    EXPECT_EQ(HTStoreTried, 3u);
    EXPECT_EQ(ProbeHT(c, &score, 0, &move, &threat, 0), Useless);

    // Deep enough for the shallower candidate (entry 41).
    StoreHT(c, 3, -1000, 1000, 0, 48, 0, 0);
    EXPECT_EQ(TranspositionTable[41].signature, 3u);
    EXPECT_EQ(ProbeHT(b, &score, 0, &move, &threat, 0), Useless);

    // Next search: the old first candidate is the victim even though it is deeper.
    AgeHashTable();
    EXPECT_EQ(HTStoreTried, 0u);
    EXPECT_EQ(HTStoreFailed, 0u);
    StoreHT(d, 4, -1000, 1000, 0, 16, 0, 0);
    EXPECT_EQ(TranspositionTable[40].signature, 4u);
    EXPECT_EQ(ProbeHT(a, &score, 0, &move, &threat, 0), Useless);
    EXPECT_EQ(ProbeHT(c, &score, 48, &move, &threat, 0), ExactScore);
}

TEST_F(HashTableTest, EqualDepthsReplaceTheFirstCandidate) {
    AgeHashTable();
    StoreHT(Key(51, 1), 0, -1, 1, 0, 32, 0, 0);
    StoreHT(Key(50, 2), 0, -1, 1, 0, 32, 0, 0); // 50 empty (depth 0) is shallower
    StoreHT(Key(50, 3), 0, -1, 1, 0, 32, 0, 0); // 50 and 51 both at 32
    EXPECT_EQ(TranspositionTable[50].signature, 3u);
    EXPECT_EQ(TranspositionTable[51].signature, 1u);
}

TEST_F(HashTableTest, EntriesOfEarlierSearchesStayUsable) {
    const hash_t key = Key(60, 9);
    StoreHT(key, 250, 0, 1000, 0x77, 64, 0, 0);
    // Ageing affects which entry gets replaced, not whether a probe may use it.
    AgeHashTable();
    AgeHashTable();
    int score = 0;
    move_t move = 0;
    bool threat = false;
    EXPECT_EQ(ProbeHT(key, &score, 64, &move, &threat, 0), ExactScore);
    EXPECT_EQ(score, 250);
    EXPECT_EQ(move, 0x77);
}

TEST_F(HashTableTest, GenerationWrapsAfter64Searches) {
    int start = HTGeneration;
    for (int i = 0; i < 63; i++) {
        AgeHashTable();
        EXPECT_NE(HTGeneration, start);
        EXPECT_LT(HTGeneration, 64);
    }
    AgeHashTable();
    EXPECT_EQ(HTGeneration, start);
    StoreHT(Key(3, 3), 0, -1, 1, 0, 0, 0, 0);
    EXPECT_EQ(TranspositionTable[3].flags & HTGenerationMask, start);
}

TEST_F(HashTableTest, PawnAndScoreCachesAlwaysReplaceAndClear) {
    PawnFacts facts{0x00ff00, 0xff0000000000, PawnsOnKingSide, 1, 2, 3, 4};
    StorePT(Key(5, 10), -120, &facts);
    StoreST(Key(5, 10), 480);

    PawnFacts got{};
    int score = 0;
    EXPECT_EQ(ProbePT(Key(5, 10), &score, &got), Useful);
    EXPECT_EQ(score, -120);
    EXPECT_EQ(got.white_passers, facts.white_passers);
    EXPECT_EQ(got.black_passers, facts.black_passers);
    EXPECT_EQ(got.flags, facts.flags);
    EXPECT_EQ(got.black_queen_side, 4);
    EXPECT_EQ(ProbeST(Key(5, 10), &score), Useful);
    EXPECT_EQ(score, 480);

    EXPECT_EQ(ProbePT(Key(5, 11), &score, &got), Useless);
    EXPECT_EQ(ProbeST(Key(5 + PT_Size, 10), &score), Useless);

    // Same index, another key: the newer entry wins.
    StoreST(Key(5, 12), 16);
    EXPECT_EQ(ProbeST(Key(5, 10), &score), Useless);
    EXPECT_EQ(ProbeST(Key(5, 12), &score), Useful);

    ClearEvalCaches();
    EXPECT_EQ(ProbePT(Key(5, 10), &score, &got), Useless);
    EXPECT_EQ(ProbeST(Key(5, 12), &score), Useless);
}

// The caches hold scores of the root set-up they were made under: a search from the same set-up
// finds them, one from another set-up (other root pawns, another weight) does not, and coming
// back finds them again. Only a clearing empties them.
TEST_F(HashTableTest, EvalCachesLastWhileTheRootSetUpDoes) {
    ScopedVerbosity quiet(0);
    Position *root =
        CreatePositionFromEPD("r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq -");
    Position *other = CreatePositionFromEPD("4k3/pp6/8/8/8/8/6PP/4K3 w - -");
    ASSERT_TRUE(root && other);
    const PawnFacts facts{};
    int score = 0;
    PawnFacts got{};
    InitScore(root);
    StoreST(Key(9, 77), 480);
    StorePT(Key(9, 77), -120, &facts);
    const int doubled = DoubledPawn;
    struct {
        const char *step;
        Position *root;
        int doubled_pawn;
        bool found;
    } steps[] = {
        {"the next search from the root", root, doubled, true},
        {"a search from other pawns", other, doubled, false},
        {"back at the root", root, doubled, true},
        {"another weight", root, doubled + 5, false},
        {"the weight back", root, doubled, true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        DoubledPawn = s.doubled_pawn;
        InitScore(s.root);
        EXPECT_EQ(ProbeST(Key(9, 77), &score) == Useful, s.found);
        EXPECT_EQ(ProbePT(Key(9, 77), &score, &got) == Useful, s.found);
    }
    DoubledPawn = doubled;
    ClearEvalCaches();
    EXPECT_EQ(ProbeST(Key(9, 77), &score), Useless);
    EXPECT_EQ(ProbePT(Key(9, 77), &score, &got), Useless);
    FreePosition(root);
    FreePosition(other);
}

// Clearing empties a table whether it is written over or handed back to the system.
TEST(HashTableClearing, EveryTableSizeIsEmptiedByClearing) {
    for (int64_t bytes : {int64_t(64) << 10, int64_t(4) << 20, int64_t(64) << 20}) {
        SCOPED_TRACE(bytes);
        ScopedHashSize tables(bytes);
        const PawnFacts facts{};
        int score = 0;
        move_t move = 0;
        bool threat = false;
        PawnFacts got{};
        const unsigned int last = HT_Size - 2;
        for (unsigned int index : {0u, HT_Size / 2, last})
            StoreHT(Key(index, 5), 100, -1000, 1000, 0, 8, 0, 0);
        StoreST(Key(ST_Size - 1, 5), 480);
        StorePT(Key(PT_Size - 1, 5), -120, &facts);
        EXPECT_EQ(ProbeHT(Key(last, 5), &score, 0, &move, &threat, 0), ExactScore);
        ClearHashTables();
        for (unsigned int index : {0u, HT_Size / 2, last})
            EXPECT_EQ(ProbeHT(Key(index, 5), &score, 0, &move, &threat, 0), Useless);
        EXPECT_EQ(ProbeST(Key(ST_Size - 1, 5), &score), Useless);
        EXPECT_EQ(ProbePT(Key(PT_Size - 1, 5), &score, &got), Useless);
    }
}

TEST_F(HashTableTest, StatisticsCountEntriesOfThisSearch) {
    // Empty entries carry generation 0: keep it apart from the one counted.
    do
        AgeHashTable();
    while (HTGeneration == 0);
    for (unsigned int i = 0; i < 512; i++)
        StoreHT(Key(2 * i, i + 1), 0, -1, 1, 0, 16, 0, 0);
    for (unsigned int i = 0; i < 2; i++)
        StoreHT(Key(2 * i, 1000 + i), 0, -1, 1, 0, 16, 0, 0);
    StoreHT(Key(0, 5000), 0, -1, 1, 0, 0, 0, 0); // both candidates deeper and fresh: fails
    ScopedVerbosity shown;
    testing::internal::CaptureStdout();
    ShowHashStatistics();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Hashtable 1:  entries = 2.05k, use = 514 (25 %)\n"
              "              store failed = 1 (0 %)\n");
}

// The entries whose generation is the current one, counted the long way.
unsigned int ScanCurrentGeneration() {
    unsigned int n = 0;
    for (unsigned int i = 0; i < HT_Size; i++)
        n += (TranspositionTable[i].flags & HTGenerationMask) == HTGeneration;
    return n;
}

std::string UseOf(const std::string &statistics) {
    // The first newline ends the line that holds the count. If "use = " is absent, substr throws
    // and the test fails.
    const size_t at = statistics.find("use = ");
    return statistics.substr(at, statistics.find('\n') - at);
}

// The statistics keep their count through stores, replacements, failed stores, ageing past the
// wrap of the generation (old entries of the same number count again) and clearing.
TEST_F(HashTableTest, StatisticsAgreeWithAScanOfTheTable) {
    ScopedVerbosity shown;
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int search = 0; search < 140; search++) {
        if (search == 100) ClearTranspositionTable();
        AgeHashTable();
        const int stores = 1 + int(next() % 3000);
        for (int i = 0; i < stores; i++) {
            const uint32_t r = next();
            StoreHT(Key(r % HT_Size, next() % 64 + 1), 0, -1, 1, 0, int(next() % 200), 0, 0);
        }
        testing::internal::CaptureStdout();
        ShowHashStatistics();
        const std::string shown = testing::internal::GetCapturedStdout();
        const unsigned int n = ScanCurrentGeneration();
        char count[16];
        EXPECT_EQ(UseOf(shown), std::string("use = ") + FormatCount(n, count, sizeof count) + " (" +
                                    std::to_string(Percentage(n, HT_Size)) + " %)")
            << "search " << search;
    }
}

} // namespace
