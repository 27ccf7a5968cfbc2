// The evaluation knows no colour: a position and its colour-mirrored twin score exactly opposite.
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/domove.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "eval/pawns.h"
#include "eval/score.h"
#include "eval_fixture.h"
#include "test_support.h"

namespace {

BitBoard MirrorSet(BitBoard x) {
    return __builtin_bswap64(x);
}

struct Game {
    std::vector<std::string> fens; // the start, then the position after each move
};

// A random game from the start position of at most plies moves (fewer when it ends).
Game RandomGame(const std::string &start, int plies, std::mt19937 &rng) {
    Game game;
    PositionPtr p = Load(start);
    if (!p) return game;
    game.fens.push_back(start);
    heap_t heap = AllocateHeap();
    for (int i = 0; i < plies; i++) {
        PushSection(heap);
        const int n = LegalMoves(p.get(), heap);
        if (n == 0) {
            PopSection(heap);
            break;
        }
        const move_t move = heap->data[heap->current_section->start + rng() % n];
        PopSection(heap);
        DoMove(p.get(), move);
        game.fens.push_back(Fen(p.get()));
    }
    FreeHeap(heap);
    return game;
}

struct Evaluation {
    int raw;
    int quantised;
    PawnFacts facts;
};

// Evaluates every position of a game as a search from its first position would.
std::vector<Evaluation> EvaluateGame(const std::vector<std::string> &fens) {
    std::vector<Evaluation> result;
    PositionPtr root = Load(fens.front());
    InitScore(root.get());
    for (const std::string &fen : fens) {
        PositionPtr p = Load(fen);
        Evaluation e;
        e.raw = ScoreRawForWhite(p.get());
        e.quantised = ScorePositionForWhite(p.get());
        ScorePawnsHashed(p.get(), &e.facts);
        result.push_back(e);
    }
    return result;
}

TEST_F(CompiledWeightsTest, ColourMirrorScoresOpposite) {
    std::vector<std::string> starts;
    for (const char *file : {"perft.epd", "wac.epd", "lct2.epd"})
        for (const std::string &fen : EpdPositions(file))
            starts.push_back(fen);
    ASSERT_GT(starts.size(), 300u);

    std::mt19937 rng(20240611);
    size_t checked = 0;
    for (const std::string &start : starts) {
        const Game game = RandomGame(start, 80, rng);
        ASSERT_FALSE(game.fens.empty()) << start;
        std::vector<std::string> mirrored;
        for (const std::string &fen : game.fens)
            mirrored.push_back(MirrorFen(Load(fen).get()));

        const std::vector<Evaluation> a = EvaluateGame(game.fens);
        const std::vector<Evaluation> b = EvaluateGame(mirrored);
        for (size_t i = 0; i < a.size(); i++) {
            const std::string &fen = game.fens[i];
            ASSERT_EQ(a[i].raw, -b[i].raw) << fen << " | " << mirrored[i];
            EXPECT_EQ(a[i].quantised % 16, 0) << fen;
            EXPECT_EQ(a[i].quantised, -b[i].quantised) << fen;
            EXPECT_EQ(a[i].quantised, QuantiseScore(a[i].raw)) << fen;
            EXPECT_EQ(a[i].facts.white_passers, MirrorSet(b[i].facts.black_passers)) << fen;
            EXPECT_EQ(a[i].facts.white_king_side, b[i].facts.black_king_side) << fen;
            EXPECT_EQ(a[i].facts.white_queen_side, b[i].facts.black_queen_side) << fen;
            checked++;
        }
    }
    EXPECT_GT(checked, 20000u);
}

struct MirrorPair {
    std::string position, mirror;
};

// The shipped pairs: each position with its colour mirror written by a separate script.
std::vector<MirrorPair> ShippedPairs() {
    std::vector<MirrorPair> pairs;
    for (const std::string &line : DataLines(TestData("mirror_pairs.epd"))) {
        const size_t bar = line.find(" | ");
        if (line[0] != '#' && bar != std::string::npos)
            pairs.push_back({line.substr(0, bar), line.substr(bar + 3)});
    }
    return pairs;
}

// Searched from itself as the root, each position and its shipped mirror score exactly opposite,
// term by term with the sides swapped, before and after quantisation and from the side to move.
TEST_F(CompiledWeightsTest, ShippedMirrorPairsScoreExactlyOpposite) {
    const std::vector<MirrorPair> pairs = ShippedPairs();
    ASSERT_GT(pairs.size(), 40u);
    for (const MirrorPair &pair : pairs) {
        PositionPtr a = Root(pair.position);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(MirrorFen(a.get()), pair.mirror) << "the shipped mirror is not the mirror";
        EvalTrace ta, tb;
        const int raw = TraceScoreForWhite(a.get(), &ta);
        const int score = ScorePositionForWhite(a.get()), to_move = ScorePosition(a.get());
        PositionPtr b = Root(pair.mirror);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(TraceScoreForWhite(b.get(), &tb), -raw) << pair.position;
        EXPECT_EQ(ScorePositionForWhite(b.get()), -score) << pair.position;
        EXPECT_EQ(ScorePosition(b.get()), to_move) << pair.position;
        for (int t = 0; t < TermCount; t++) {
            EXPECT_EQ(ta.term[t].white, tb.term[t].black)
                << pair.position << " " << EvalTermName[t];
            EXPECT_EQ(ta.term[t].black, tb.term[t].white)
                << pair.position << " " << EvalTermName[t];
        }
        EXPECT_EQ(ta.wphase, tb.bphase);
        EXPECT_EQ(ta.opposite_bishops, tb.opposite_bishops);
    }
}

// The evaluation reads the attack tables and keys that moves keep up to date: a position reached
// by moves scores as the same position set up from its text.
TEST_F(CompiledWeightsTest, PositionsReachedByMovesScoreAsSetUp) {
    std::mt19937 rng(7);
    heap_t heap = AllocateHeap();
    size_t checked = 0;
    for (const char *file : {"perft.epd", "lct2.epd"}) {
        for (const std::string &start : EpdPositions(file)) {
            PositionPtr p = Load(start);
            ASSERT_NE(p, nullptr) << start;
            InitScore(p.get());
            for (int ply = 0; ply < 60; ply++) {
                PushSection(heap);
                const int n = LegalMoves(p.get(), heap);
                const move_t move = n ? heap->data[heap->current_section->start + rng() % n] : 0;
                PopSection(heap);
                if (!move) break;
                DoMove(p.get(), move);
                PositionPtr fresh = Load(Fen(p.get()));
                ASSERT_NE(fresh, nullptr) << Fen(p.get());
                ASSERT_EQ(ScoreRawForWhite(p.get()), ScoreRawForWhite(fresh.get())) << Fen(p.get());
                ASSERT_EQ(ScorePositionForWhite(p.get()), ScorePositionForWhite(fresh.get()))
                    << Fen(p.get());
                checked++;
            }
        }
    }
    FreeHeap(heap);
    EXPECT_GT(checked, 3000u);
}

} // namespace
