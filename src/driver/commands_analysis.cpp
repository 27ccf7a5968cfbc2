// Handlers of the analysis and benchmark commands: perft, make/unmake speed, the move pickers,
// the scoring configuration.
#include <cstdio>

#include "base/clock.h"
#include "base/print.h"
#include "board/movegen.h"
#include "board/position.h"
#include "driver/commands.h"
#include "driver/state_machine.h"
#include "eval/score_config.h"
#include "search/hashtable.h"
#include "search/next.h"

void Perft(char *args) {
    int depth;
    if (!args || std::sscanf(args, "%d", &depth) != 1) {
        Print(0, "Usage: perft <depth>\n");
        return;
    }
    unsigned int start = GetTime();
    long long count = Perft(CurrentPosition, depth);
    double secs = (GetTime() - start) / 100.0;
    Print(0, "Perft(%d): %lld terminal positions in %g secs (%g nps)\n", depth, count, secs,
          count / secs);
}

void Benchmark(char *) {
    constexpr int Pairs = 1000000;
    constexpr move_t Nf3 = 1350; // g1-f3
    Position *p = InitialPosition();
    double secs = TimeMakeUnmake(p, Nf3, Pairs);
    Print(0, "Nf3: %.2g secs, %g moves/sec\n", secs, Pairs / secs);
    FreePosition(p);
}

void TestNext(char *) {
    TestNextGenerators(CurrentPosition);
}

void Conf(char *args) {
    if (!args) {
        Print(0, "Usage: conf <filename>\n");
        return;
    }
    // The position's material sums and the stored scores were made with the old values.
    if (ReadScoringConfig(args)) {
        RecalcAttacks(CurrentPosition);
        ClearHashTables();
    }
}
