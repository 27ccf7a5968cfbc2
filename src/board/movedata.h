// Attack sets of the leapers and the eight line directions, computed at compile time.
#pragma once

#include <array>

#include "board/types.h"

namespace movedata_detail {

constexpr BitBoard StepSet(int sq, const int (*steps)[2], int count) {
    BitBoard set = 0;
    for (int i = 0; i < count; i++) {
        int f = SquareFile(sq) + steps[i][0], r = SquareRank(sq) + steps[i][1];
        if (f >= 0 && f < 8 && r >= 0 && r < 8) set |= BitBoard(1) << MakeSquare(f, r);
    }
    return set;
}

constexpr int KnightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                   {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int KingSteps[8][2] = {{0, 1},  {1, 1},   {1, 0},  {1, -1},
                                 {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
constexpr int WhitePawnSteps[2][2] = {{-1, 1}, {1, 1}};
constexpr int BlackPawnSteps[2][2] = {{-1, -1}, {1, -1}};

constexpr std::array<BitBoard, 64> Table(const int (*steps)[2], int count) {
    std::array<BitBoard, 64> t{};
    for (int sq = 0; sq < 64; sq++)
        t[sq] = StepSet(sq, steps, count);
    return t;
}

} // namespace movedata_detail

inline constexpr std::array<BitBoard, 64> KnightEPM =
    movedata_detail::Table(movedata_detail::KnightSteps, 8);
inline constexpr std::array<BitBoard, 64> KingEPM =
    movedata_detail::Table(movedata_detail::KingSteps, 8);
// [White]: the squares diagonally ahead toward rank 8; [Black]: toward rank 1.
inline constexpr std::array<std::array<BitBoard, 64>, 2> PawnEPM = {
    movedata_detail::Table(movedata_detail::WhitePawnSteps, 2),
    movedata_detail::Table(movedata_detail::BlackPawnSteps, 2)};

// Direction steps on the 16 x 8 board (index = rank * 16 + file).
inline constexpr int QueenDirs[8] = {16, 1, -16, -1, 15, 17, -15, -17};
