// The score scale every floor shares: millipawns, the search infinity and the mate bounds.
#pragma once

// Search infinity and mate scores: a side mated at ply n scores n - Infinity; anything beyond
// MateBound in absolute value is a mate score.
constexpr int Infinity = 200000;
constexpr int MateBound = 100000;

constexpr bool IsMateScore(int score) {
    return score > MateBound || score < -MateBound;
}
