// Tree size to a fixed depth on the 12 positions used to compare Velk with other programs (WAC
// 1-10, the initial position and Kiwipete): nodes and time per position from empty tables, one
// core, no clock or input polling.
//
//   tree_size [depth [hash]]      (defaults: depth 12, hash as at start-up)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/print.h"
#include "base/text.h"
#include "board/notation.h"
#include "board/position.h"
#include "eval/score.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_data.h"
#include "search/search_io.h"
#include "search/start.h"

namespace {

const char *const Positions[] = {
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - -",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - -",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - -",
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - -",
    "7k/p7/1R5K/6r1/6p1/6P1/8/8 w - -",
    "rnbqkb1r/pppp1ppp/8/4P3/6n1/7P/PPPNPPP1/R1BQKBNR b KQkq -",
    "r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - -",
    "3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - -",
    "2br2k1/2q3rn/p2NppQ1/2p1P3/Pp5R/4P3/1P3PPP/3R2K1 w - -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
};

} // namespace

int main(int argc, char **argv) {
    int depth = argc > 1 ? atoi(argv[1]) : 12;
    if (depth < 1 || depth > 40) {
        fprintf(stderr, "usage: tree_size [depth 1..40 [hash size, e.g. 64m]]\n");
        return 2;
    }
    Verbosity = 0;
    int64_t bytes = DefaultHashBytes;
    if (argc > 2 && !ReadHashSize(argv[2], &bytes)) return 2;
    InitEngine(bytes);

    uint64_t total = 0;
    unsigned int begin = GetTime();
    int n = 0;
    for (const char *epd : Positions) {
        Position *p = CreatePositionFromEPD(epd);
        if (!p) continue;
        ClearTranspositionTable();
        unsigned int t0 = GetTime();
        const FixedDepthOutcome o = SearchFixedDepth(p, depth);
        char san[16] = "-", score[16];
        if (o.best) SAN(p, o.best, san);
        printf("%2d %-8s %8s %11llu nodes %7.2f s\n", ++n, san,
               FormatScore(o.score, score, sizeof score), static_cast<unsigned long long>(o.nodes),
               (GetTime() - t0) / 100.0);
        total += o.nodes;
        FreePosition(p);
    }
    printf("depth %d, %d positions: %llu nodes, %.2f s\n", depth, n,
           static_cast<unsigned long long>(total), (GetTime() - begin) / 100.0);
    return 0;
}
