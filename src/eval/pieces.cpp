#include "eval/pieces.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "eval/score.h"

namespace {

// Fades with the opponent's material; negative beyond distance 4.
inline int Proximity(int weight, int sq, int enemy_king, int scale) {
    return (weight * (4 - KingDist(sq, enemy_king)) * scale) >> 4;
}

// Squares attacked that do not hold an own piece, minus 7.
inline int Mobility(const Position *p, int sq, int color) {
    return popcount(p->atkTo[sq] & ~p->mask[color][0]) - 7;
}

// The bishop on sq is shut in when the enemy pawn on pawn_sq is defended by another pawn.
inline bool ShutIn(const Position *p, int bishop_color, int sq, int pawn_sq) {
    const BitBoard enemy_pawns = p->mask[OPP(bishop_color)][Pawn];
    return (p->mask[bishop_color][Bishop] & SetMask(sq)) && (enemy_pawns & SetMask(pawn_sq)) &&
           (enemy_pawns & p->atkFr[pawn_sq]);
}

constexpr BitBoard Squares(int a, int b) {
    return SetMask(a) | SetMask(b);
}
constexpr BitBoard Squares(int a, int b, int c) {
    return SetMask(a) | SetMask(b) | SetMask(c);
}

constexpr BitBoard WKingTrapsRook1 = Squares(f1, g1), WRookTrapped1 = Squares(g1, h1, h2);
constexpr BitBoard WKingTrapsRook2 = Squares(b1, c1), WRookTrapped2 = Squares(a1, b1, a2);
constexpr BitBoard BKingTrapsRook1 = Squares(f8, g8), BRookTrapped1 = Squares(g8, h8, h7);
constexpr BitBoard BKingTrapsRook2 = Squares(b8, c8), BRookTrapped2 = Squares(a8, b8, a7);

bool KingTrapsRook(const Position *p, int color, BitBoard king1, BitBoard rook1, BitBoard king2,
                   BitBoard rook2) {
    const BitBoard king = SetMask(p->kingSq[color]), rooks = p->mask[color][Rook];
    return ((king & king1) && (rooks & rook1)) || ((king & king2) && (rooks & rook2));
}

} // namespace

int ScoreTrappedBishops(const Position *p) {
    int s = 0;
    if (ShutIn(p, White, a7, b6)) s += BishopTrapped;
    if (ShutIn(p, White, h7, g6)) s += BishopTrapped;
    if (ShutIn(p, Black, a2, b3)) s -= BishopTrapped;
    if (ShutIn(p, Black, h2, g3)) s -= BishopTrapped;
    return s;
}

int ScoreKingBlocksRook(const Position *p) {
    int s = 0;
    if (KingTrapsRook(p, White, WKingTrapsRook1, WRookTrapped1, WKingTrapsRook2, WRookTrapped2))
        s += KingBlocksRook;
    if (KingTrapsRook(p, Black, BKingTrapsRook1, BRookTrapped1, BKingTrapsRook2, BRookTrapped2))
        s -= KingBlocksRook;
    return s;
}

int ScoreKnights(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    int s = 0;
    const bool queens_pawn = pf.pf_Flags & QueensPawnOpening;
    const int wscale = ScaleUp[bphase], bscale = ScaleUp[wphase];
    for (BitBoard x = p->mask[White][Knight]; x;) {
        const int sq = poplsb(&x);
        s += KnightPos[sq];
        if (!(p->mask[Black][Pawn] & OutpostMaskW[sq])) s += KnightOutpost[sq];
        s += Proximity(KnightKingProximity, sq, p->kingSq[Black], wscale);
    }
    if (queens_pawn && (p->mask[White][Knight] & SetMask(c3)) &&
        (p->mask[White][Pawn] & SetMask(c2)))
        s += KnightBlocksCPawn;
    for (BitBoard x = p->mask[Black][Knight]; x;) {
        const int sq = poplsb(&x);
        s -= KnightPos[sq ^ 56];
        if (!(p->mask[White][Pawn] & OutpostMaskB[sq])) s -= KnightOutpost[sq ^ 56];
        s -= Proximity(KnightKingProximity, sq, p->kingSq[White], bscale);
    }
    if (queens_pawn && (p->mask[Black][Knight] & SetMask(c6)) &&
        (p->mask[Black][Pawn] & SetMask(c7)))
        s -= KnightBlocksCPawn;
    return s;
}

int ScoreBishops(const Position *p, int wphase, int bphase) {
    int s = 0;
    const BitBoard wb = p->mask[White][Bishop], bb = p->mask[Black][Bishop];
    if ((wb & WhiteSquaresMask) && (wb & BlackSquaresMask)) {
        const int pawns = popcount(p->mask[White][Pawn]);
        s += BishopPair[pawns < 8 ? pawns : 8];
    }
    if ((bb & WhiteSquaresMask) && (bb & BlackSquaresMask)) {
        const int pawns = popcount(p->mask[Black][Pawn]);
        s -= BishopPair[pawns < 8 ? pawns : 8];
    }
    const int wscale = ScaleUp[bphase], bscale = ScaleUp[wphase];
    for (BitBoard x = wb; x;) {
        const int sq = poplsb(&x);
        s += Scale16(BishopPos[sq], wscale);
        s += BishopMobility * Mobility(p, sq, White);
        s += Proximity(BishopKingProximity, sq, p->kingSq[Black], wscale);
    }
    for (BitBoard x = bb; x;) {
        const int sq = poplsb(&x);
        s -= Scale16(BishopPos[sq ^ 56], bscale);
        s -= BishopMobility * Mobility(p, sq, Black);
        s -= Proximity(BishopKingProximity, sq, p->kingSq[White], bscale);
    }
    return s;
}

namespace {

inline int RookFileBonus(BitBoard own_pawns, BitBoard enemy_pawns, int sq) {
    const BitBoard file = FileMask[SquareFile(sq)];
    if (own_pawns & file) return 0;
    return (enemy_pawns & file) ? RookOnSemiOpenFile : RookOnOpenFile;
}

} // namespace

int ScoreRooks(const Position *p, int wphase, int bphase) {
    int s = 0;
    const BitBoard wr = p->mask[White][Rook], br = p->mask[Black][Rook];
    const BitBoard wp = p->mask[White][Pawn], bp = p->mask[Black][Pawn];
    const int wscale = ScaleUp[bphase], bscale = ScaleUp[wphase];
    const bool black_king_home = SquareRank(p->kingSq[Black]) == 7;
    const bool white_king_home = SquareRank(p->kingSq[White]) == 0;
    for (BitBoard x = wr; x;) {
        const int sq = poplsb(&x);
        s += Scale16(RookPos[sq], wscale);
        s += RookMobility * Mobility(p, sq, White);
        s += RookFileBonus(wp, bp, sq);
        s += Proximity(RookKingProximity, sq, p->kingSq[Black], wscale);
        if (p->atkTo[sq] & ForwardRayW[sq] & wr) s += RookConnected;
        if (SquareRank(sq) == 6 && black_king_home) s += RookOn7thRank;
    }
    for (BitBoard x = br; x;) {
        const int sq = poplsb(&x);
        s -= Scale16(RookPos[sq ^ 56], bscale);
        s -= RookMobility * Mobility(p, sq, Black);
        s -= RookFileBonus(bp, wp, sq);
        s -= Proximity(RookKingProximity, sq, p->kingSq[White], bscale);
        if (p->atkTo[sq] & ForwardRayB[sq] & br) s -= RookConnected;
        if (SquareRank(sq) == 1 && white_king_home) s -= RookOn7thRank;
    }
    return s;
}

int ScoreQueens(const Position *p, int wphase, int bphase) {
    int s = 0;
    const int wscale = ScaleUp[bphase], bscale = ScaleUp[wphase];
    for (BitBoard x = p->mask[White][Queen]; x;) {
        const int sq = poplsb(&x);
        s += QueenPos[sq];
        s += Proximity(QueenKingProximity, sq, p->kingSq[Black], wscale);
    }
    for (BitBoard x = p->mask[Black][Queen]; x;) {
        const int sq = poplsb(&x);
        s -= QueenPos[sq ^ 56];
        s -= Proximity(QueenKingProximity, sq, p->kingSq[White], bscale);
    }
    return s;
}
