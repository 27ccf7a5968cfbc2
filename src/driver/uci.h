// The UCI protocol: "uci" as a command hands the program over to this driver, which reads the
// interface's lines until "quit" or the end of input. Searches run on the main thread and poll
// the input through UciPollInput.
#pragma once

struct SearchData;

// Handler of "uci": the state machine ends and the UCI driver takes over.
void StartUci(char *args);
extern bool UciRequested;

// The driver's loop; returns at "quit" or the end of input.
void UciLoop();

// Called by the search when input is waiting: answers "isready", takes "stop", "ponderhit" and
// "quit", keeps every other line for after the search. True when the search must stop now.
bool UciPollInput(SearchData *sd);
