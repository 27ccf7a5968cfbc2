// Evaluation driver: piece values, material, game phase, root-time pawn tables, score cache and
// quantisation.
#pragma once

#include "eval/weights.h"

#include "board/types.h"
#include "eval/side.h"

struct Position;

enum GamePhase : int { Opening = 0, Middlegame = 1, Endgame = 2 };

inline constexpr const char *GamePhaseName[3] = {"Opening", "Middlegame", "Endgame"};

constexpr int MaxPosInit = 2000;

// Root-time state, rebuilt by InitScore at every search start. One per thread, so that a tool may
// evaluate positions from different roots on several threads.
extern thread_local constinit GamePhase RootGamePhase;
extern thread_local constinit int WPawnPos[64];
extern thread_local constinit int BPawnPos[64];

// Running estimate of the largest positional part of a score (score minus material).
extern thread_local constinit int MaxPos;

// Phase of a side: its non-pawn material in whole pawns, at most 31.
int SidePhase(const Position *p, int color);

// Full evaluation from White's view, a multiple of 16.
int ScorePositionForWhite(const Position *p);

// The same from the side to move's view.
int ScorePosition(const Position *p);

int MaterialBalance(const Position *p);

// Root set-up: pawn tables, root game phase, cache clearing, MaxPos reset.
void InitScore(const Position *p);

// The part of the root set-up the evaluation reads: pawn tables and root game phase.
void SetRootTables(const Position *p);

// Score before quantisation, without cache traffic or MaxPos update (tests and tools): the
// network's when it is on (nnue.h), else the classical one.
int ScoreRawForWhite(const Position *p);

// Each evaluation on its own, whichever is on. The network's score (it must be loaded) is turned
// into millipawns, bounded well inside the mate scores, and scaled like the classical one when
// the side ahead has no pawns.
int ClassicalRawForWhite(const Position *p);
int NetworkRawForWhite(const Position *p);
constexpr int NetworkScoreLimit = 50000;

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
    TermThreats,
    TermKingAttack,
    TermCount
};
inline constexpr const char *EvalTermName[TermCount] = {
    "Material",    "Pawns",          "King safety",      "Passed pawns", "Trapped bishops",
    "Development", "King placement", "King blocks rook", "Knights",      "Bishops",
    "Rooks",       "Queens",         "Threats",          "King attack"};

// One evaluation taken apart: each term's shares, the phases, the scaling of the sum.
struct EvalTrace {
    SideScores term[TermCount];
    int wphase;
    int bphase;
    bool opposite_bishops; // the sum is scaled by 4/5
    bool drawish;          // then by NoPawnsScale / 16: the side ahead has no pawns
    int sum;               // the terms added up, before the scaling
    int raw;               // the score before quantisation
};

// ScoreRawForWhite with its terms recorded; the pawn cache is not used.
int TraceScoreForWhite(const Position *p, EvalTrace *trace);

// The nearest multiple of 16 (a remainder of 8 rounds toward zero), the same rule on both sides
// of zero so that a position and its colour mirror score exactly opposite.
constexpr int QuantiseScore(int s) {
    return s >= 0 ? (s + 7) & ~15 : -((-s + 7) & ~15);
}
