// Batch searches over files: EPD test suites ("test") and game annotation ("anno").
#pragma once

#include "board/types.h"

// Running totals of a test-suite run and the three ratings printed after every problem.
struct SuiteScore {
    int solved = 0;
    int problems = 0;
    int btav = 0;      // solution times capped at 900 s, 900 s for an unsolved problem
    int lctval = 1900; // LCT II points
};

// Books one problem: solved or not, with the time in seconds at which the solution was found.
void ScoreProblem(SuiteScore *score, bool solved, unsigned int seconds);
int BT2630(const SuiteScore &score);
int LCT2(const SuiteScore &score);
int BS2830(const SuiteScore &score);

// Solved when the best-move list names the move, or else when an avoid-move list exists and
// does not. Both lists are zero-terminated.
bool ProblemSolved(move_t move, const int *best_moves, const int *avoid_moves);

// The "test" command: searches every position of an EPD file that has a best move (or only avoid
// moves) to judge it by; lines without one are skipped and not counted. The unsolved problems go
// to "nsolved.epd", replaced after each problem, so a file without problems leaves it alone.
void Test(char *fname);

// The "anno" command: "anno <file> [w|b|wb]".
void Anno(char *args);

// Replays every game of a PGN file and searches before each move of the side (0 White,
// 1 Black, -1 both).
void RunAnnotate(const char *fname, int side);
