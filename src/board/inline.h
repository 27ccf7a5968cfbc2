// Small inline helpers on move codes and bit sets, used on every hot path.
#pragma once

#include <bit>

#include "board/types.h"

extern BitBoard ShiftUpMask, ShiftDownMask, ShiftLeftMask, ShiftRightMask;

constexpr move_t MakeMove(int from, int to, move_t flags) {
    return from | (to << 6) | flags;
}
constexpr move_t MakePromotion(int from, int to, int type, move_t flags) {
    return from | (to << 6) | (type << 17) | flags;
}
constexpr int PromoType(move_t move) {
    return (move >> 17) & 7;
}
constexpr bool IsPromoSquare(int sq) {
    return sq <= 7 || sq >= 56;
}
constexpr int MoveFrom(move_t move) {
    return move & 63;
}
constexpr int MoveTo(move_t move) {
    return (move >> 6) & 63;
}
// The home square of a castle's rook, on the king's rank.
constexpr int CastleRookSquare(move_t move) {
    const int corner = (move & ShortCastleMove) ? 7 : 0;
    return (MoveFrom(move) & 56) | (((move >> CastleRookShift) & 7) ^ corner);
}
// The rook's square after a castle: beside the king, toward the middle.
constexpr int CastleRookTarget(move_t move) {
    return (move & ShortCastleMove) ? MoveTo(move) - 1 : MoveTo(move) + 1;
}

inline BitBoard ShiftUp(BitBoard x) {
    return (x << 8) & ShiftUpMask;
}
inline BitBoard ShiftDown(BitBoard x) {
    return (x >> 8) & ShiftDownMask;
}
inline BitBoard ShiftLeft(BitBoard x) {
    return (x << 1) & ShiftLeftMask;
}
inline BitBoard ShiftRight(BitBoard x) {
    return (x >> 1) & ShiftRightMask;
}

constexpr BitBoard SetMask(int sq) {
    return BitBoard(1) << sq;
}
inline int Lsb(BitBoard x) {
    return std::countr_zero(x);
}
inline int Poplsb(BitBoard *x) {
    int sq = std::countr_zero(*x);
    *x &= *x - 1;
    return sq;
}
// Pops the first square in the order `side` reads the board (a1 first for White, a8 first for
// Black): the generators then list the moves of a position and of its colour mirror in mirrored
// order, which keeps an order-dependent search colour-symmetric.
inline int PopForSide(BitBoard *x, int side) {
    if (side == 0) return Poplsb(x);
    int sq = std::countr_zero(__builtin_bswap64(*x)) ^ 56;
    *x &= ~(BitBoard(1) << sq);
    return sq;
}
inline int Popcount(BitBoard x) {
    return std::popcount(x);
}
