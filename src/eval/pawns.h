// Pawn structure: placement, doubled, isolated, backward pawns, duos, wing majorities,
// and the facts (passers, king shelter, patterns) that the other terms read.
#pragma once

#include "eval/weights.h"

#include "board/types.h"
#include "eval/side.h"

struct Position;

// Payload of a pawn cache entry: its field order and widths are fixed (24 bytes).
struct PawnFacts {
    BitBoard white_passers;
    BitBoard black_passers;
    int flags;
    signed char white_king_side; // shelter weakness of files f, g, h for White
    signed char black_king_side;
    signed char white_queen_side; // shelter weakness of files a, b, c for White
    signed char black_queen_side;
};
static_assert(sizeof(PawnFacts) == 24, "PawnFacts is the fixed pawn cache payload");

// flags bits.
enum PawnFlag : int {
    PawnsOnKingSide = 1,
    PawnsOnQueenSide = 2,
    FianchettoWhiteKingSide = 4,
    FianchettoWhiteQueenSide = 8,
    FianchettoBlackKingSide = 16,
    FianchettoBlackQueenSide = 32,
    QueensPawnOpening = 64,
};

// Pawn sets that make up each fianchetto pattern.
constexpr BitBoard FianchettoMaskWhiteKingSide = (1ULL << f2) | (1ULL << g3) | (1ULL << h2);
constexpr BitBoard FianchettoMaskWhiteQueenSide = (1ULL << a2) | (1ULL << b3) | (1ULL << c2);
constexpr BitBoard FianchettoMaskBlackKingSide = (1ULL << f7) | (1ULL << g6) | (1ULL << h7);
constexpr BitBoard FianchettoMaskBlackQueenSide = (1ULL << a7) | (1ULL << b6) | (1ULL << c7);

// Pawn score from the pawn cache (keyed by pkey), computing and storing it on a miss.
int ScorePawnsHashed(const Position *p, PawnFacts *pf);

// Pawn score computed from scratch; writes every field of *pf.
int ScorePawns(const Position *p, PawnFacts *pf);

// The same by side (a wing majority counts for the side holding it).
SideScores ScorePawnSides(const Position *p, PawnFacts *pf);

// The per-colour fields of PawnFacts by colour, for terms written once for both colours.
template <int C> constexpr BitBoard PassersOf(const PawnFacts &pf) {
    return C == White ? pf.white_passers : pf.black_passers;
}
template <int C> constexpr int KingSideShelterOf(const PawnFacts &pf) {
    return C == White ? pf.white_king_side : pf.black_king_side;
}
template <int C> constexpr int QueenSideShelterOf(const PawnFacts &pf) {
    return C == White ? pf.white_queen_side : pf.black_queen_side;
}
template <int C> constexpr int FianchettoFlag(bool king_side) {
    if (C == White) return king_side ? FianchettoWhiteKingSide : FianchettoWhiteQueenSide;
    return king_side ? FianchettoBlackKingSide : FianchettoBlackQueenSide;
}
template <int C> constexpr BitBoard FianchettoMask(bool king_side) {
    if (C == White) return king_side ? FianchettoMaskWhiteKingSide : FianchettoMaskWhiteQueenSide;
    return king_side ? FianchettoMaskBlackKingSide : FianchettoMaskBlackQueenSide;
}
