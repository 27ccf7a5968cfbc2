// The search threads: helpers that search the main searcher's root at the same time, each with
// its own searcher (move stack, histories, killers), position and evaluation caches, sharing the
// transposition table and the stop flag. The main thread keeps the clock, the input and the
// output, and its result is the move played; the helpers stop when it stops.
#pragma once

#include <cstdint>

struct SearchData;

// Threads a search for a move or an analysis runs on, the main thread included (1: no helpers).
extern int SearchThreads;
// The cores of the machine (at least 1): the most threads a search runs on.
int MaxSearchThreads();
// Sets SearchThreads to n kept within 1..MaxSearchThreads(); returns the count in force.
int SetSearchThreads(int n);

// Starts SearchThreads - 1 helpers on the position and limits of the main searcher (no clock:
// they search until StopHelpers).
void StartHelpers(const SearchData *main);
// Stops the helpers and waits for them; the stop flag is left as it was. Nothing when none run.
void StopHelpers();
// Helpers running now (0 between searches).
int HelpersRunning();
// Nodes of the helpers of the current search as they last published them (exact once stopped,
// until the next search starts).
uint32_t HelperNodes();
// A helper's count of its nodes, published at least every HelperPublishNodes nodes while it runs.
constexpr uint32_t HelperPublishNodes = 4096;
void PublishNodes(int thread_index, uint32_t nodes);
