// What a search gives back to its caller: the move it found and what comes with it. The caller
// decides what to do with it (play it, print it, keep it as a prediction).
#pragma once

#include <cstdint>

#include "board/types.h"

struct SearchResult {
    move_t move = 0;   // the best move, 0 without a legal move
    move_t ponder = 0; // the reply the principal variation expects (the prediction to ponder on)
    int score = 0;     // the best move's score, side to move's view
    int depth = 0;     // the last iteration begun
    uint64_t nodes = 0;
    unsigned int time = 0;       // centiseconds the search ran
    unsigned int clock_time = 0; // centiseconds on the engine's clock: since a ponder hit, if any
};
