// Iterative deepening, the root move loop, the principal variation and the thinking output.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/result.h"

struct Position;
struct SearchData;

constexpr int PVWindow = 250;        // half width of the aspiration window
constexpr int ResearchWindow = 1500; // first re-search window after a root fail high or low

extern int MaxSearchDepth;
extern unsigned int SoftLimit, SoftLimit2, HardLimit;
extern unsigned int StartTime, CurTime, WallTimeStart;
extern unsigned int ClockStart; // where the soft limit counts from: the start, or a ponder hit
extern bool NeedTime;
extern unsigned int FHTime;
extern int DoneAtRoot;
extern int PrintOK;
extern int RootScore; // score of the last search's best move, side to move's view
extern bool PostMode; // thinking lines in the interface's format (set by "post", "nopost")

constexpr int BestLineSize = 2048;
extern char BestLine[BestLineSize];

// The principal variation as moves from the searched position (BestLine's moves).
constexpr int MaxPVMoves = 128;
extern move_t PVMoves[MaxPVMoves];
extern int PVLength;

// When SearchMovesCount > 0, the root searches only these moves (UCI "go searchmoves").
constexpr int MaxSearchMoves = 256;
extern move_t SearchMoves[MaxSearchMoves];
extern int SearchMovesCount;

// Iterations end after this depth when the engine searches for a move or ponders (0: no limit).
extern int SearchDepthLimit;

// The search was asked for a depth, a time or a node count of its own (UCI "go depth", "go
// movetime"): a position with a single legal move is searched like any other. Otherwise a game
// search plays such a move at once, after a short search for the score line an interface shows.
extern bool SearchSingleMove;

// Numbered SAN of the predicted move while the engine ponders on it ("" otherwise): posted lines
// then start from the interface's board.
extern char PonderPrefix[32];

// Searches p under the current SearchMode (the caller passes a copy of the game position).
SearchResult Iterate(Position *p);
void IterateInt(SearchData *sd);

struct FixedDepthOutcome {
    move_t best;
    int score; // side to move's view
    uint64_t nodes;
};
// Searches p to `depth` without clock-driven stops or input polling, on the tables as they are
// (the caller empties them when the count must be reproducible).
FixedDepthOutcome SearchFixedDepth(Position *p, int depth);
void InitSearch(SearchData *sd);

// The principal variation read back from the transposition table.
void AnalyzeHT(Position *p, move_t move);
void AnaLoop(Position *p, int depth);

// "12. e4" with White to move, "12... e5" with Black to move (the position's move number).
char *NumberedSAN(Position *p, move_t move, char *buffer, int len);

// Sorts root moves 1..cnt-1 by node count, largest first; entry 0 stays.
void ResortMovesList(int cnt, move_t *mvs, int *nodes);

// A pondering search became the engine's own at `now`: the limits move to count from there.
void PonderHitLimits(unsigned int now);

void SearchHeader();
// Scores are the root side to move's (side): the console shows White's view, post lines the
// engine's. A fail-high or fail-low line ("+++" / "---" for the move) is the console's only: the
// interface's thinking output has no mark for a bound, so it gets the exact lines alone.
void SearchOutput(int depth, unsigned int time, int score, int side, const char *line,
                  uint32_t nodes);
void SearchOutputFailHighLow(int depth, unsigned int time, bool isfailhigh, int score,
                             const char *move, uint32_t nodes);
void PrintPV(const char *pv);
