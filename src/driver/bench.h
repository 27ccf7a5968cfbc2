// The search signature: "velk --bench [depth]" searches a fixed list of positions to a fixed depth
// from empty tables, without clock or input polling, and prints the node total. The total depends
// only on what the search and the evaluation do, so it changes exactly when their behaviour does.
#pragma once

#include "search/hashtable.h"

// Depth searched when the command line gives none.
inline constexpr int BenchDefaultDepth = 9;

// The hash sizes the recorded signature was made with (2 MB, 1 MB and 256 kB): the default may
// grow, the benchmark's count must not change with it.
inline constexpr HashLayout BenchLayout{17, 15, 15};

// Runs the benchmark at `depth` (1..40) and returns the program's exit status. Expects the
// start-up tables (moves, geometry, keys, hash tables, recognizers) to be built.
int RunBench(int depth);

// The command-line form: the argument after "--bench" (at argv[at]) is the depth, if present.
int BenchFromCommandLine(int argc, char **argv, int at);

// The benchmark inside a running session (UCI "bench"), with the same lines and count as the
// command line's: on fresh tables of the signature's sizes, without tablebases, in the console's
// format. Afterwards the session has its own sizes again (emptied), its tablebases and limits.
int RunBenchInSession(int depth);
