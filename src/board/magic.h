// Slider attacks for any occupancy by magic multiplication.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr unsigned int RookTableSize = 102400;
constexpr unsigned int BishopTableSize = 5248;

extern const uint64_t rook_magics[64];
extern const uint64_t bishop_magics[64];
extern const uint8_t rook_index_bits[64];
extern const uint8_t bishop_index_bits[64];
extern uint64_t rook_blocker_mask[64]; // every ray square but the last one
extern uint64_t bishop_blocker_mask[64];
extern uint64_t rook_table[RookTableSize];
extern uint64_t bishop_table[BishopTableSize];
extern uint16_t rook_table_offsets[64]; // half the entry index (the h8 block starts at 98304)
extern uint16_t bishop_table_offsets[64];

// Fills the blocker masks and both attack tables; asserts the table sizes.
void InitMagic();

inline unsigned int RookIndex(int sq, uint64_t occupied) {
    return unsigned(((occupied & rook_blocker_mask[sq]) * rook_magics[sq]) >>
                    (64 - rook_index_bits[sq]));
}
inline unsigned int BishopIndex(int sq, uint64_t occupied) {
    return unsigned(((occupied & bishop_blocker_mask[sq]) * bishop_magics[sq]) >>
                    (64 - bishop_index_bits[sq]));
}

// Attack sets including the first occupied square of each ray, whatever its colour.
inline uint64_t RookAttacks(int sq, uint64_t occupied) {
    return rook_table[2u * rook_table_offsets[sq] + RookIndex(sq, occupied)];
}
inline uint64_t BishopAttacks(int sq, uint64_t occupied) {
    return bishop_table[bishop_table_offsets[sq] + BishopIndex(sq, occupied)];
}
inline uint64_t QueenAttacks(int sq, uint64_t occupied) {
    return RookAttacks(sq, occupied) | BishopAttacks(sq, occupied);
}
