// Helpers shared by the test programs.
#pragma once

#include <string>

// Builds the tables that start-up builds (geometry, magics, keys, hash tables, recognizers).
void InitEngineForTests();

// Path of a file in the shared test data folder.
std::string SharedData(const std::string &name);
