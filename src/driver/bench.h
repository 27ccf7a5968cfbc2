// The search signature: "velk --bench [depth]" searches a fixed list of positions to a fixed depth
// from empty tables, without clock or input polling, and prints the node total. The total depends
// only on what the search and the evaluation do, so it changes exactly when their behaviour does.
#pragma once

// Depth searched when the command line gives none.
inline constexpr int BenchDefaultDepth = 9;

// Runs the benchmark at `depth` (1..40) and returns the program's exit status. Expects the
// start-up tables (moves, geometry, keys, hash tables, recognizers) to be built.
int RunBench(int depth);

// The command-line form: the argument after "--bench" (at argv[at]) is the depth, if present.
int BenchFromCommandLine(int argc, char **argv, int at);
