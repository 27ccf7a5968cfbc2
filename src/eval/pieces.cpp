#include "eval/pieces.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "eval/side.h"
#include "eval/weights.h"

namespace {

// Fades with the opponent's material; negative beyond distance 4.
inline int Proximity(int weight, int sq, int enemy_king, int scale) {
    return (weight * (4 - KingDist(sq, enemy_king)) * scale) >> 4;
}

// Squares attacked that do not hold an own piece, minus 7.
inline int Mobility(const Position *p, const BitBoard *atk_to, int sq, int color) {
    return Popcount(atk_to[sq] & ~p->mask[color][0]) - 7;
}

// The bishop on sq is shut in when the enemy pawn on pawn_sq is defended by another pawn.
inline bool ShutIn(const Position *p, int bishop_color, int sq, int pawn_sq) {
    const BitBoard enemy_pawns = p->mask[OPP(bishop_color)][Pawn];
    return (p->mask[bishop_color][Bishop] & SetMask(sq)) && (enemy_pawns & SetMask(pawn_sq)) &&
           (enemy_pawns & AtkFrom(p)[pawn_sq]);
}

constexpr BitBoard Squares(int a, int b) {
    return SetMask(a) | SetMask(b);
}
constexpr BitBoard Squares(int a, int b, int c) {
    return SetMask(a) | SetMask(b) | SetMask(c);
}

// Side C's bishops shut in on a7 or h7 (relative) by a defended enemy pawn, from C's view.
template <int C> int TrappedBishops(const Position *p) {
    int s = 0;
    if (ShutIn(p, C, RelativeSquare<C>(a7), RelativeSquare<C>(b6))) s += BishopTrapped;
    if (ShutIn(p, C, RelativeSquare<C>(h7), RelativeSquare<C>(g6))) s += BishopTrapped;
    return s;
}

// Side C's king standing where it shuts its own rook in the corner, from C's view.
template <int C> int KingBlocksOwnRook(const Position *p) {
    constexpr auto R = RelativeSquare<C>;
    constexpr BitBoard king_side_king = Squares(R(f1), R(g1)),
                       king_side_rook = Squares(R(g1), R(h1), R(h2));
    constexpr BitBoard queen_side_king = Squares(R(b1), R(c1)),
                       queen_side_rook = Squares(R(a1), R(b1), R(a2));
    const BitBoard king = SetMask(p->king_sq[C]), rooks = p->mask[C][Rook];
    const bool blocks = ((king & king_side_king) && (rooks & king_side_rook)) ||
                        ((king & queen_side_king) && (rooks & queen_side_rook));
    return blocks ? KingBlocksRook : 0;
}

// Side C's knights, from C's view; scale fades the king proximity with the opponent's material.
template <int C> int SideKnights(const Position *p, int scale, bool queens_pawn) {
    const BitBoard *atk_to = AtkTo(p);
    constexpr int E = OPP(C);
    int s = 0;
    const BitBoard knights = p->mask[C][Knight];
    for (BitBoard x = knights; x;) {
        const int sq = Poplsb(&x), rsq = RelativeSquare<C>(sq);
        s += KnightPos[rsq];
        s += KnightMobility * Mobility(p, atk_to, sq, C);
        if (!(p->mask[E][Pawn] & OutpostMask<C>(sq))) s += KnightOutpost[rsq];
        s += Proximity(KnightKingProximity, sq, p->king_sq[E], scale);
    }
    if (queens_pawn && (knights & SetMask(RelativeSquare<C>(c3))) &&
        (p->mask[C][Pawn] & SetMask(RelativeSquare<C>(c2))))
        s += KnightBlocksCPawn;
    return s;
}

// Side C's bishops, from C's view.
template <int C> int SideBishops(const Position *p, int scale) {
    const BitBoard *atk_to = AtkTo(p);
    constexpr int E = OPP(C);
    int s = 0;
    const BitBoard bishops = p->mask[C][Bishop];
    if ((bishops & WhiteSquaresMask) && (bishops & BlackSquaresMask)) {
        const int pawns = Popcount(p->mask[C][Pawn]);
        s += BishopPair[pawns < 8 ? pawns : 8];
    }
    for (BitBoard x = bishops; x;) {
        const int sq = Poplsb(&x);
        s += Scale16(BishopPos[RelativeSquare<C>(sq)], scale);
        s += BishopMobility * Mobility(p, atk_to, sq, C);
        s += Proximity(BishopKingProximity, sq, p->king_sq[E], scale);
    }
    return s;
}

inline int RookFileBonus(BitBoard own_pawns, BitBoard enemy_pawns, int sq) {
    const BitBoard file = FileMask[SquareFile(sq)];
    if (own_pawns & file) return 0;
    return (enemy_pawns & file) ? RookOnSemiOpenFile : RookOnOpenFile;
}

// Side C's rooks, from C's view.
template <int C> int SideRooks(const Position *p, int scale) {
    const BitBoard *atk_to = AtkTo(p);
    constexpr int E = OPP(C);
    int s = 0;
    const BitBoard rooks = p->mask[C][Rook];
    const bool enemy_king_home = RelativeRank<C>(p->king_sq[E]) == 7;
    for (BitBoard x = rooks; x;) {
        const int sq = Poplsb(&x);
        s += Scale16(RookPos[RelativeSquare<C>(sq)], scale);
        s += RookMobility * Mobility(p, atk_to, sq, C);
        s += RookFileBonus(p->mask[C][Pawn], p->mask[E][Pawn], sq);
        s += Proximity(RookKingProximity, sq, p->king_sq[E], scale);
        if (atk_to[sq] & ForwardRay<C>(sq) & rooks) s += RookConnected;
        if (RelativeRank<C>(sq) == 6 && enemy_king_home) s += RookOn7thRank;
    }
    return s;
}

// Side C's queens, from C's view.
template <int C> int SideQueens(const Position *p, int scale) {
    const BitBoard *atk_to = AtkTo(p);
    int s = 0;
    for (BitBoard x = p->mask[C][Queen]; x;) {
        const int sq = Poplsb(&x);
        s += QueenPos[RelativeSquare<C>(sq)];
        s += QueenMobility * Mobility(p, atk_to, sq, C);
        s += Proximity(QueenKingProximity, sq, p->king_sq[OPP(C)], scale);
    }
    return s;
}

} // namespace

SideScores TrappedBishopSides(const Position *p) {
    return {TrappedBishops<White>(p), TrappedBishops<Black>(p)};
}

SideScores KingBlocksRookSides(const Position *p) {
    return {KingBlocksOwnRook<White>(p), KingBlocksOwnRook<Black>(p)};
}

// A side's proximity terms fade with the opponent's material: White's by bphase, Black's by wphase.
SideScores KnightSides(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    const bool queens_pawn = pf.flags & QueensPawnOpening;
    return {SideKnights<White>(p, ScaleUp[bphase], queens_pawn),
            SideKnights<Black>(p, ScaleUp[wphase], queens_pawn)};
}

SideScores BishopSides(const Position *p, int wphase, int bphase) {
    return {SideBishops<White>(p, ScaleUp[bphase]), SideBishops<Black>(p, ScaleUp[wphase])};
}

SideScores RookSides(const Position *p, int wphase, int bphase) {
    return {SideRooks<White>(p, ScaleUp[bphase]), SideRooks<Black>(p, ScaleUp[wphase])};
}

SideScores QueenSides(const Position *p, int wphase, int bphase) {
    return {SideQueens<White>(p, ScaleUp[bphase]), SideQueens<Black>(p, ScaleUp[wphase])};
}
