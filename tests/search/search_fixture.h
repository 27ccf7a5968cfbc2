// Shared helpers of the search tests: owned positions and a quiet fixed-depth search.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/print.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "driver/console.h"
#include "eval/score.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_data.h"
#include "search/search_io.h"

namespace search_test {

struct PositionDeleter {
    void operator()(Position *p) const { FreePosition(p); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;

struct SearchDataDeleter {
    void operator()(SearchData *sd) const { FreeSearchData(sd); }
};
using SearchDataPtr = std::unique_ptr<SearchData, SearchDataDeleter>;

inline PositionPtr FromEPD(const char *epd) {
    return PositionPtr(CreatePositionFromEPD(epd));
}

inline std::string San(Position *p, move_t m) {
    char buffer[16];
    return SAN(p, m, buffer);
}

// Silences Print/PrintNoLog for the lifetime of the guard.
struct Quiet {
    int saved = Verbosity;
    Quiet() { Verbosity = 0; }
    ~Quiet() { Verbosity = saved; }
};

// The transposition table emptied, so that a search depends on nothing but its position.
inline void FreshTables() {
    Quiet quiet;
    FreeHT();
    AllocateHT();
}

// Standard input replaced by a fresh pipe for the guard's life, in interface mode (so that
// InputReady polls it), with the game position set to `epd`.
class PipedInput {
  public:
    explicit PipedInput(const char *epd);
    ~PipedInput();
    void Send(const char *text);
    void CloseWriter();

  private:
    int fds_[2] = {-1, -1};
    int saved_stdin_ = -1;
    bool saved_xboard_ = false;
    int saved_mode_ = 0;
    Position *saved_position_ = nullptr;
    PositionPtr position_;
};

struct FixedDepthResult {
    move_t best = 0;
    int score = 0; // side to move's view, from the principal variation line
    uint32_t nodes = 0;
    uint32_t qnodes = 0;
    uint32_t extensions[7] = {};
};

// A searcher of p for an analysis to `depth` plies from now (no clock-driven stops, no input
// polling), the evaluation set up for p and the table's generation advanced.
SearchDataPtr FixedDepthSearcher(Position *p, int depth);

// Iterative deepening to `depth` plies on p itself, no clock, no input polling, no output.
// The score is that of the last completed iteration.
FixedDepthResult SearchToDepth(Position *p, int depth);

} // namespace search_test
