// The numeric parameters of the tree search, each with the reason for its value: extensions,
// reductions, pruning margins and move-ordering weights. Depths count sixteenths of a ply, scores
// millipawns.
#pragma once

// ---- Depth ----

// Sixteenths, so that extensions and reductions can be fractions of a ply.
constexpr int OnePly = 16;

// ---- Extensions ----

// A checking move: forcing, but short of a ply so that long check sequences still end.
constexpr int ExtendInCheck = 14;
// In double check with two safe flights or more: the king must move but has room.
constexpr int ExtendDoubleCheck = 4;
// A discovered check: the piece that moved can do harm of its own on the way.
constexpr int ExtendDiscoveredCheck = 4;
// In check with at most one reply: nearly a ply, since the line is forced.
constexpr int ExtendSingularReply = 12;
// A safe pawn advance to the 7th or 8th rank: promotions lie just beyond the horizon.
constexpr int ExtendPassedPawn = 14;
// The null move failed high but the verification did not: likely zugzwang, look deeper.
constexpr int ExtendZugzwang = 12;
// A recapture on the square just taken, by the type of the recaptured piece: the heavier the
// piece, the likelier the exchange decides the line.
constexpr int ExtendRecapture[6] = {0, 4, 6, 6, 8, 10};
// Beyond twice the iteration's depth in plies extensions count half, so that chains of them
// cannot run the search to the ply limit.
constexpr int HalfExtensionsBeyond = 2;

// ---- Null move ----

// Three plies near the horizon and about four further up; stronger reductions cost tactics at
// the depths a game reaches.
constexpr int ReduceNullMove = 48;
constexpr int ReduceNullMoveDeep = 65;
// From this depth, or with less than a rook and a minor, a null-move cut is verified by a search
// without the null move: zugzwang is likelier with few pieces and costs most deep in the tree.
constexpr int NullVerifyMinDepth = 12 * OnePly;

// ---- Pruning by the static score ----

// Reverse futility: a score this far above beta near the horizon stands.
constexpr int RfpMaxDepth = 3 * OnePly;
constexpr int RfpMargin(int depth) {
    return 800 * (depth + OnePly / 2) / OnePly;
}

// Razoring: a score this far below alpha at the horizon only has captures left to try.
constexpr int RazorMaxDepth = OnePly;
constexpr int RazorMargin(int depth) {
    return 3000 + 2000 * depth / OnePly;
}

// Futility margins in pawns above the material a move wins, for a move whose next depth is under
// one ply (it goes) and under two (it loses a ply): what a quiet move can still add positionally
// that close to the horizon. Right before the quiescence search the margin is nothing.
constexpr int FutilityPawns = 3;
constexpr int FutilityPawnsPreFrontier = 6;

// ---- Late moves ----

// Late-move pruning: after this many moves at 0..3 plies of depth the later quiet ones go
// (unless they check); the counts grow with depth as the cost of a mistake does.
constexpr int LmpMaxPlies = 4;
constexpr int LateMoveCount[LmpMaxPlies] = {5, 8, 13, 20};
// A late quiet move that loses more than this per ply of depth (plus one) in the exchange
// evaluation goes without a search.
constexpr int SeeQuietMargin = 600;

// Late-move reductions apply from this depth on, after this many moves searched (more in PV
// nodes, whose order is best known), a ply less in PV nodes and for moves of good history.
constexpr int LmrMinDepth = 3 * OnePly;
constexpr int LmrFirstMoves = 2;
constexpr int LmrFirstMovesPV = 3;

// Late-move reduction in sixteenths of a ply: about ln(depth) * ln(moves) / 2 plies.
struct LmrTable {
    int r[32][64];
    constexpr LmrTable() : r{} {
        constexpr int Ln16[65] = {
            0,  0,  11, 18, 22, 26, 29, 31, 33, 35, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
            49, 50, 51, 51, 52, 53, 53, 54, 54, 55, 55, 56, 56, 57, 57, 58, 58, 59, 59, 59, 60, 60,
            61, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 65, 65, 65, 66, 66, 66, 66, 67};
        for (int d = 1; d < 32; d++)
            for (int n = 1; n < 64; n++)
                r[d][n] = Ln16[d] * Ln16[n] / 32;
    }
};
constexpr LmrTable Lmr{};

constexpr int LmrReduction(int plies, int moves) {
    return Lmr.r[plies < 31 ? plies : 31][moves < 63 ? moves : 63];
}

// ---- Move ordering and search structure ----

// Internal iterative deepening: a PV node without a usable hash move deeper than this first
// searches itself this much shallower to find one.
constexpr int IidReduction = 2 * OnePly;
// Internal iterative reduction: any other node without one was never searched deep; from this
// depth it is searched a ply less.
constexpr int IirMinDepth = 4 * OnePly;

// Singular extension from this depth on, for a hash move whose bound is from at most this much
// shallower; the other moves must fail below the bound by one millipawn per sixteenth of depth
// in a search of half the depth.
constexpr int SingularMinDepth = 8 * OnePly;
constexpr int SingularTableSlack = 3 * OnePly;

// Quiet moves remembered per node for the history penalty when another move cuts: the rest of a
// long list has little history worth lowering.
constexpr int MaxQuietsTried = 64;
// Bound of the history scores; an entry above half of it marks a move that is reduced less.
constexpr int HistoryMax = 16384;

// History bonus of a cut, growing with the square of the depth up to a cap that keeps a single
// deep cut from outweighing the rest of the table.
constexpr int HistoryBonus(int depth) {
    int d = depth / OnePly + 1;
    return d * d * 16 < 1600 ? d * d * 16 : 1600;
}

// ---- Root ----

// Half width of the aspiration window around the last iteration's score: most iterations end
// within a quarter pawn of the one before.
constexpr int PVWindow = 250;
// First re-search window beyond the bound after a root fail high or low, before the full one.
constexpr int ResearchWindow = 1500;
