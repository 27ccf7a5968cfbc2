// Colour-relative views of the board for evaluation terms written once for both colours: the
// side's mirrored table square, relative ranks, its forward direction, its own geometry sets and
// the scaling of its share by a phase weight.
// Square tables are written for White and read by Black at the vertically mirrored square.
#pragma once

#include <bit>

#include "board/init.h"
#include "board/types.h"

// One term's shares: each side's part from its own view; the term adds white - black to White's
// score.
struct SideScores {
    int white = 0;
    int black = 0;
    constexpr int ForWhite() const { return white - black; }
};

// Scaling of a side's value by a sixteenths weight (its phase scaling), rounding toward minus
// infinity.
constexpr int Scale16(int x, int s) {
    return (x * s) >> 4;
}

template <int C> constexpr int RelativeSquare(int sq) {
    return C == White ? sq : sq ^ 56;
}

// Rank counted from side C's own back rank (0) toward the opponent's (7).
template <int C> constexpr int RelativeRank(int sq) {
    return SquareRank(RelativeSquare<C>(sq));
}

// The square one step toward the opponent, and one step back.
template <int C> constexpr int StepAhead(int sq) {
    return C == White ? sq + 8 : sq - 8;
}
template <int C> constexpr int StepBack(int sq) {
    return C == White ? sq - 8 : sq + 8;
}

// Every square of a set moved one rank toward the opponent (squares leaving the board drop out).
template <int C> constexpr BitBoard PushAhead(BitBoard x) {
    return C == White ? x << 8 : x >> 8;
}

// The squares that side C's pawns attack.
template <int C> constexpr BitBoard PawnAttacks(BitBoard pawns) {
    constexpr BitBoard NotFileA = 0xfefefefefefefefeULL, NotFileH = 0x7f7f7f7f7f7f7f7fULL;
    return C == White ? ((pawns << 9) & NotFileA) | ((pawns << 7) & NotFileH)
                      : ((pawns >> 7) & NotFileA) | ((pawns >> 9) & NotFileH);
}

// The most advanced and the rearmost square of a non-empty set, seen from side C.
template <int C> inline int FrontMost(BitBoard x) {
    return C == White ? 63 - std::countl_zero(x) : std::countr_zero(x);
}
template <int C> inline int RearMost(BitBoard x) {
    return C == White ? std::countr_zero(x) : 63 - std::countl_zero(x);
}

template <int C> inline BitBoard RelativeRankMask(int rank) {
    return RankMask[C == White ? rank : 7 - rank];
}

// Squares ahead of sq on its file, toward the opponent.
template <int C> inline BitBoard ForwardRay(int sq) {
    return C == White ? ForwardRayW[sq] : ForwardRayB[sq];
}

// Squares ahead of sq on its own and the neighbouring files: an enemy pawn there stops a passer.
template <int C> inline BitBoard PassedMask(int sq) {
    return C == White ? PassedMaskW[sq] : PassedMaskB[sq];
}

// Squares ahead of sq on the neighbouring files: an enemy pawn there can one day attack sq.
template <int C> inline BitBoard OutpostMask(int sq) {
    return C == White ? OutpostMaskW[sq] : OutpostMaskB[sq];
}

// Neighbouring-file squares on the pawn's rank and behind it.
template <int C> inline BitBoard PawnBackwardMask(int sq) {
    return C == White ? WPawnBackwardMask[sq] : BPawnBackwardMask[sq];
}

// Squares from which the enemy king catches a passer of side C on sq.
template <int C> inline BitBoard KingSquare(int sq) {
    return C == White ? KingSquareW[sq] : KingSquareB[sq];
}
