// Playing the engine's move, for every front end: the book or a search, the clock, the resign and
// draw verdicts, then the move announced and made on the game position; thinking on the
// opponent's time; analysis. The search only returns its result; what is printed and played is
// decided here.
#pragma once

#include "board/types.h"
#include "search/result.h"

struct Position;

// The engine's moves go to an XBoard interface in SAN (the interface accepted "san"), else in
// coordinates.
extern bool SANMoves;

// Thinking on the opponent's time: what the engine expects and what the opponent did.
struct PonderState {
    move_t prediction = 0; // the opponent's reply the engine's last search expects
    move_t assumed = 0;    // the prediction the running ponder search assumes played
    bool hit = false;      // the opponent played it
    move_t other = 0;      // the opponent's move when it was not the prediction
};
extern PonderState Ponder;

// The engine's choice for p: a book move (when `book` allows one and the book still answers after
// at most two misses in a row), else a search of a copy of p under the SearchMode in force. Keeps
// p's count of book misses. result.move is 0 without a legal move.
struct EngineChoice {
    SearchResult result;
    bool booked = false; // from the book: no search ran
};
EngineChoice ChooseMove(Position *p, bool book);

// Chooses the engine's move on p (the game position; from the book too unless `book` is false)
// and plays it: books the clock, may resign or offer a draw instead or before, announces the move
// in the front end's form and makes it. Nothing is played when the search was interrupted or
// there is no legal move.
void PlayEngineMove(Position *p, bool book = true);

// The outcome of thinking on the opponent's time.
enum class PonderOutcome {
    Nothing,       // nothing played (interrupted, or no prediction to ponder on)
    OpponentMoved, // the opponent's move was not the predicted one and has been played
    BothMoved,     // the predicted move and the engine's answer (or its resignation) are in
};
// Ponders on p (the opponent to move), puzzling first over a prediction when the last one cannot
// be played.
PonderOutcome PonderOnOpponentsTime(Position *p);

// Analyses a copy of p until a move or an interrupting command arrives.
void AnalysePosition(Position *p);
