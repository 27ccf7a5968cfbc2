#include "board/mates.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/domove.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/position.h"
#include "test_support.h"

namespace {

struct PositionDeleter {
    void operator()(Position *p) const { FreePosition(p); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;

struct ThreatCase {
    const char *name;
    const char *epd;
    bool white;
    bool black;
};

class MateThreatOf : public ::testing::TestWithParam<ThreatCase> {};

TEST_P(MateThreatOf, BothSides) {
    const ThreatCase &c = GetParam();
    PositionPtr p(CreatePositionFromEPD(c.epd));
    ASSERT_NE(p, nullptr) << c.epd;
    EXPECT_EQ(MateThreat(p.get(), White), c.white);
    EXPECT_EQ(MateThreat(p.get(), Black), c.black);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MateThreatOf,
    ::testing::Values(
        ThreatCase{"InitialPosition", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false,
                   false},
        ThreatCase{"BackRank", "6k1/5ppp/8/8/8/8/8/R6K w - -", true, false},
        ThreatCase{"BackRankLineBlocked", "3r2k1/5ppp/8/8/8/8/8/R6K w - -", false, false},
        ThreatCase{"BackRankCheckerCapturable", "6k1/5ppp/1n6/8/8/8/8/R6K w - -", false, false},
        // Interposing is counted, not verified: one defender per square is not enough.
        ThreatCase{"BackRankSingleGuardedBlocks", "6k1/5ppp/3n4/8/8/8/8/R6K w - -", true, false},
        ThreatCase{"BackRankDoubleGuardedBlock", "6k1/4bppp/8/8/8/8/8/R6K w - -", false, false},
        ThreatCase{"ProtectedContactCheck", "6k1/5p1p/8/8/3B4/6Q1/8/7K b - -", true, false},
        ThreatCase{"UnprotectedContactCheck", "6k1/5p1p/8/8/8/6Q1/8/7K b - -", false, false},
        ThreatCase{"ContactCheckProtectedThroughVacatedSquare", "6k1/5p1p/8/8/8/6Q1/8/6RK b - -",
                   true, false},
        // A black rook behind the queen would take on g7 once the queen has left g3 (c7 closes
        // the diagonal to b8, the other mate).
        ThreatCase{"ContactCheckRecapturedThroughVacatedSquare",
                   "6k1/2p2p1p/8/8/3B4/6Q1/K7/6r1 b - -", false, false},
        ThreatCase{"ProtectedContactCheckOnly", "6k1/2p2p1p/8/8/3B4/6Q1/K7/8 b - -", true, false},
        // h7 lies on the rank of the checker on f7, so it counts as covered although the g7 pawn
        // closes that rank: Qf7+ Kh7 is not seen.
        ThreatCase{"FlightOnCheckerLineCoveredThroughBlocker", "6kr/6p1/8/7B/8/5Q2/8/K7 w - -",
                   true, false},
        // Without the bishop's protection the king simply takes on f7.
        ThreatCase{"FlightOnCheckerLineCheckerUnprotected", "6kr/6p1/8/8/8/5Q2/8/K7 w - -", false,
                   false},
        // The same back rank for Black, colours reversed.
        ThreatCase{"BlackBackRank", "r6k/8/8/8/8/8/5PPP/6K1 w - -", false, true},
        // Knights, pawns and kings are not considered: a smothered mate is never seen.
        ThreatCase{"SmotheredMateNotSeen", "6rk/6pp/8/6N1/8/8/8/7K w - -", false, false}),
    [](const ::testing::TestParamInfo<ThreatCase> &info) { return std::string(info.param.name); });

// EPD text of p mirrored top to bottom with the colours exchanged; no castling or en passant.
std::string MirroredEPD(const Position *p) {
    std::string out;
    for (int rank = 7; rank >= 0; rank--) {
        int gap = 0;
        for (int file = 0; file < 8; file++) {
            const int cell = p->piece[(7 - rank) * 8 + file];
            if (cell == 0) {
                gap++;
                continue;
            }
            if (gap) out += char('0' + gap);
            gap = 0;
            // The mirror's White is the original's Black: lower case becomes upper case.
            out += cell < 0 ? PieceName[-cell] : char(std::tolower(PieceName[cell]));
        }
        if (gap) out += char('0' + gap);
        if (rank) out += '/';
    }
    return out + (p->turn == White ? " b - -" : " w - -");
}

// Every rule is the same for both colours: a threat of White is one of Black in the mirror image.
TEST(MateThreatSymmetry, MirroredPositionsGiveTheOtherColoursAnswer) {
    const int verbosity = Verbosity;
    Verbosity = 0; // the set-up announces the solutions it reads
    std::mt19937 rng(2024);
    heap_t heap = AllocateHeap();
    int positions = 0, threats = 0;
    for (const char *suite : {"wac.epd", "lct2.epd"}) {
        for (const std::string &line : DataLines(TestData(suite))) {
            std::istringstream fields(line);
            std::string placement, turn;
            if (!(fields >> placement >> turn)) continue;
            PositionPtr p(CreatePositionFromEPD((placement + " " + turn + " - -").c_str()));
            ASSERT_NE(p, nullptr) << line;
            // The suite position and a few plies of random play from it.
            for (int ply = 0; ply < 12; ply++) {
                const std::string mirror = MirroredEPD(p.get());
                PositionPtr q(CreatePositionFromEPD(mirror.c_str()));
                ASSERT_NE(q, nullptr) << mirror;
                const bool white = MateThreat(p.get(), White), black = MateThreat(p.get(), Black);
                EXPECT_EQ(MateThreat(q.get(), Black), white) << mirror;
                EXPECT_EQ(MateThreat(q.get(), White), black) << mirror;
                positions++;
                threats += white + black;

                PushSection(heap);
                const int moves = LegalMoves(p.get(), heap);
                const move_t move =
                    moves ? heap->data[heap->current_section->start + rng() % moves] : 0;
                PopSection(heap);
                if (!move) break;
                DoMove(p.get(), move);
            }
        }
    }
    FreeHeap(heap);
    Verbosity = verbosity;
    EXPECT_GT(positions, 3000);
    EXPECT_GT(threats, 100);
}

} // namespace
