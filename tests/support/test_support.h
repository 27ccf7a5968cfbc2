// Helpers shared by the test programs.
#pragma once

#include <string>
#include <vector>

// Builds the tables that start-up builds (geometry, magics, keys, hash tables, recognizers).
void InitEngineForTests();

// Path of a file in the shared test data folder.
std::string SharedData(const std::string &name);

// The position text (up to the first ";") of every line of the shared perft suite.
std::vector<std::string> PerftPositions();

// Board, side, castling and en-passant fields of every line of a shared EPD file.
std::vector<std::string> EpdPositions(const std::string &name);
