/*
 * Prepares the engine for the test programs, locates their data files and turns those files into
 * lists of positions. Both position readers go through DataLines, so an absent or empty file is
 * recorded as a test failure instead of giving a silent loop over nothing. ScopedWeights works
 * directly on the global WeightTable, so its effect reaches all code that reads those weights
 * until the guard is destroyed.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/print.h"
#include "board/movegen.h"
#include "driver/search_input.h"
#include "eval/weights.h"
#include "search/start.h"

void InitEngineForTests() {
    // The tables the tests were written with (2 MB, 1 MB, 256 kB): small, and the figures some
    // tests expect depend on them.
    InitEngine(HashLayout{17, 15, 15});
    InstallSearchInput();
}

std::string TestData(const std::string &name) {
    return std::string(VELK_SOURCE_DIR) + "/tests/data/" + name;
}

std::string ShippedData(const std::string &name) {
    return std::string(VELK_SOURCE_DIR) + "/data/" + name;
}

bool CheckTestData() {
    const std::string files[] = {
        TestData("perft.epd"),
        TestData("chess960_perft.epd"),
        TestData("wac.epd"),
        TestData("lct2.epd"),
        TestData("mirror_pairs.epd"),
        TestData("handset_weights.txt"),
        TestData("tricky.pgn"),
        TestData("tricky_expected.txt"),
        TestData("recognizer_verdicts.txt"),
        ShippedData("eco.txt"),
        ShippedData("games.pgn"),
    };
    // The loop runs on after a failure, so one run names all the missing files.
    bool complete = true;
    for (const std::string &path : files) {
        std::ifstream in(path);
        if (!in || in.peek() == std::ifstream::traits_type::eof()) {
            std::fprintf(stderr, "test data missing: %s\n", path.c_str());
            complete = false;
        }
    }
    return complete;
}

ScopedWeights::ScopedWeights(const std::string &name) {
    for (int i = 0; i < WeightTableSize; i++)
        for (int j = 0; j < WeightTable[i].count; j++)
            saved_.push_back(WeightTable[i].values[j]);
    // EXPECT, since ASSERT returns from the function and cannot be used in a constructor; a failed
    // load is recorded and the test goes on.
    EXPECT_GT(LoadWeights(TestData(name).c_str()), 0) << "cannot load " << TestData(name);
}

// Walks the tables in the same order as the constructor, which is what matches each flat saved_
// entry to its weight.
ScopedWeights::~ScopedWeights() {
    size_t k = 0;
    for (int i = 0; i < WeightTableSize; i++)
        for (int j = 0; j < WeightTable[i].count; j++)
            WeightTable[i].values[j] = saved_[k++];
}

std::vector<std::string> DataLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    if (lines.empty()) ADD_FAILURE() << "test data missing: " << path;
    return lines;
}

std::vector<std::string> PerftPositions() {
    std::vector<std::string> positions;
    for (const std::string &line : DataLines(TestData("perft.epd")))
        positions.push_back(line.substr(0, line.find(';')));
    return positions;
}

std::vector<std::string> EpdPositions(const std::string &name) {
    std::vector<std::string> fens;
    for (const std::string &line : DataLines(TestData(name))) {
        std::istringstream words(line);
        std::string board, side, castle, ep;
        // A line with fewer than four fields is left out; anything after the fourth is dropped.
        if (words >> board >> side >> castle >> ep)
            fens.push_back(board + " " + side + " " + castle + " " + ep);
    }
    return fens;
}

move_t RandomLegalMove(Position *p, std::mt19937 &rng) {
    heap_t heap = AllocateHeap();
    const int n = LegalMoves(p, heap);
    // With n = 20, a draw of 47 picks the eighth move (47 % 20 = 7). Nothing is drawn when n is 0,
    // which also avoids a division by zero.
    const move_t move = n ? heap->data[heap->current_section->start + rng() % unsigned(n)] : 0;
    FreeHeap(heap);
    return move;
}
