// Position set-up and colour mirroring shared by the evaluation tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/print.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "eval/score.h"
#include "test_support.h"

struct PositionDeleter {
    void operator()(Position *p) const { FreePosition(p); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;

inline PositionPtr Load(const std::string &epd) {
    return PositionPtr(CreatePositionFromEPD(epd.c_str()));
}

// FEN of the position, or with mirror of its twin: board flipped vertically, colours swapped.
inline std::string Fen(const Position *p, bool mirror = false) {
    const int flip = mirror ? 56 : 0;
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int cell = p->piece[((rank << 3) | file) ^ flip];
            if (cell == 0) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            const bool white = (cell > 0) != mirror;
            char letter = " PNBRQK"[cell < 0 ? -cell : cell];
            fen += white ? letter : char(letter - 'A' + 'a');
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += (p->turn == White) != mirror ? " w " : " b ";
    const int castle = mirror ? ((p->castle & 3) << 2) | ((p->castle >> 2) & 3) : p->castle;
    std::string rights;
    if (castle & 1) rights += 'K';
    if (castle & 2) rights += 'Q';
    if (castle & 4) rights += 'k';
    if (castle & 8) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    if (p->en_passant) {
        const int sq = p->en_passant ^ flip;
        fen += char('a' + (sq & 7));
        fen += char('1' + (sq >> 3));
    } else {
        fen += '-';
    }
    return fen;
}

inline std::string MirrorFen(const Position *p) {
    return Fen(p, true);
}

// Quiet set-up for tests that call InitScore: the root phase line is not wanted on the console.
// The expected numbers of these tests were worked out from the hand-set weights, which they load.
class EvalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_verbosity_ = Verbosity;
        Verbosity = 0;
        weights_ = std::make_unique<ScopedWeights>();
    }
    void TearDown() override {
        weights_.reset();
        Verbosity = saved_verbosity_;
    }
    // Back to the compiled weights, for tests that hold for any weights.
    void UseCompiledWeights() { weights_.reset(); }

    // Sets up the text as a search root would: pawn tables, caches, root phase.
    PositionPtr Root(const std::string &epd) {
        PositionPtr p = Load(epd);
        EXPECT_NE(p, nullptr) << epd;
        if (p) InitScore(p.get());
        return p;
    }

    // Pawn facts and phases as the driver computes them.
    static PawnFacts Facts(const Position *p) {
        PawnFacts pf;
        ScorePawns(p, &pf);
        return pf;
    }

  private:
    int saved_verbosity_ = 0;
    std::unique_ptr<ScopedWeights> weights_;
};

// The same with the compiled weights: for properties that hold whatever the weights are.
class CompiledWeightsTest : public EvalTest {
  protected:
    void SetUp() override {
        EvalTest::SetUp();
        UseCompiledWeights();
    }
};
