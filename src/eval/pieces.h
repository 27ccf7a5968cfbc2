// Knights, bishops, rooks and queens: placement tables, mobility, king proximity and patterns,
// plus the trapped-bishop and king-blocks-rook penalties.
#pragma once

#include "eval/weights.h"

#include "eval/side.h"

struct Position;
struct PawnFacts;

// Each term by side. The phases are those of the evaluation driver.
SideScores TrappedBishopSides(const Position *p);
SideScores KingBlocksRookSides(const Position *p);
SideScores KnightSides(const Position *p, int wphase, int bphase, const PawnFacts &pf);
SideScores BishopSides(const Position *p, int wphase, int bphase);
SideScores RookSides(const Position *p, int wphase, int bphase);
SideScores QueenSides(const Position *p, int wphase, int bphase);

// The same terms from White's view.
inline int ScoreTrappedBishops(const Position *p) {
    return TrappedBishopSides(p).ForWhite();
}
inline int ScoreKingBlocksRook(const Position *p) {
    return KingBlocksRookSides(p).ForWhite();
}
inline int ScoreKnights(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    return KnightSides(p, wphase, bphase, pf).ForWhite();
}
inline int ScoreBishops(const Position *p, int wphase, int bphase) {
    return BishopSides(p, wphase, bphase).ForWhite();
}
inline int ScoreRooks(const Position *p, int wphase, int bphase) {
    return RookSides(p, wphase, bphase).ForWhite();
}
inline int ScoreQueens(const Position *p, int wphase, int bphase) {
    return QueenSides(p, wphase, bphase).ForWhite();
}
