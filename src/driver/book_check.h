// The book check: walks the book in use from the initial position through every book move,
// searches each position where the book would play a move, and marks the moves that lose more
// than about a pawn against the best one (the marks of db/bookcheck, "BookCheck.db").
#pragma once

// Short searches misjudge many sound moves (a fork one ply past the horizon), so every move is
// first screened at BookCheckScreenDepth and a suspect one is judged again at the depth asked for;
// only that verdict marks it.
constexpr int BookCheckScreenDepth = 4;
constexpr int BookCheckDefaultDepth = 8;
// Worker processes of a check by default: one a processor, at most this many.
constexpr int BookCheckMaxProcesses = 8;

struct BookCheckReport {
    int positions;     // positions with at least one move the book would play
    int moves_checked; // such moves
    int moves_refuted; // marked unplayable
    unsigned int centiseconds;
};

// Scores every such move and the engine's own choice by searches of that position to the given
// depth (after the screen), and writes the marks to "BookCheck.db" in the working directory
// (replacing the table in use). Each position is checked on its own, so the positions can be
// shared among worker processes (0: one a processor, at most BookCheckMaxProcesses) with the
// same result; when workers cannot be started or one fails, the check runs in this process.
// A move found losing in two positions is marked once, with the loss found first in the walk.
// Lists the refuted moves at level 9 (the log only). False when the table could not be written.
bool CheckBook(int depth, BookCheckReport *report, int processes = 0);
