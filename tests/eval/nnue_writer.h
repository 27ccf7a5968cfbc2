// Network files with random weights for the tests, and the network's score worked out the
// plain way (every active feature of every piece summed afresh, wide integers) to hold the
// engine's accumulators and vector code against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board/position.h"

namespace nnue_test {

struct RandomNet {
    int hidden = 32;
    int buckets = 1;
    std::vector<int16_t> ft_weight, ft_bias, out_weight;
    std::vector<int32_t> out_bias;
    std::string description = "random weights for the tests";

    // Feature weights within the trainer's clip (|w| <= 505), so that accumulators stay exact;
    // biases wide enough that some hidden values sit at each end of the clamp.
    RandomNet(int h, int b, uint32_t seed) : hidden(h), buckets(b) {
        std::mt19937 rng(seed);
        auto draw = [&rng](int lo, int hi) {
            return std::uniform_int_distribution<int>(lo, hi)(rng);
        };
        for (int i = 0; i < 768 * h; i++)
            ft_weight.push_back(int16_t(draw(-505, 505) / 4));
        for (int i = 0; i < h; i++)
            ft_bias.push_back(int16_t(draw(-200, 400)));
        for (int i = 0; i < 2 * h * b; i++)
            out_weight.push_back(int16_t(draw(-127, 127)));
        for (int i = 0; i < b; i++)
            out_bias.push_back(draw(-20000, 20000));
    }

    std::string Bytes() const {
        std::string s = "VELKNNUE";
        auto u32 = [&s](uint32_t v) {
            for (int i = 0; i < 4; i++)
                s += char(v >> (8 * i));
        };
        auto i16s = [&s](const std::vector<int16_t> &v) {
            for (int16_t x : v)
                s += char(uint16_t(x) & 255), s += char(uint16_t(x) >> 8);
        };
        u32(1), u32(768), u32(uint32_t(hidden)), u32(uint32_t(buckets));
        i16s(ft_weight), i16s(ft_bias), i16s(out_weight);
        for (int32_t x : out_bias)
            u32(uint32_t(x));
        u32(uint32_t(description.size()));
        s += description;
        uint64_t h = 0xcbf29ce484222325ULL;
        for (unsigned char c : s)
            h = (h ^ c) * 0x100000001b3ULL;
        for (int i = 0; i < 8; i++)
            s += char(h >> (8 * i));
        return s;
    }

    // Centipawns for the side to move.
    int Score(const Position *p) const {
        int64_t acc[2][1024];
        for (int view = 0; view < 2; view++)
            for (int i = 0; i < hidden; i++)
                acc[view][i] = ft_bias[i];
        int pieces = 0;
        for (int s = 0; s < 64; s++) {
            const int cell = p->piece[s];
            if (!cell) continue;
            pieces++;
            const int c = cell > 0 ? 0 : 1, k = std::abs(cell) - 1;
            for (int view = 0; view < 2; view++) {
                const int f = ((c == view ? 0 : 1) * 6 + k) * 64 + (view == 0 ? s : s ^ 56);
                for (int i = 0; i < hidden; i++)
                    acc[view][i] += ft_weight[size_t(f) * hidden + i];
            }
        }
        const int b = std::min(buckets - 1, (pieces - 2) * buckets / 31);
        int64_t out = out_bias[b];
        const int own = p->turn == White ? 0 : 1;
        for (int i = 0; i < hidden; i++) {
            out +=
                std::clamp<int64_t>(acc[own][i], 0, 255) * out_weight[size_t(b) * 2 * hidden + i];
            out += std::clamp<int64_t>(acc[1 - own][i], 0, 255) *
                   out_weight[size_t(b) * 2 * hidden + hidden + i];
        }
        return int(out * 400 / (255 * 64));
    }
};

} // namespace nnue_test
