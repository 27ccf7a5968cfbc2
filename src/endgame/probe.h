// Bridge between the search and the tablebase access layer: set-up and probing.
#pragma once

#include "board/types.h"

struct Position;

// Largest number of men (kings included) with tables found; 0 disables probing.
extern int EGTBMenCount;
// Probes attempted (few enough men) and probes answered; reset by the search at its start.
extern int EGTBProbe, EGTBProbeSucc;

// Looks for tables in the directories of path (separated by "," or ";"); prints what it found.
void InitEGTB(const char *path);

// 1 and *score (side to move's view, on the search's mate scale at distance ply from the root)
// when the tables know the position, else 0.
int ProbeEGTB(const Position *p, int *score, int ply);

// Puts the squares of set into the three slots of kind (0 pawn .. 4 queen) in increasing order
// and their number into *count.
void InitializeCounters(int *count, int *squares, int kind, BitBoard set);
