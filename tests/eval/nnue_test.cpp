// The evaluation network: its file checks, its score against the plain calculation, the kept
// accumulators against a fresh computation, and its colour symmetry inside the search's score.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/domove.h"
#include "board/heap.h"
#include "board/inline.h"
#include "board/movegen.h"
#include "eval/cache.h"
#include "eval/nnue.h"
#include "eval/score.h"
#include "eval_fixture.h"
#include "nnue_writer.h"
#include "test_support.h"

namespace {

using nnue_test::RandomNet;

// A random legal move, half the time one of the castlings, en-passant captures and promotions
// when there are any: the moves whose board changes a plain walk seldom makes.
move_t SpecialFirst(Position *p, std::mt19937 &rng) {
    heap_t heap = AllocateHeap();
    PushSection(heap);
    const int n = LegalMoves(p, heap);
    std::vector<move_t> all, special;
    for (int i = 0; i < n; i++) {
        const move_t m = heap->data[heap->current_section->start + i];
        all.push_back(m);
        if ((m & (CastleMoves | EnPassantMove)) || PromoType(m)) special.push_back(m);
    }
    PopSection(heap);
    FreeHeap(heap);
    if (all.empty()) return 0;
    const std::vector<move_t> &from = !special.empty() && rng() % 2 ? special : all;
    return from[rng() % from.size()];
}

std::string WriteFile(const std::string &name, const std::string &bytes) {
    const std::string path = ::testing::TempDir() + "velk_nnue_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A loaded random network for the test's life; the classical evaluation again afterwards.
class NetworkTest : public ::testing::Test {
  protected:
    void Use(const RandomNet &net, const char *name = "net.nnue") {
        std::string error;
        ASSERT_TRUE(LoadNetwork(WriteFile(name, net.Bytes()).c_str(), &error)) << error;
    }
    void TearDown() override { UnloadNetwork(); }
};

struct Damage {
    const char *what;
    std::string bytes;
    const char *reason;
};

// A damaged, foreign or unreadable file is refused with its reason, leaves no network loaded and
// the network off; the search's score is then the classical one.
TEST_F(NetworkTest, DamagedFilesAreRefusedAndTheClassicalEvaluationRuns) {
    const RandomNet net(32, 1, 1);
    const std::string good = net.Bytes();
    auto with = [&good](size_t at, char c) {
        std::string s = good;
        s[at] = c;
        return s;
    };
    auto header = [](int hidden, int buckets, int version) {
        RandomNet n(32, 1, 2);
        std::string s = n.Bytes();
        s[8] = char(version), s[16] = char(hidden), s[20] = char(buckets);
        return s;
    };
    RandomNet loud(32, 1, 3);
    loud.ft_weight[5 * 32 + 7] = 1100; // 32 of them overflow an int16 accumulator
    RandomNet loud_out(32, 1, 3);
    loud_out.out_bias[0] = 2147000000; // with 255 * 32767 * 64 more it passes 2^31
    const std::vector<Damage> cases = {
        {"empty", "", "too short"},
        {"foreign", "PK\003\004" + good.substr(4), "not a Velk network file"},
        {"version", header(32, 1, 2), "unknown version"},
        {"inputs", with(12, 1), "not 768 inputs"},
        {"hidden 8", header(8, 1, 1), "hidden size"},
        {"hidden 24", header(24, 1, 1), "hidden size"},
        {"no buckets", header(32, 0, 1), "output buckets"},
        {"truncated", good.substr(0, good.size() - 1), "size does not match"},
        {"cut in the weights", good.substr(0, 4000), "truncated"},
        {"one byte more", good + '\0', "size does not match"},
        {"a weight changed", with(1000, char(good[1000] ^ 1)), "checksum mismatch"},
        {"the checksum changed", with(good.size() - 3, char(good[good.size() - 3] ^ 64)),
         "checksum mismatch"},
        {"accumulator range", loud.Bytes(), "16-bit accumulators"},
        {"output range", loud_out.Bytes(), "32-bit sums"},
    };
    PositionPtr p = Load("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ -");
    ASSERT_NE(p, nullptr);
    const int classical = ClassicalRawForWhite(p.get());
    for (const Damage &d : cases) {
        Use(net);
        ASSERT_TRUE(SetNetworkOn(true));
        std::string error;
        const std::string path = WriteFile("damaged.nnue", d.bytes);
        EXPECT_FALSE(LoadNetwork(path.c_str(), &error)) << d.what;
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << d.what << ": " << error;
        EXPECT_NE(error.find(d.reason), std::string::npos) << d.what << ": " << error;
        EXPECT_FALSE(NetworkLoaded()) << d.what;
        EXPECT_FALSE(NetworkOn()) << d.what;
        EXPECT_FALSE(SetNetworkOn(true)) << d.what;
        EXPECT_EQ(ScoreRawForWhite(p.get()), classical) << d.what;
    }
    std::string error;
    EXPECT_FALSE(LoadNetwork("/nonexistent/velk.nnue", &error));
    EXPECT_EQ(error, "/nonexistent/velk.nnue: No such file or directory");
    EXPECT_FALSE(LoadNetwork("/", &error));
    EXPECT_EQ(error, "/: Is a directory");
}

// Every position of random games scores as the plain calculation says, through the kept
// accumulators and from scratch; with output buckets the bucket follows the men on the board.
TEST_F(NetworkTest, ScoreIsThePlainCalculation) {
    std::mt19937 rng(11);
    for (const auto &[hidden, buckets] : {std::pair{32, 1}, std::pair{64, 4}, std::pair{16, 8}}) {
        const RandomNet net(hidden, buckets, uint32_t(hidden * buckets));
        Use(net);
        EXPECT_EQ(NetworkHidden(), hidden);
        EXPECT_EQ(NetworkDescription(), net.description);
        int checked = 0, nonzero = 0;
        for (const std::string &start : EpdPositions("perft.epd")) {
            PositionPtr p = Load(start);
            ASSERT_NE(p, nullptr);
            for (int ply = 0; ply < 40; ply++) {
                const int expected = net.Score(p.get());
                ASSERT_EQ(NetworkScore(p.get()), expected) << Fen(p.get()) << " H " << hidden;
                ASSERT_EQ(NetworkScoreFromScratch(p.get()), expected) << Fen(p.get());
                checked++;
                nonzero += expected != 0;
                const move_t m = RandomLegalMove(p.get(), rng);
                if (!m) break;
                DoMove(p.get(), m);
            }
        }
        EXPECT_GT(checked, 1000);
        EXPECT_GT(nonzero, checked / 2); // the weights do reach the output
    }
}

// The accumulators kept for the search equal a fresh computation after random walks that make
// and take back moves (castling, Chess960's included, en passant and promotions among them) and
// null moves, with a second position object interleaved in the same thread.
TEST_F(NetworkTest, KeptAccumulatorsEqualAFreshComputation) {
    Use(RandomNet(48, 1, 5));
    const size_t h = size_t(NetworkHidden());
    std::vector<int16_t> kw(h), kb(h), fw(h), fb(h);
    auto check = [&](const Position *p, const char *after) {
        KeptAccumulators(p, kw.data(), kb.data());
        FreshAccumulators(p, fw.data(), fb.data());
        ASSERT_EQ(kw, fw) << after << " " << Fen(p);
        ASSERT_EQ(kb, fb) << after << " " << Fen(p);
    };
    std::mt19937 rng(3);
    int castles = 0, en_passant = 0, promotions = 0, undone = 0, nulls = 0;
    PositionPtr other = Load("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -");
    std::vector<std::pair<std::string, bool>> starts; // the set-up, Chess960's rules
    for (const std::string &start : EpdPositions("perft.epd"))
        starts.push_back({start, false});
    for (int n : {0, 227, 518, 731, 959}) {
        char rank[9];
        Chess960Rank(n, rank);
        std::string black = rank;
        for (char &c : black)
            c = char(c - 'A' + 'a');
        starts.push_back({black + "/pppppppp/8/8/8/8/PPPPPPPP/" + rank + " w KQkq -", true});
    }
    struct Restore {
        bool saved = Chess960;
        ~Restore() { Chess960 = saved; }
    } restore;
    int castles960 = 0;
    for (const auto &[start, rules960] : starts) {
        Chess960 = rules960;
        PositionPtr p = Load(start);
        ASSERT_NE(p, nullptr);
        std::vector<move_t> made;
        for (int step = 0; step < 200; step++) {
            const unsigned roll = rng() % 10;
            if (roll < 3 && !made.empty()) {
                const move_t m = made.back();
                made.pop_back();
                if (m == NullMove)
                    UndoNull(p.get());
                else
                    UndoMove(p.get(), m);
                undone++;
                ASSERT_NO_FATAL_FAILURE(check(p.get(), "undo"));
                continue;
            }
            if (roll == 3 && !InCheck(p.get(), p->turn)) {
                DoNull(p.get());
                made.push_back(NullMove);
                nulls++;
            } else {
                const move_t m = SpecialFirst(p.get(), rng);
                if (!m) continue;
                castles += (m & CastleMoves) != 0;
                castles960 += rules960 && (m & CastleMoves);
                en_passant += (m & EnPassantMove) != 0;
                promotions += PromoType(m) != 0;
                DoMove(p.get(), m);
                made.push_back(m);
            }
            // Skipping positions leaves gaps the next one bridges from further back.
            if (rng() % 4) {
                ASSERT_NO_FATAL_FAILURE(check(p.get(), "move"));
            }
            if (rng() % 16 == 0) {
                ASSERT_NO_FATAL_FAILURE(check(other.get(), "other"));
            }
        }
    }
    EXPECT_GT(castles, 10);
    EXPECT_GT(castles960, 3);
    EXPECT_GT(en_passant, 5);
    EXPECT_GT(promotions, 10);
    EXPECT_GT(undone, 100);
    EXPECT_GT(nulls, 50);
}

// With the network on, a position and its colour mirror score exactly opposite for White and the
// same for the side to move, before and after quantisation, as set up and as reached by moves.
TEST_F(NetworkTest, NetworkIsExactlyColourSymmetric) {
    Use(RandomNet(32, 4, 9));
    ASSERT_TRUE(SetNetworkOn(true));
    std::vector<std::string> fens;
    for (const std::string &line : DataLines(TestData("mirror_pairs.epd")))
        if (line[0] != '#') fens.push_back(line.substr(0, line.find(" | ")));
    // The side ahead without pawns, where the score is scaled down.
    for (const char *fen : {"8/8/4k3/8/8/2b5/4K3/R7 w - -", "6k1/5r2/8/8/3N4/8/1R6/6K1 b - -",
                            "8/8/3k4/8/8/8/1B6/2K5 b - -", "8/5k2/8/3n4/8/8/2R1K3/8 w - -"})
        fens.push_back(fen);
    std::mt19937 rng(5);
    for (const std::string &start : EpdPositions("lct2.epd")) {
        PositionPtr p = Load(start);
        for (int ply = 0; p && ply < 30; ply++) {
            const move_t m = RandomLegalMove(p.get(), rng);
            if (!m) break;
            DoMove(p.get(), m);
            fens.push_back(Fen(p.get()));
        }
    }
    ASSERT_GT(fens.size(), 300u);
    int drawish = 0;
    for (const std::string &fen : fens) {
        PositionPtr a = Load(fen), b = Load(MirrorFen(Load(fen).get()));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr) << fen;
        EXPECT_EQ(NetworkScore(a.get()), NetworkScore(b.get())) << fen;
        EXPECT_EQ(ScoreRawForWhite(a.get()), -ScoreRawForWhite(b.get())) << fen;
        EXPECT_EQ(ScorePositionForWhite(a.get()), -ScorePositionForWhite(b.get())) << fen;
        EXPECT_EQ(ScorePosition(a.get()), ScorePosition(b.get())) << fen;
        drawish += !a->mask[White][Pawn] || !a->mask[Black][Pawn];
    }
    EXPECT_GE(drawish, 4); // the no-pawns scaling is among the cases
}

// The score cache never hands one evaluation's score to the other, neither when the network is
// switched on or off nor when another network is loaded.
TEST_F(NetworkTest, ScoreCacheFollowsTheEvaluation) {
    ScopedVerbosity quiet(0); // no root phase line
    PositionPtr p = Load("2kr3r/ppp2ppp/8/3n4/8/5Q2/PPP2PPP/R4RK1 w - -");
    ASSERT_NE(p, nullptr);
    InitScore(p.get());
    const int classical = ScorePositionForWhite(p.get()); // now in the cache
    Use(RandomNet(32, 1, 21), "first.nnue");
    ASSERT_TRUE(SetNetworkOn(true));
    const int first = ScorePositionForWhite(p.get());
    EXPECT_EQ(first, QuantiseScore(NetworkRawForWhite(p.get())));
    Use(RandomNet(32, 1, 22), "second.nnue");
    ASSERT_TRUE(SetNetworkOn(true));
    const int second = ScorePositionForWhite(p.get());
    EXPECT_EQ(second, QuantiseScore(NetworkRawForWhite(p.get())));
    EXPECT_NE(first, second);
    SetNetworkOn(false);
    EXPECT_EQ(ScorePositionForWhite(p.get()), classical);
    EXPECT_NE(classical, second);
}

} // namespace
