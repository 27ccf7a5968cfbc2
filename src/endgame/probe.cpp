// Tablebase probes from the search: piece lists for the access layer and the mate-score scale.
#include "endgame/probe.h"

#include <cstdlib>

#include "base/print.h"
#include "board/inline.h"
#include "board/position.h"
#include "endgame/mytb.h"

int EGTBMenCount = 0;
int EGTBProbe = 0;
int EGTBProbeSucc = 0;

namespace {
constexpr unsigned long CacheSize = 2097152;
}

void InitEGTB(const char *path) {
    // Set before IInitializeTb, which reads it: zero skips the test probe of each table it
    // registers.
    TB_CRC_CHECK = 0;
    EGTBMenCount = IInitializeTb(path);
    if (EGTBMenCount == 0) return;
    void *cache = std::malloc(CacheSize);
    if (!cache) {
        Print(0, "Cannot allocate the tablebase cache; tablebases are not used.\n");
        EGTBMenCount = 0;
        return;
    }
    Print(0, "Found %d-men endgame table bases.\n", EGTBMenCount);
    // The access layer takes over the buffer here, so this function does not free it afterwards.
    if (!FTbSetCacheSize(cache, CacheSize)) {
        // Without its block cache the library answers no probe.
        Print(0, "Cannot set up the tablebase cache; tablebases are not used.\n");
        EGTBMenCount = 0;
    }
}

void InitializeCounters(int *count, int *squares, int kind, BitBoard set) {
    *count = Popcount(set);
    // Kind 2 owns slots 6..8. A fourth piece is counted but gets no slot; unfilled slots keep
    // their old contents.
    for (int slot = kind * 3; set && slot < kind * 3 + 3; ++slot)
        squares[slot] = Poplsb(&set);
}

int ProbeEGTB(const Position *p, int *score, int ply) {
    // Kings count as men, so with EGTBMenCount at 0 every position leaves here.
    if (Popcount(p->mask[White][0] | p->mask[Black][0]) > EGTBMenCount) return 0;
    ++EGTBProbe;
    // The tables know nothing of castling.
    if (p->castle) return 0;

    int counts[10];
    int squares[2][16] = {};
    for (int color = White; color <= Black; ++color)
        for (int kind = 0; kind < 5; ++kind)
            InitializeCounters(&counts[color * 5 + kind], squares[color], kind,
                               p->mask[color][Pawn + kind]);
    int t = IDescFindFromCounters(counts);
    if (t == 0) return 0;
    squares[White][15] = p->king_sq[White];
    squares[Black][15] = p->king_sq[Black];

    int side = p->turn, invert = 0;
    const int *first = squares[White], *second = squares[Black];
    // The table holds this material with colours exchanged: Black's list becomes the first side,
    // and White to move becomes side 1.
    if (t < 0) {
        t = -t;
        side = OPP(p->turn);
        invert = 1;
        first = squares[Black];
        second = squares[White];
    }
    if (!FRegisteredFun(t, side)) return 0;
    // Square 0 can never be an en-passant target, so the position uses 0 for none.
    int ep = p->en_passant ? p->en_passant : TbNoEnPassant;
    uint32_t index = PfnIndCalcFun(t, side)(first, second, ep, invert);
    int v = L_TbtProbeTable(t, side, index);
    if (v == TbNoValue) return 0;

    // Converts moves to plies from the root. Mate in 2 is v = 32766, giving 199997 - ply, three
    // plies short of 200000; mated in 1 is v = -32765, giving -199998 + ply.
    if (v > 0)
        *score = 199999 - ply - 2 * (32767 - v);
    else if (v < 0)
        *score = -200002 + ply + 2 * (v + 32767);
    else
        *score = 0;
    ++EGTBProbeSucc;
    return 1;
}
