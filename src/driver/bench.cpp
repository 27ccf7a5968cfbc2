/*
 * Searches a built-in list of positions one by one and prints a result line for each one searched,
 * then the node total and the speed. The command-line form and the session form both end in
 * RunBench: the first only turns text into a depth, the second saves global settings, replaces
 * some for the run and puts them back. The print level is shared state too, lowered while a search
 * runs and raised again for the result line.
 */
#include "driver/bench.h"

#include <cstdint>
#include <cstdlib>

#include "base/clock.h"
#include "base/print.h"
#include "base/text.h"
#include "board/notation.h"
#include "board/position.h"
#include "endgame/probe.h"
#include "eval/score.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_io.h"

namespace {

// Editing, adding or dropping an entry changes what is counted, so node totals compare only
// between runs over the same list.
const char *const BenchPositions[] = {
    // Every tenth position of the WAC suite (tactics, middlegames and endgames).
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "r1b1kb1r/3q1ppp/pBp1pn2/8/Np3P2/5B2/PPP3PP/R2Q1RK1 w kq -",
    "5rk1/1b3p1p/pp3p2/3n1N2/1P6/P1qB1PP1/3Q3P/4R1K1 w - -",
    "rb3qk1/pQ3ppp/4p3/3P4/8/1P3N2/1P3PPP/3R2K1 w - -",
    "1k6/5RP1/1P6/1K6/6r1/8/8/8 w - -",
    "r1bq1r2/pp4k1/4p2p/3pPp1Q/3N1R1P/2PB4/6P1/6K1 w - -",
    "3qrbk1/ppp1r2n/3pP2p/3P4/2P4P/1P3Q2/PB6/R4R1K w - -",
    "2kr3r/pp1q1ppp/5n2/1Nb5/2Pp1B2/7Q/P4PPP/1R3RK1 w - -",
    "r4rk1/1bR1bppp/4pn2/1p2N3/1P6/P3P3/4BPPP/3R2K1 b - -",
    "2qr2k1/4b1p1/2p2p1p/1pP1p3/p2nP3/PbQNB1PP/1P3PK1/4RB2 b - -",
    "5rk1/p5pp/8/8/2Pbp3/1P4P1/7P/4RN1K b - -",
    "6k1/p5p1/5p2/2P2Q2/3pN2p/3PbK1P/7P/6q1 b - -",
    "6k1/5p1p/2bP2pb/4p3/2P5/1p1pNPPP/1P1Q1BK1/1q6 b - -",
    "2rq1bk1/p4p1p/1p4p1/3b4/3B1Q2/8/P4PpP/3RR1K1 w - -",
    "4r1k1/p1qr1p2/2pb1Bp1/1p5p/3P1n1R/1B3P2/PP3PK1/2Q4R w - -",
    "8/3b2kp/4p1p1/pr1n4/N1N4P/1P4P1/1K3P2/3R4 w - -",
    "3r3k/3r1P1p/pp1Nn3/2pp4/7Q/6R1/Pq4PP/5RK1 w - -",
    "2rq4/1b2b1kp/p3p1p1/1p1nNp2/7P/1B2B1Q1/PP3PP1/3R2K1 w - -",
    "r3k2r/2p2p2/p2p1n2/1p2p3/4P2p/1PPPPp1q/1P5P/R1N2QRK b kq -",
    "2r1Rn1k/1p1q2pp/p7/5p2/3P4/1B4P1/P1P1QP1P/6K1 w - -",
    "2b2r1k/4q2p/3p2pQ/2pBp3/8/6P1/1PP2P1P/R5K1 w - -",
    "r1bqrk2/pp1n1n1p/3p1p2/P1pP1P1Q/2PpP1NP/6R1/2PB4/4RBK1 w - -",
    "r4rk1/1b1nqp1p/p5p1/1p2PQ2/2p5/5N2/PP3PPP/R1BR2K1 w - -",
    "2rq1rk1/pp3ppp/2n2b2/4NR2/3P4/PB5Q/1P4PP/3R2K1 w - -",
    // Quiet middlegames and endgames.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - -",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -",
};

// Clearing first keeps table entries of the preceding position from changing this search, and with
// it the node count.
FixedDepthOutcome SearchBenchPosition(Position *p, int depth) {
    ClearTranspositionTable();
    return SearchFixedDepth(p, depth);
}

} // namespace

int RunBench(int depth) {
    if (depth < 1 || depth > 40) {
        Print(0, "usage: velk --bench [depth 1..40]\n");
        return 2;
    }
    const int verbosity = Verbosity;
    Verbosity = 0; // the search's own iteration lines stay quiet
    uint64_t total = 0;
    const unsigned int begin = GetTime();
    int n = 0;
    for (const char *epd : BenchPositions) {
        Position *p = CreatePositionFromEPD(epd);
        // An entry that yields no position adds nothing to the total and takes no number, as n
        // grows only when a result line is printed.
        if (!p) continue;
        const unsigned int t0 = GetTime();
        const FixedDepthOutcome o = SearchBenchPosition(p, depth);
        const unsigned int cs = GetTime() - t0;
        char san[16] = "-";
        if (o.best) SAN(p, o.best, san);
        char score[16];
        Verbosity = verbosity;
        Print(0, "%2d %-8s %8s %11llu nodes %7.2f s  %s\n", ++n, san,
              FormatScore(o.score, score, sizeof score), static_cast<unsigned long long>(o.nodes),
              cs / 100.0, epd);
        Verbosity = 0;
        total += o.nodes;
        FreePosition(p);
    }
    Verbosity = verbosity;
    // Hundredths of a second become seconds: 250 gives 2.5. A run too short for the clock gives 0,
    // and the speed is then printed as 0 instead of dividing by it.
    const double secs = (GetTime() - begin) / 100.0;
    Print(0, "Total nodes: %llu\n", static_cast<unsigned long long>(total));
    Print(0, "Nodes/second: %.0f\n", secs > 0 ? total / secs : 0.0);
    return 0;
}

int BenchFromCommandLine(int argc, char **argv, int at) {
    int depth = BenchDefaultDepth;
    if (at + 1 < argc) {
        char *end = nullptr;
        depth = int(strtol(argv[at + 1], &end, 10));
        // "12x" stops at the x and "abc" at its first character; both become depth 0, which
        // RunBench answers with status 2.
        if (end == argv[at + 1] || *end) depth = 0; // not a number: the usage line
    }
    return RunBench(depth);
}

int RunBenchInSession(int depth) {
    // MaxSearchDepth and SearchMode are not assigned here, yet they are put back after the run, so
    // that no change the searches make to them reaches the session.
    const int men = EGTBMenCount, max_depth = MaxSearchDepth, mode = SearchMode;
    const int dialect = Dialect;
    ScopedHashSize tables(BenchLayout); // then the session's own size again, emptied
    // The list has endings with as few as four men, where tablebase answers would make the total
    // depend on the installed files.
    EGTBMenCount = 0;
    HTGeneration = 0; // as at start-up: the replacement rule tells empty entries by generation
    Dialect = ConsoleDialect;
    const int status = RunBench(depth);
    Dialect = dialect;
    EGTBMenCount = men;
    MaxSearchDepth = max_depth;
    SearchMode = mode;
    return status;
}
