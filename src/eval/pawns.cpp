#include "eval/pawns.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "eval/cache.h"
#include "eval/score.h"
#include "eval/side.h"

namespace {

// One bit per file (bit f for file f) holding at least one pawn of the set.
inline unsigned FilesOf(BitBoard pawns) {
    pawns |= pawns >> 32;
    pawns |= pawns >> 16;
    pawns |= pawns >> 8;
    return unsigned(pawns & 0xff);
}

// Side C's pawns, from C's view; collects its passed pawns. The pawn attacks are computed from
// the pawns (the same as the pawns in AtkFrom of the square), so the score follows the pawn key.
template <int C> int ScoreSidePawns(BitBoard own, BitBoard enemy, BitBoard *passers) {
    const int *table = C == White ? WPawnPos : BPawnPos;
    const BitBoard enemy_attacks = PawnAttacks<OPP(C)>(enemy);
    int s = 0;
    for (BitBoard x = own; x;) {
        const int sq = Poplsb(&x), f = SquareFile(sq);
        s += table[sq];
        if (!(enemy & PassedMask<C>(sq))) *passers |= SetMask(sq);
        if (own & ForwardRay<C>(sq)) s += DoubledPawn;
        if (!(own & IsoMask[f])) {
            s += IsolatedPawn[f];
        } else if (!(own & PawnBackwardMask<C>(sq)) &&
                   (enemy_attacks & SetMask(StepAhead<C>(sq)))) {
            s += (enemy & ForwardRay<C>(sq)) ? HiddenBackwardPawn : BackwardPawn;
        }
        if (f != 7 && (own & SetMask(sq + 1))) s += PawnDuo;
    }
    return s;
}

// When the pawn counts differ on one wing, the side holding more files on the other wing gains.
// (The counts are compared on one wing, the occupied files on the other.)
int WingMajority(BitBoard wp, BitBoard bp, BitBoard count_wing, unsigned other_files) {
    if (Popcount(wp & count_wing) == Popcount(bp & count_wing)) return 0;
    const int cw = std::popcount(FilesOf(wp) & other_files);
    const int cb = std::popcount(FilesOf(bp) & other_files);
    return cw > cb ? PawnMajority : cw < cb ? -PawnMajority : 0;
}

// One file of a king's wing holding some pawn, from side C's view: without own pawns it is half
// open; with own pawns but none on the second rank it is weak, by 1 with one on the third, else 2.
template <int C> void ShelterOfFile(BitBoard own, BitBoard file, int *half_open, int *weak) {
    if (!(own & file)) {
        (*half_open)++;
    } else if (!(own & file & RelativeRankMask<C>(1))) {
        *weak += (own & file & RelativeRankMask<C>(2)) ? 1 : 2;
    }
}

// Shelter weakness of a wing of three files for both colours.
void ShelterOfWing(BitBoard wp, BitBoard bp, int first_file, signed char *white,
                   signed char *black) {
    int open = 0, half_open[2] = {0, 0}, weak[2] = {0, 0};
    for (int f = first_file; f < first_file + 3; f++) {
        const BitBoard file = FileMask[f];
        if (!((wp | bp) & file)) {
            open++;
            continue;
        }
        ShelterOfFile<White>(wp, file, &half_open[White], &weak[White]);
        ShelterOfFile<Black>(bp, file, &half_open[Black], &weak[Black]);
    }
    const auto value = [&](int color) {
        return static_cast<signed char>(
            ScaleOpenFiles[open] + ScaleHalfOpenFilesMine[half_open[color]] +
            ScaleHalfOpenFilesYours[half_open[OPP(color)]] + weak[color]);
    };
    *white = value(White);
    *black = value(Black);
}

template <int C> int FianchettoFlags(BitBoard own) {
    int flags = 0;
    for (const bool king_side : {true, false})
        if ((own & FianchettoMask<C>(king_side)) == FianchettoMask<C>(king_side))
            flags |= FianchettoFlag<C>(king_side);
    return flags;
}

int PatternFlags(BitBoard wp, BitBoard bp) {
    const BitBoard all = wp | bp;
    int flags = FianchettoFlags<White>(wp) | FianchettoFlags<Black>(bp);
    if (all & KingSideMask) flags |= PawnsOnKingSide;
    if (all & QueenSideMask) flags |= PawnsOnQueenSide;
    if ((wp & SetMask(d4)) && (bp & SetMask(d5))) flags |= QueensPawnOpening;
    return flags;
}

} // namespace

SideScores ScorePawnSides(const Position *p, PawnFacts *pf) {
    const BitBoard wp = p->mask[White][Pawn], bp = p->mask[Black][Pawn];
    pf->white_passers = 0;
    pf->black_passers = 0;
    SideScores s;
    s.white = ScoreSidePawns<White>(wp, bp, &pf->white_passers);
    s.black = ScoreSidePawns<Black>(bp, wp, &pf->black_passers);
    for (const int m :
         {WingMajority(wp, bp, KingSideMask, 0x0fu), WingMajority(wp, bp, QueenSideMask, 0xf0u)})
        (m > 0 ? s.white : s.black) += m > 0 ? m : -m;
    ShelterOfWing(wp, bp, 0, &pf->white_queen_side, &pf->black_queen_side);
    ShelterOfWing(wp, bp, 5, &pf->white_king_side, &pf->black_king_side);
    pf->flags = PatternFlags(wp, bp);
    return s;
}

int ScorePawns(const Position *p, PawnFacts *pf) {
    return ScorePawnSides(p, pf).ForWhite();
}

int ScorePawnsHashed(const Position *p, PawnFacts *pf) {
    PTry++;
    int score;
    if (ProbePT(p->pkey, &score, pf) == Useful) {
        PHit++;
        return score;
    }
    score = ScorePawns(p, pf);
    StorePT(p->pkey, score, pf);
    return score;
}
