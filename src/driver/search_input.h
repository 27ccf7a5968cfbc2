// Input while a search runs: the moves and commands that arrive are read at every clock check,
// a move ending a ponder or puzzle search, a command executed when it is allowed meanwhile.
#pragma once

struct SearchData;

// Reads every waiting line; true when the search must stop at once.
bool ReadInputDuringSearch(SearchData *sd, unsigned int now);

// Makes the search call ReadInputDuringSearch (start-up).
void InstallSearchInput();
