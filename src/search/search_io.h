// Iterative deepening, the root move loop, the principal variation and the thinking output.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/result.h"
#include "search/search_data.h"

struct Position;

// What the driver asks of the next search (copied into its SearchLimits when it starts).
extern int MaxSearchDepth;   // iterations run while their depth is below this
extern int SearchDepthLimit; // a search for a move or pondering ends after this iteration (0: none)
// When SearchMovesCount > 0, the root searches only these moves (UCI "go searchmoves").
extern move_t SearchMoves[MaxSearchMoves];
extern int SearchMovesCount;
// The search was asked for a depth, a time or a node count of its own (UCI "go depth", "go
// movetime"): a position with a single legal move is searched like any other. Otherwise a game
// search plays such a move at once, after a short search for the score line an interface shows.
extern bool SearchSingleMove;
// Principal variations the next search finds and shows, best first (1 to MaxMultiPV).
extern int MultiPV;
constexpr int MaxMultiPV = 64;

// Where the engine's own thinking began: the start of the search, or a ponder hit (set by the
// driver then).
extern unsigned int WallTimeStart;
// What the latest search for a move left besides its result, set when it ends: the seconds into
// it of its last new best move at the root, and its best move's score (side to move's view).
extern unsigned int LastFailHighTime;
extern int RootScore;

extern bool PostMode; // thinking lines in the interface's format (set by "post", "nopost")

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
    SearchStats stats;
};
// Searches p to `depth` without clock-driven stops or input polling, on the tables as they are
// (the caller empties them when the count must be reproducible), over the root moves SearchMoves
// restricts it to.
FixedDepthOutcome SearchFixedDepth(Position *p, int depth);
void InitSearch(SearchData *sd);

// The principal variation from `move` on read back from the transposition table into root's line
// and moves; returns the reply it predicts (0: none found).
move_t AnalyzeHT(Position *p, move_t move, RootResult *root);

// "12. e4" with White to move, "12... e5" with Black to move (the position's move number).
char *NumberedSAN(Position *p, move_t move, char *buffer, int len);

// Sorts root moves 1..cnt-1 by node count, largest first; entry 0 stays.
void ResortMovesList(int cnt, move_t *mvs, int *nodes);

// A pondering search became the engine's own at `now`: the limits move to count from there.
void PonderHitLimits(SearchLimits *limits, unsigned int now);

void SearchHeader();
// Scores are the root side to move's (side): the console shows White's view, post lines the
// engine's. A fail-high or fail-low line ("+++" / "---" for the move) is the console's only: the
// interface's thinking output has no mark for a bound, so it gets the exact lines alone.
// `mode` is the search's (puzzling shows the engine's view, pondering the interface's board).
void SearchOutput(int depth, unsigned int time, int score, int side, const char *line,
                  uint32_t nodes, int mode);
void SearchOutputFailHighLow(int depth, unsigned int time, bool isfailhigh, int score,
                             const char *move, uint32_t nodes);
void PrintPV(const char *pv);
