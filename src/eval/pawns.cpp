#include "eval/pawns.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "eval/score.h"
#include "search/hashtable.h"

namespace {

// One bit per file (bit f for file f) holding at least one pawn of the set.
inline unsigned FilesOf(BitBoard pawns) {
    pawns |= pawns >> 32;
    pawns |= pawns >> 16;
    pawns |= pawns >> 8;
    return unsigned(pawns & 0xff);
}

constexpr BitBoard NotFileA = 0xfefefefefefefefeULL, NotFileH = 0x7f7f7f7f7f7f7f7fULL;

// The squares attacked by a set of pawns: the same as the pawns found in atkFr of those squares.
inline BitBoard WhitePawnAttacks(BitBoard wp) {
    return ((wp << 9) & NotFileA) | ((wp << 7) & NotFileH);
}
inline BitBoard BlackPawnAttacks(BitBoard bp) {
    return ((bp >> 7) & NotFileA) | ((bp >> 9) & NotFileH);
}

int ScoreWhitePawns(BitBoard wp, BitBoard bp, BitBoard *passers) {
    const BitBoard battacked = BlackPawnAttacks(bp);
    int s = 0;
    for (BitBoard x = wp; x;) {
        int sq = poplsb(&x);
        int f = SquareFile(sq);
        s += WPawnPos[sq];
        if (!(bp & PassedMaskW[sq])) *passers |= SetMask(sq);
        if (wp & ForwardRayW[sq]) s += DoubledPawn;
        if (!(wp & IsoMask[f])) {
            s += IsolatedPawn[f];
        } else if (!(wp & WPawnBackwardMask[sq]) && (battacked & (SetMask(sq) << 8))) {
            s += (bp & ForwardRayW[sq]) ? HiddenBackwardPawn : BackwardPawn;
        }
        if (f != 7 && (wp & SetMask(sq + 1))) s += PawnDuo;
    }
    return s;
}

int ScoreBlackPawns(BitBoard wp, BitBoard bp, BitBoard *passers) {
    const BitBoard wattacked = WhitePawnAttacks(wp);
    int s = 0;
    for (BitBoard x = bp; x;) {
        int sq = poplsb(&x);
        int f = SquareFile(sq);
        s -= BPawnPos[sq];
        if (!(wp & PassedMaskB[sq])) *passers |= SetMask(sq);
        if (bp & ForwardRayB[sq]) s -= DoubledPawn;
        if (!(bp & IsoMask[f])) {
            s -= IsolatedPawn[f];
        } else if (!(bp & BPawnBackwardMask[sq]) && (wattacked & (SetMask(sq) >> 8))) {
            s -= (wp & ForwardRayB[sq]) ? HiddenBackwardPawn : BackwardPawn;
        }
        if (f != 7 && (bp & SetMask(sq + 1))) s -= PawnDuo;
    }
    return s;
}

// The pawn counts are compared on one wing, the occupied files on the other.
int ScoreMajorities(BitBoard wp, BitBoard bp) {
    const unsigned wfiles = FilesOf(wp), bfiles = FilesOf(bp);
    int s = 0;
    if (popcount(wp & KingSideMask) != popcount(bp & KingSideMask)) {
        int cw = std::popcount(wfiles & 0x0fu), cb = std::popcount(bfiles & 0x0fu);
        s += cw > cb ? PawnMajority : cw < cb ? -PawnMajority : 0;
    }
    if (popcount(wp & QueenSideMask) != popcount(bp & QueenSideMask)) {
        int cw = std::popcount(wfiles & 0xf0u), cb = std::popcount(bfiles & 0xf0u);
        s += cw > cb ? PawnMajority : cw < cb ? -PawnMajority : 0;
    }
    return s;
}

// Shelter weakness of a wing of three files for both colours.
void ShelterOfWing(BitBoard wp, BitBoard bp, int first_file, signed char *white,
                   signed char *black) {
    int open = 0, halfW = 0, halfB = 0, weakW = 0, weakB = 0;
    for (int f = first_file; f < first_file + 3; f++) {
        const BitBoard file = FileMask[f];
        if (!((wp | bp) & file)) {
            open++;
            continue;
        }
        if (wp & file) {
            if (!(wp & file & RankMask[1])) weakW += (wp & file & RankMask[2]) ? 1 : 2;
        } else {
            halfW++;
        }
        if (bp & file) {
            if (!(bp & file & RankMask[6])) weakB += (bp & file & RankMask[5]) ? 1 : 2;
        } else {
            halfB++;
        }
    }
    *white = static_cast<signed char>(ScaleOpenFiles[open] + ScaleHalfOpenFilesMine[halfW] +
                                      ScaleHalfOpenFilesYours[halfB] + weakW);
    *black = static_cast<signed char>(ScaleOpenFiles[open] + ScaleHalfOpenFilesMine[halfB] +
                                      ScaleHalfOpenFilesYours[halfW] + weakB);
}

int PatternFlags(BitBoard wp, BitBoard bp) {
    const BitBoard all = wp | bp;
    int flags = 0;
    if (all & KingSideMask) flags |= PawnsOnKingSide;
    if (all & QueenSideMask) flags |= PawnsOnQueenSide;
    if ((wp & FianchettoMaskWhiteKingSide) == FianchettoMaskWhiteKingSide)
        flags |= FianchettoWhiteKingSide;
    if ((wp & FianchettoMaskWhiteQueenSide) == FianchettoMaskWhiteQueenSide)
        flags |= FianchettoWhiteQueenSide;
    if ((bp & FianchettoMaskBlackKingSide) == FianchettoMaskBlackKingSide)
        flags |= FianchettoBlackKingSide;
    if ((bp & FianchettoMaskBlackQueenSide) == FianchettoMaskBlackQueenSide)
        flags |= FianchettoBlackQueenSide;
    if ((wp & SetMask(d4)) && (bp & SetMask(d5))) flags |= QueensPawnOpening;
    return flags;
}

} // namespace

int ScorePawns(const Position *p, PawnFacts *pf) {
    const BitBoard wp = p->mask[White][Pawn], bp = p->mask[Black][Pawn];
    pf->pf_WhitePassers = 0;
    pf->pf_BlackPassers = 0;
    int s = ScoreWhitePawns(wp, bp, &pf->pf_WhitePassers);
    s += ScoreBlackPawns(wp, bp, &pf->pf_BlackPassers);
    s += ScoreMajorities(wp, bp);
    ShelterOfWing(wp, bp, 0, &pf->pf_WhiteQueenSide, &pf->pf_BlackQueenSide);
    ShelterOfWing(wp, bp, 5, &pf->pf_WhiteKingSide, &pf->pf_BlackKingSide);
    pf->pf_Flags = PatternFlags(wp, bp);
    return s;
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
