// Helpers shared by the test programs.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/position.h"

// Builds the tables that start-up builds (geometry, magics, keys, hash tables, recognizers).
void InitEngineForTests();

// Path of a file in the repository's test data folder (tests/data).
std::string TestData(const std::string &name);

// Path of a shipped database source in data/ ("eco.txt", "games.pgn").
std::string ShippedData(const std::string &name);

// Prints "test data missing: <path>" for every file the tests read that is absent or empty;
// returns whether all are there. The test programs stop at once when one is missing.
bool CheckTestData();

// Sets the evaluation weights from a weight file of the test data for the guard's life, then puts
// the previous ones back. For tests whose expected numbers were worked out from those weights
// ("handset_weights.txt", the hand-set evaluation) rather than from the compiled, tuned ones.
class ScopedWeights {
  public:
    explicit ScopedWeights(const std::string &name = "handset_weights.txt");
    ~ScopedWeights();
    ScopedWeights(const ScopedWeights &) = delete;
    ScopedWeights &operator=(const ScopedWeights &) = delete;

  private:
    std::vector<int> saved_;
};

// Every non-empty line of a file; records a test failure naming the file when it has none, so
// that no data-driven test passes on an empty list.
std::vector<std::string> DataLines(const std::string &path);

// The position text (up to the first ";") of every line of the perft suite.
std::vector<std::string> PerftPositions();

// Board, side, castling and en-passant fields of every line of an EPD file of the test data.
std::vector<std::string> EpdPositions(const std::string &name);

// A legal move of p drawn by rng, 0 when p has none: the step of the random-walk tests.
move_t RandomLegalMove(Position *p, std::mt19937 &rng);
