// Evaluation driver: piece values, material, game phase, root-time pawn tables, score cache and
// quantisation.
#pragma once

#include "board/types.h"
#include "eval/side.h"

struct Position;

enum GamePhase : int { Opening = 0, Middlegame = 1, Endgame = 2 };

inline constexpr const char *GamePhaseName[3] = {"Opening", "Middlegame", "Endgame"};

// Phase weights in sixteenths, indexed by a side's non-pawn material in whole pawns (0..31).
// A side's term is scaled by the table at the OPPOSING side's phase.
inline constexpr int ScaleUp[32] = {0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  2,
                                    4, 6, 8, 10, 12, 14, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr int ScaleDown[32] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                      16, 16, 16, 15, 14, 12, 10, 8,  6,  4,  2,
                                      1,  0,  0,  0,  0,  0,  0,  0,  0,  0};

constexpr int MaxPosInit = 2000;
constexpr int CrampingPawn = -160;
constexpr int PawnStorm = 10;
inline constexpr int PawnAdvanceOpening[8] = {-10, -10, 5, 10, 10, -20, -50, -50};
inline constexpr int PawnAdvanceMiddlegame[8] = {0, 0, 10, 15, 15, 10, 0, 0};
inline constexpr int PawnAdvanceEndgame[8] = {10, 10, 10, 10, 10, 10, 10, 10};

// Root-time state, rebuilt by InitScore at every search start.
extern GamePhase RootGamePhase;
extern int WPawnPos[64];
extern int BPawnPos[64];

// Running estimate of the largest positional part of a score (score minus material).
extern int MaxPos;

// Scaling of a value by a sixteenths weight, rounding toward minus infinity.
constexpr int Scale16(int x, int s) {
    return (x * s) >> 4;
}

// Phase of a side: its non-pawn material in whole pawns, at most 31.
int SidePhase(const Position *p, int color);

// Full evaluation from White's view, a multiple of 16.
int ScorePositionForWhite(const Position *p);

// The same from the side to move's view.
int ScorePosition(const Position *p);

int MaterialBalance(const Position *p);

// Root set-up: pawn tables, root game phase, cache clearing, MaxPos reset.
void InitScore(const Position *p);

// Score before quantisation, without cache traffic or MaxPos update (tests and tools).
int ScoreRawForWhite(const Position *p);

// The terms in the order the driver adds them.
enum EvalTerm : int {
    TermMaterial,
    TermPawns,
    TermKingSafety,
    TermPassedPawns,
    TermTrappedBishops,
    TermDevelopment,
    TermKingPlacement,
    TermKingBlocksRook,
    TermKnights,
    TermBishops,
    TermRooks,
    TermQueens,
    TermCount
};
inline constexpr const char *EvalTermName[TermCount] = {
    "Material",        "Pawns",       "King safety",    "Passed pawns",
    "Trapped bishops", "Development", "King placement", "King blocks rook",
    "Knights",         "Bishops",     "Rooks",          "Queens"};

// One evaluation taken apart: each term's shares, the phases, the scaling of the sum.
struct EvalTrace {
    SideScores term[TermCount];
    int wphase;
    int bphase;
    bool opposite_bishops; // the sum is scaled by 4/5
    int sum;               // the terms added up, before the scaling
    int raw;               // the score before quantisation
};

// ScoreRawForWhite with its terms recorded; the pawn cache is not used.
int TraceScoreForWhite(const Position *p, EvalTrace *trace);

// (s + 7) with the low four bits cleared.
constexpr int QuantiseScore(int s) {
    return (s + 7) & ~15;
}
