// Knights, bishops, rooks and queens: placement tables, mobility, king proximity and patterns,
// plus the trapped-bishop and king-blocks-rook penalties.
#pragma once

#include "eval/side.h"

struct Position;
struct PawnFacts;

// Tables for White, a1 first; Black reads the square sq ^ 56.
// clang-format off
inline constexpr int KnightPos[64] = {
    -160, -160, -160, -160, -160, -160, -160, -160,
    -160,  -30,   60,   60,   60,   60,  -30, -160,
    -160,   60,  130,  130,  130,  130,   60, -160,
    -160,  130,  190,  190,  190,  190,  130, -160,
    -130,  130,  190,  250,  250,  190,  130, -130,
    -130,  190,  250,  250,  250,  250,  190, -130,
    -130,   90,  160,  160,  160,  160,   90, -130,
    -130, -130, -130, -130, -130, -130, -130, -130,
};
inline constexpr int KnightOutpost[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,  40,  40,   0,   0,   0,
      0,   0,  80, 100, 100,  80,   0,   0,
      0,   0,  80, 120, 120,  80,   0,   0,
      0,   0,  40,  80,  80,  40,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};
inline constexpr int BishopPos[64] = {
     60,  60,  60,  60,  60,  60,  60,  60,
     60, 250,  60,  60,  60,  60, 250,  60,
     60, 160, 160, 160, 160, 160, 160,  60,
    160, 250, 280, 340, 340, 280, 250, 160,
    160, 250, 280, 340, 340, 280, 250, 160,
    160, 250, 280, 280, 280, 280, 250, 160,
    160, 250, 250, 250, 250, 250, 250, 160,
    160, 160, 160, 160, 160, 160, 160, 160,
};
inline constexpr int RookPos[64] = {
      0,  90, 130, 220, 220, 130,  90,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
    130, 130, 130, 130, 130, 130, 130, 130,
    200, 200, 200, 200, 200, 200, 200, 200,
    200, 200, 200, 200, 200, 200, 200, 200,
};
inline constexpr int QueenPos[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
      0,  30,  30,  30,  30,  30,  30,   0,
      0,  30,  60,  60,  60,  60,  30,   0,
      0,  30,  60,  90,  90,  60,  30,   0,
      0,  30,  60,  90,  90,  60,  30,   0,
      0,  30,  60,  60,  60,  60,  30,   0,
      0,  30,  30,  60,  60,  30,  30,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};
// clang-format on

constexpr int KnightKingProximity = 7;
constexpr int KnightBlocksCPawn = -100;
inline constexpr int BishopPair[9] = {200, 200, 200, 200, 200, 200, 200, 150, 100};
constexpr int BishopMobility = 25;
constexpr int BishopKingProximity = 7;
constexpr int BishopTrapped = -1500;
constexpr int RookMobility = 10;
constexpr int RookOnOpenFile = 100;
constexpr int RookOnSemiOpenFile = 25;
constexpr int RookKingProximity = 5;
constexpr int RookConnected = 60;
constexpr int RookOn7thRank = 300;
constexpr int QueenKingProximity = 8;
constexpr int KingBlocksRook = -300;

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
