// Principal variation search (negascout) with fractional depth, quiescence search, and the polling
// of clock and input while a search runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/scores.h"
#include "board/types.h"
#include "search/params.h"
#include "search/search_data.h"

struct Position;

enum NodeType : int { PVNode = 0, AllNode = 1, CutNode = 2, CutNodeNoNull = 3 };

// The controls the driver and the searchers share. The stop flag: set by the search's own limits
// or by input, it ends every searcher (on every thread) at once.
extern std::atomic<int> AbortSearch;
// The kind of the search the driver starts next (a SearchLimits mode) and, while one runs, the
// kind it has now: SetSearchMode changes both.
extern int SearchMode;
void SetSearchMode(SearchData *sd, int mode);

// What the driver asks of the next search for a move (copied into its limits when it starts).
extern uint32_t SearchNodeLimit; // stop after this many nodes (0: none)

// Nodes of the latest search, set when it ends.
extern uint32_t TotalNodes;
// Nodes per tenth of a second as the latest search measured them: the next search checks its
// clock that often from the start.
extern int MeasuredNodesPerCheck;

int Negascout(SearchData *sd, int alpha, int beta, int depth, int node_type);
int Quies(SearchData *sd, int alpha, int beta);

// Reads the clock and the input every progress.nodes_per_check nodes; true when the search must
// stop now.
bool TerminateSearch(SearchData *sd);

// Takes the input lines waiting while a search runs (now: the clock of this check); true when
// the search must stop at once. Installed by the driver; without it a search reads no input.
extern bool (*SearchInputHook)(SearchData *sd, unsigned int now);

// Extension of a node whose side to move is in check.
int CheckExtend(const Position *p, SearchStats *stats);
bool IsRecapture(int piece1, int piece2);
void StoreResult(SearchData *sd, int score, int alpha, int beta, move_t move, int depth,
                 bool threat);

// Material the move gains at once, in millipawns.
int ScoreMove(const Position *p, move_t move);
