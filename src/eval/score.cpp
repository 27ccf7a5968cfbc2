#include "eval/score.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "driver/utils.h"
#include "eval/king.h"
#include "eval/passed.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "search/hashtable.h"

int Value[7] = {0, 1000, 3500, 3500, 5500, 11000, 0};

GamePhase RootGamePhase = Middlegame;
int WPawnPos[64];
int BPawnPos[64];
int MaxPos = MaxPosInit;

int SidePhase(const Position *p, int color) {
    int phase = p->nonPawn[color] / Value[Pawn];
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

} // namespace

int ScoreRawForWhite(const Position *p) {
    int s = MaterialBalance(p);
    PawnFacts pf;
    s += ScorePawnsHashed(p, &pf);
    const int wphase = SidePhase(p, White), bphase = SidePhase(p, Black);
    s += ScoreKingSafety(p, wphase, bphase, pf);
    s += ScorePassedPawns(p, wphase, bphase, pf);
    s += ScoreTrappedBishops(p);
    if (RootGamePhase == Opening) s += ScoreDevelopment(p);
    s += ScoreKingPlacement(p, wphase, bphase, pf);
    s += ScoreKingBlocksRook(p);
    s += ScoreKnights(p, wphase, bphase, pf);
    s += ScoreBishops(p, wphase, bphase);
    s += ScoreRooks(p, wphase, bphase);
    s += ScoreQueens(p, wphase, bphase);
    if (OppositeBishops(p)) s = (s * 4) / 5;
    return s;
}

int ScorePositionForWhite(const Position *p) {
    STry++;
    int s;
    if (ProbeST(p->hkey, &s) == Useful) {
        SHit++;
        return s;
    }
    s = ScoreRawForWhite(p);
    int d = s - MaterialBalance(p);
    d = d < 0 ? -d : d;
    if (MaxPos < d) {
        MaxPos = d > MaxPos + 100 ? d : MaxPos + 100;
    } else {
        MaxPos = (31 * MaxPos + MaxPosInit) >> 5;
    }
    s = QuantiseScore(s);
    StoreST(p->hkey, s);
    return s;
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

void InitPawnTables(const Position *p) {
    const int limit = Value[Bishop] + Value[Queen];
    const int wkf = SquareFile(p->kingSq[White]), bkf = SquareFile(p->kingSq[Black]);
    const bool caseA = wkf <= 2 && bkf >= 5;
    const bool caseB = wkf >= 5 && bkf <= 2;
    const bool white_endgame = p->nonPawn[Black] < limit, black_endgame = p->nonPawn[White] < limit;
    const bool white_castles = p->castle & 3, black_castles = p->castle & 12;
    for (int sq = 0; sq < 64; sq++)
        WPawnPos[sq] = BPawnPos[sq] = 0;
    for (int sq = a2; sq <= h7; sq++) {
        const int r = SquareRank(sq), f = SquareFile(sq);
        int i = wkf >= 4 ? f : 7 - f;
        WPawnPos[sq] = PawnAdvance(r - 1, i, white_endgame, white_castles,
                                   (caseA && i > 4) || (caseB && i <= 2));
        i = bkf >= 4 ? f : 7 - f;
        BPawnPos[sq] = PawnAdvance(6 - r, i, black_endgame, black_castles,
                                   (caseA && i <= 2) || (caseB && i > 4));
    }
    WPawnPos[d2] += CrampingPawn;
    WPawnPos[e2] += CrampingPawn;
    BPawnPos[d7] += CrampingPawn;
    BPawnPos[e7] += CrampingPawn;
}

} // namespace

void InitScore(const Position *p) {
    const int phase = (p->nonPawn[White] + p->nonPawn[Black]) / Value[Pawn];
    InitPawnTables(p);
    ClearPawnHashTable();
    RootGamePhase = Middlegame;
    const bool white_minor_home = (p->mask[White][Knight] | p->mask[White][Bishop]) & RankMask[0];
    const bool black_minor_home = (p->mask[Black][Knight] | p->mask[Black][Bishop]) & RankMask[7];
    if (phase > 37 && (white_minor_home || black_minor_home || p->castle)) RootGamePhase = Opening;
    Print(2, "GamePhase: %s\n", GamePhaseName[RootGamePhase]);
    MaxPos = MaxPosInit;
}
