// Principal variation search (negascout) with fractional depth, quiescence search, and the polling
// of clock and input while a search runs.
#pragma once

#include <cstdint>

#include "base/scores.h"
#include "board/types.h"
#include "search/params.h"

struct Position;
struct SearchData;

enum NodeType : int { PVNode = 0, AllNode = 1, CutNode = 2, CutNodeNoNull = 3 };

// Values of SearchMode.
enum : int { Searching = 1, Pondering = 2, Puzzling = 3, Analyzing = 4, Interrupted = 5 };

extern int SearchMode;
extern int AbortSearch;
extern uint32_t SearchNodeLimit; // a search for a move stops after this many nodes (0: none)
extern int MaxDepth;
extern uint32_t TotalNodes;
extern int NodesPerCheck;
extern uint32_t ChkExt, DblExt, DiscExt, SingExt, RCExt, PPExt, ZZExt;

int Negascout(SearchData *sd, int alpha, int beta, int depth, int node_type);
int Quies(SearchData *sd, int alpha, int beta);

// Reads the clock and the input every NodesPerCheck nodes; true when the search must stop now.
bool TerminateSearch(SearchData *sd);

// Takes the input lines waiting while a search runs (now: the clock of this check); true when
// the search must stop at once. Installed by the driver; without it a search reads no input.
extern bool (*SearchInputHook)(SearchData *sd, unsigned int now);

// Extension of a node whose side to move is in check.
int CheckExtend(const Position *p);
bool IsRecapture(int piece1, int piece2);
void StoreResult(SearchData *sd, int score, int alpha, int beta, move_t move, int depth,
                 bool threat);

// Material the move gains at once, in millipawns.
int ScoreMove(const Position *p, move_t move);
