#include "eval/score.h"

#include "base/print.h"
#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "eval/cache.h"
#include "eval/king.h"
#include "eval/nnue.h"
#include "eval/passed.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/side.h"
#include "eval/threats.h"

thread_local constinit GamePhase RootGamePhase = Middlegame;
thread_local constinit int WPawnPos[64] = {};
thread_local constinit int BPawnPos[64] = {};
thread_local constinit int MaxPos = MaxPosInit; // each search thread follows its own

int SidePhase(const Position *p, int color) {
    int phase = p->non_pawn[color] / Value[Pawn];
    // The scoring configuration may set odd piece values: keep the index inside the tables.
    return phase < 0 ? 0 : phase > 31 ? 31 : phase;
}

int MaterialBalance(const Position *p) {
    return p->material[White] - p->material[Black];
}

namespace {

// Both sides own bishops as their only pieces, only one of them has a light-squared one and only
// one a dark-squared one. Testing the light squares alone would treat a bishop pair against one
// bishop differently from its colour-mirrored twin, whose square colours are swapped.
bool OppositeBishops(const Position *p) {
    if ((p->material_signature[White] & 30) != 4 || (p->material_signature[Black] & 30) != 4)
        return false;
    const BitBoard wb = p->mask[White][Bishop], bb = p->mask[Black][Bishop];
    const bool white_light = wb & WhiteSquaresMask, black_light = bb & WhiteSquaresMask;
    const bool white_dark = wb & BlackSquaresMask, black_dark = bb & BlackSquaresMask;
    return white_light != black_light && white_dark != black_dark;
}

// The side ahead has no pawns and at most a minor piece more in pieces: such leads seldom win.
bool DrawishLead(const Position *p, int s) {
    const int strong = s > 0 ? White : Black, weak = OPP(strong);
    return s != 0 && !p->mask[strong][Pawn] &&
           p->non_pawn[strong] - p->non_pawn[weak] <= Value[Bishop];
}

} // namespace

// The one sequence of terms, for the search (no trace) and for the eval command.
inline int Evaluate(const Position *p, EvalTrace *trace) {
    int s = 0;
    const auto add = [&](EvalTerm term, SideScores x) {
        if (trace) trace->term[term] = x;
        s += x.ForWhite();
    };
    add(TermMaterial, {p->material[White], p->material[Black]});
    PawnFacts pf;
    if (trace) {
        add(TermPawns, ScorePawnSides(p, &pf));
    } else {
        s += ScorePawnsHashed(p, &pf);
    }
    const int wphase = SidePhase(p, White), bphase = SidePhase(p, Black);
    add(TermKingSafety, KingSafetySides(p, wphase, bphase, pf));
    add(TermPassedPawns, PassedPawnSides(p, wphase, bphase, pf));
    add(TermTrappedBishops, TrappedBishopSides(p));
    add(TermDevelopment, RootGamePhase == Opening ? DevelopmentSides(p) : SideScores{});
    add(TermKingPlacement, KingPlacementSides(p, wphase, bphase, pf));
    add(TermKingBlocksRook, KingBlocksRookSides(p));
    add(TermKnights, KnightSides(p, wphase, bphase, pf));
    add(TermBishops, BishopSides(p, wphase, bphase));
    add(TermRooks, RookSides(p, wphase, bphase));
    add(TermQueens, QueenSides(p, wphase, bphase));
    add(TermThreats, ThreatSides(p, wphase, bphase));
    add(TermKingAttack, KingAttackSides(p, wphase, bphase));
    const bool opposite = OppositeBishops(p);
    if (trace) {
        trace->wphase = wphase;
        trace->bphase = bphase;
        trace->opposite_bishops = opposite;
        trace->sum = s;
    }
    if (opposite) s = (s * 4) / 5;
    const bool drawish = DrawishLead(p, s);
    if (drawish) s = s * NoPawnsScale / 16; // truncating: the same for both colours
    if (trace) {
        trace->drawish = drawish;
        trace->raw = s;
    }
    return s;
}

int ClassicalRawForWhite(const Position *p) {
    return Evaluate(p, nullptr);
}

int NetworkRawForWhite(const Position *p) {
    int s = NetworkScore(p) * 10; // millipawns, whatever piece values the classical one has
    s = s > NetworkScoreLimit ? NetworkScoreLimit : s < -NetworkScoreLimit ? -NetworkScoreLimit : s;
    if (p->turn == Black) s = -s;
    // The search's recognizers stay in front of either evaluation; of the classical scaling the
    // network keeps the lead without pawns, a material rule its training positions seldom show,
    // at the tuned sixteenths but fixed: the scoring configuration is the classical one's.
    constexpr int NetworkNoPawnsScale = 1;
    if (DrawishLead(p, s)) s = s * NetworkNoPawnsScale / 16;
    return s;
}

int ScoreRawForWhite(const Position *p) {
    return NetworkOn() ? NetworkRawForWhite(p) : Evaluate(p, nullptr);
}

int TraceScoreForWhite(const Position *p, EvalTrace *trace) {
    return Evaluate(p, trace);
}

namespace {

// MaxPos follows the largest positional part of the raw scores the search sees. A cache hit feeds
// it as a miss does, so that which positions the cache happens to hold (their keys differ from
// their colour mirrors') does not steer the futility margins.
void FollowMaxPos(const Position *p, int raw) {
    int d = raw - MaterialBalance(p);
    d = d < 0 ? -d : d;
    if (MaxPos < d) {
        MaxPos = d > MaxPos + 100 ? d : MaxPos + 100;
    } else {
        MaxPos = (31 * MaxPos + MaxPosInit) >> 5;
    }
}

} // namespace

int ScorePositionForWhite(const Position *p) {
    STry++;
    int raw;
    const hash_t key = p->hkey ^ NetworkCacheSalt; // each evaluation's scores under keys of its own
    if (ProbeST(key, &raw) == Useful) {
        SHit++;
    } else {
        raw = ScoreRawForWhite(p);
        StoreST(key, raw);
    }
    FollowMaxPos(p, raw);
    return QuantiseScore(raw);
}

int ScorePosition(const Position *p) {
    int s = ScorePositionForWhite(p);
    return p->turn == White ? s : -s;
}

namespace {

int PawnAdvance(int steps, int i, bool endgame, bool may_castle, bool storm) {
    if (endgame) return steps * PawnAdvanceEndgame[i];
    if (may_castle) return steps * PawnAdvanceOpening[i];
    return steps * PawnAdvanceMiddlegame[i] + (storm ? steps * PawnStorm : 0);
}

// Side C's pawn table. The index i counts files from the far side of C's king (i = 7 is the
// king's corner file). With the kings on opposite wings PawnStorm rewards the pawns on the three
// files farthest from C's own king (i <= 2): those that storm the enemy king's wing.
template <int C> void InitPawnTable(const Position *p, int *table) {
    constexpr int E = OPP(C);
    const int limit = Value[Bishop] + Value[Queen];
    const int kf = SquareFile(p->king_sq[C]), ef = SquareFile(p->king_sq[E]);
    const bool king_side = kf >= 4;
    const bool opposite_wings = (kf <= 2 && ef >= 5) || (kf >= 5 && ef <= 2);
    const bool endgame = p->non_pawn[E] < limit;
    const bool may_castle = p->castle & (CastleMask[C][0] | CastleMask[C][1]);
    for (int sq = 0; sq < 64; sq++)
        table[sq] = 0;
    for (int sq = a2; sq <= h7; sq++) {
        const int f = SquareFile(sq), i = king_side ? f : 7 - f;
        const bool storm = opposite_wings && i <= 2;
        table[sq] = PawnAdvance(RelativeRank<C>(sq) - 1, i, endgame, may_castle, storm);
    }
    table[RelativeSquare<C>(d2)] += CrampingPawn;
    table[RelativeSquare<C>(e2)] += CrampingPawn;
}

void InitPawnTables(const Position *p) {
    InitPawnTable<White>(p, WPawnPos);
    InitPawnTable<Black>(p, BPawnPos);
}

// Some knight or bishop of side C still stands on its back rank.
template <int C> bool MinorsHome(const Position *p) {
    return (p->mask[C][Knight] | p->mask[C][Bishop]) & RelativeRankMask<C>(0);
}

} // namespace

void SetRootTables(const Position *p) {
    const int phase = (p->non_pawn[White] + p->non_pawn[Black]) / Value[Pawn];
    InitPawnTables(p);
    RootGamePhase = Middlegame;
    if (phase > 37 && (MinorsHome<White>(p) || MinorsHome<Black>(p) || p->castle))
        RootGamePhase = Opening;
}

namespace {

// What a cached score depends on besides the position: the root tables and every weight.
uint64_t RootFingerprint() {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    auto mix = [&h](int v) { h = (h ^ uint32_t(v)) * 0x100000001b3ull; };
    mix(RootGamePhase);
    for (int sq = 0; sq < 64; sq++) {
        mix(WPawnPos[sq]);
        mix(BPawnPos[sq]);
    }
    for (int i = 0; i < WeightTableSize; i++)
        for (int j = 0; j < WeightTable[i].count; j++)
            mix(WeightTable[i].values[j]);
    return h ^ h >> 29;
}

} // namespace

void InitScore(const Position *p) {
    SetRootTables(p);
    SetEvalCacheRoot(RootFingerprint());
    Print(2, "GamePhase: %s\n", GamePhaseName[RootGamePhase]);
    MaxPos = MaxPosInit;
}
