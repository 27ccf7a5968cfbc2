// Shared chess vocabulary: squares, pieces, colours, move codes, bit sets, keys, probe answers.
#pragma once

#include <cstdint>

using BitBoard = uint64_t;
using hash_t = uint64_t;
using move_t = int32_t;

// clang-format off
enum Square : int {
    a1, b1, c1, d1, e1, f1, g1, h1,
    a2, b2, c2, d2, e2, f2, g2, h2,
    a3, b3, c3, d3, e3, f3, g3, h3,
    a4, b4, c4, d4, e4, f4, g4, h4,
    a5, b5, c5, d5, e5, f5, g5, h5,
    a6, b6, c6, d6, e6, f6, g6, h6,
    a7, b7, c7, d7, e7, f7, g7, h7,
    a8, b8, c8, d8, e8, f8, g8, h8
};
// clang-format on

enum Piece : int {
    Neutral = 0,
    Pawn = 1,
    Knight = 2,
    Bishop = 3,
    Rook = 4,
    Queen = 5,
    King = 6,
    BPawn = 7
};

enum Color : int { White = 0, Black = 1 };

constexpr int OPP(int color) {
    return color ^ 1;
}

// Move code flag bits and masks.
constexpr move_t CaptureMove = 0x2000;
constexpr move_t ShortCastleMove = 0x4000;
constexpr move_t LongCastleMove = 0x8000;
constexpr move_t DoubleStepMove = 0x10000;
constexpr move_t EnPassantMove = 0x100000;
constexpr move_t NullMove = 0x200000;

constexpr move_t CastleMoves = 0xc000;
// A castle's code also holds its rook's file, XOR the corner's (h for the king's side, a for the
// queen's): the standard castles' codes have none of these bits.
constexpr int CastleRookShift = 22;
constexpr move_t CastleRookBits = move_t(7) << CastleRookShift;
constexpr move_t PromotionMask = 0xe0000;
constexpr move_t CaptureOrEnPassant = 0x102000;
constexpr move_t TacticalMoves = 0x1e2000;
constexpr move_t IrreversibleMoves = 0xee000;

constexpr move_t WhiteShortCastle = 0x4184;
constexpr move_t WhiteLongCastle = 0x8084;
constexpr move_t BlackShortCastle = 0x4fbc;
constexpr move_t BlackLongCastle = 0x8ebc;

inline constexpr char PieceName[] = " PNBRQK";
inline constexpr int8_t CastleMask[2][2] = {{1, 2}, {4, 8}};

// Answers of the table and cache probes and of the endgame recognizers.
enum LookupResult : int {
    ExactScore = 0,
    LowerBound = 1,
    UpperBound = 2,
    Useful = 3,
    Useless = 4,
    OnEvaluation = 5
};

// Piece values in millipawns by piece type; owned and changed by the evaluation.
extern int Value[7];

constexpr int SquareFile(int sq) {
    return sq & 7;
}
constexpr int SquareRank(int sq) {
    return sq >> 3;
}
constexpr int MakeSquare(int file, int rank) {
    return rank * 8 + file;
}
