// Iterative deepening, the root move loop, the principal variation and the thinking output.
#pragma once

#include <cstdint>

#include "board/types.h"

struct Position;
struct SearchData;

constexpr int PVWindow = 250;        // half width of the aspiration window
constexpr int ResearchWindow = 1500; // first re-search window after a root fail high or low

extern int MaxSearchDepth;
extern unsigned int SoftLimit, SoftLimit2, HardLimit;
extern unsigned int StartTime, CurTime, WallTimeStart;
extern bool NeedTime;
extern unsigned int FHTime;
extern int DoneAtRoot;
extern int PrintOK;
extern move_t PBMove;
extern int RootScore; // score of the last search's best move, side to move's view
extern bool PostMode; // thinking lines in the interface's format (set by "post", "nopost")

constexpr int BestLineSize = 2048;
extern char BestLine[BestLineSize];

// Chooses and plays the engine's move on the game position (book move or search).
void SearchRoot(Position *p);

// Searches a copy of a position under the current SearchMode; the best move, 0 without legal moves.
move_t Iterate(Position *p);
void IterateInt(SearchData *sd);
void InitSearch(SearchData *sd);

// The principal variation read back from the transposition table.
void AnalyzeHT(Position *p, move_t move);
void AnaLoop(Position *p, int depth);

// "12. e4" with White to move, "12. .. e5" with Black to move.
char *NumberedSAN(Position *p, move_t move, char *buffer, int len);

// Sorts root moves 1..cnt-1 by node count, largest first; entry 0 stays.
void ResortMovesList(int cnt, move_t *mvs, int *nodes);

void SearchHeader();
void SearchOutput(int depth, unsigned int time, int score, const char *line, uint32_t nodes);
void SearchOutputFailHighLow(int depth, unsigned int time, bool isfailhigh, const char *move,
                             uint32_t nodes);
void PrintPV(const char *pv);
