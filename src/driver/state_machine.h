// The game state machine: the main loop, the game position and the mode flags.
#pragma once

struct Position;

enum GameState : int {
    StateInput = 0,
    StateThinking = 1,
    StatePondering = 2,
    StateAnalyzing = 3,
    StateQuit = 4
};

extern int State;
extern Position *CurrentPosition;
extern int ComputerSide;            // colour the engine plays
extern bool ForceMode;              // typed moves are played without a reply
extern bool EasyMode;               // no pondering
extern bool SelfPlayMode;           // the engine plays both sides
constexpr int InputLineSize = 1024; // longer input lines are dropped whole
extern char InputBuffer[InputLineSize];

// Runs the loop until input ends or the quit state is reached.
void StateMachine();

// True while the engine thinks on the opponent's time or analyses: searches that only input can
// end, so scripted (non-terminal) console input is polled then too.
bool PollingScriptedInput();

// A command line read during a search that may not run inside it is kept here and run by the
// loop as soon as the search has returned, before any other input is read: the search stops
// polling meanwhile, so commands still run in the order they were typed. False when a line is
// already kept.
bool DeferLine(const char *line);
bool LineDeferred();
