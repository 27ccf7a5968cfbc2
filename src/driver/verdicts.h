// The engine's verdicts on the game it plays: resigning a lost game, offering a draw in a dead
// drawn ending, taking an offered draw. They follow the scores of its searches for moves.
#pragma once

struct Position;

extern bool ResignEnabled; // the engine resigns lost games (start-up key "resign", default on)
extern bool Resigned;      // it has resigned the current game (until a new game or position)

// Under an XBoard interface, after the engine's search for a move on p (searched false for a book
// move, score the search's, side to move's view): sends "resign" and returns true when the
// searches keep saying the game is lost (unless resigning is switched off), sends "offer draw" in
// a dead-drawn ending. Tracks the scores.
bool EngineResigns(const Position *p, bool searched, int score);
// An offered draw is taken: the engine stands clearly worse or the ending is dead drawn.
bool EngineAcceptsDraw();
// A new game or position: the score history of the verdicts starts again.
void ResetGameVerdicts();
