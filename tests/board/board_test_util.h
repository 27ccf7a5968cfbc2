// Helpers of the board tests: owned positions and an independent check of every derived field.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/heap.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/random.h"
#include "test_support.h"

namespace board_test {

// A perft suite of tests/data: the position of each line and its ";Dn count" fields in order.
struct PerftLine {
    std::string epd;
    std::vector<long long> counts; // counts[d - 1] for depth d
};

inline std::vector<PerftLine> ReadPerftLines(const std::string &file) {
    std::vector<PerftLine> lines;
    for (const std::string &line : DataLines(TestData(file))) {
        PerftLine entry{line.substr(0, line.find(';')), {}};
        for (size_t at = line.find(";D"); at != std::string::npos; at = line.find(";D", at + 1)) {
            int depth = 0;
            long long count = 0;
            std::sscanf(line.c_str() + at, ";D%d %lld", &depth, &count);
            if (depth == int(entry.counts.size()) + 1) entry.counts.push_back(count);
        }
        lines.push_back(entry);
    }
    return lines;
}

struct PositionDeleter {
    void operator()(Position *p) const { FreePosition(p); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;

inline PositionPtr FromEPD(const std::string &epd) {
    PositionPtr p(CreatePositionFromEPD(epd.c_str()));
    EXPECT_NE(p, nullptr) << epd;
    return p;
}

struct HeapDeleter {
    void operator()(heap *h) const { FreeHeap(h); }
};
using HeapPtr = std::unique_ptr<heap, HeapDeleter>;
inline HeapPtr NewHeap() {
    return HeapPtr(AllocateHeap());
}

inline std::vector<move_t> Legal(Position *p) {
    HeapPtr h = NewHeap();
    LegalMoves(p, h.get());
    return std::vector<move_t>(h->data + h->current_section->start,
                               h->data + h->current_section->end);
}

// Attack sets walked square by square on the cells alone, independent of the tables under test.
inline void ReferenceAttacks(const Position *p, BitBoard atk_to[64], BitBoard atk_from[64]) {
    static const int steps[8][2] = {{0, 1}, {1, 0},  {0, -1}, {-1, 0},
                                    {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    static const int knight[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                     {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (int s = 0; s < 64; s++)
        atk_to[s] = atk_from[s] = 0;
    auto on = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
    for (int s = 0; s < 64; s++) {
        int cell = p->piece[s], type = cell < 0 ? -cell : cell;
        int f = s & 7, r = s >> 3;
        BitBoard set = 0;
        if (type == Pawn) {
            int dr = cell > 0 ? 1 : -1;
            for (int df : {-1, 1})
                if (on(f + df, r + dr)) set |= SetMask((r + dr) * 8 + f + df);
        } else if (type == Knight) {
            for (auto &k : knight)
                if (on(f + k[0], r + k[1])) set |= SetMask((r + k[1]) * 8 + f + k[0]);
        } else if (type == King) {
            for (auto &k : steps)
                if (on(f + k[0], r + k[1])) set |= SetMask((r + k[1]) * 8 + f + k[0]);
        } else if (type >= Bishop && type <= Queen) {
            for (int d = type == Bishop ? 4 : 0; d < (type == Rook ? 4 : 8); d++) {
                for (int g = f + steps[d][0], q = r + steps[d][1]; on(g, q);
                     g += steps[d][0], q += steps[d][1]) {
                    set |= SetMask(q * 8 + g);
                    if (p->piece[q * 8 + g]) break;
                }
            }
        }
        atk_to[s] = set;
        for (int t = 0; t < 64; t++)
            if (set & SetMask(t)) atk_from[t] |= SetMask(s);
    }
}

// Every derived field of p equals a full recomputation and the independent attack walk. The key
// kept by moves counts "no en-passant square" as HashKeysEP[0]; a key from scratch leaves it out,
// so the two differ by HashKeysEP[0] once for the current square and once for the set-up's.
inline void ExpectConsistent(const Position *p, const std::string &where,
                             bool setupHadEnPassant = false) {
    SCOPED_TRACE(where);
    // A stale frame answers attackers from the lookups; taken before the tables get filled.
    BitBoard looked_up[2][64];
    const bool stale = !p->frame->fresh;
    for (int c = White; c <= Black; c++)
        for (int s = 0; s < 64; s++)
            looked_up[c][s] = AttackersBy(p, s, c);
    ASSERT_EQ(stale, !p->frame->fresh) << "asking for attackers filled the tables";
    Position fresh = *p;
    AtkFrame tables; // a plain copy would recompute p's own tables
    UseFrame(&fresh, &tables);
    RecalcAttacks(&fresh);
    ASSERT_EQ(0, std::memcmp(AtkTo(p), tables.to, AtkTableBytes));
    ASSERT_EQ(0, std::memcmp(AtkFrom(p), tables.fr, AtkTableBytes));
    ASSERT_TRUE(p->frame->fresh);
    for (int c = White; c <= Black; c++)
        for (int s = 0; s < 64; s++)
            ASSERT_EQ(looked_up[c][s], tables.fr[s] & p->mask[c][0]) << "square " << s;
    ASSERT_EQ(0, std::memcmp(p->mask, fresh.mask, sizeof p->mask));
    ASSERT_EQ(p->sliding_pieces, fresh.sliding_pieces);
    ASSERT_EQ(p->pkey, fresh.pkey);
    ASSERT_EQ(p->hkey, fresh.hkey ^ (p->en_passant ? HashKeysEP[0] : 0) ^
                           (setupHadEnPassant ? HashKeysEP[0] : 0));
    for (int c = White; c <= Black; c++) {
        ASSERT_EQ(p->material[c], fresh.material[c]);
        ASSERT_EQ(p->non_pawn[c], fresh.non_pawn[c]);
        ASSERT_EQ(p->material_signature[c], fresh.material_signature[c]);
        ASSERT_EQ(p->king_sq[c], fresh.king_sq[c]);
    }
    ASSERT_EQ(p->act_log, p->game_log + p->ply);
    ASSERT_LT(p->ply, p->game_log_size);
    BitBoard to[64], fr[64];
    ReferenceAttacks(p, to, fr);
    ASSERT_EQ(0, std::memcmp(AtkTo(p), to, sizeof to));
    ASSERT_EQ(0, std::memcmp(AtkFrom(p), fr, sizeof fr));
}

// A position as it was: the record with a copy of its attack tables (a plain copy of the record
// points to the position's own frames, which later moves rewrite).
struct Record {
    Position position;
    AtkFrame tables;
};
inline Record Snap(const Position *p) {
    return {*p, *Attacks(p)};
}

// Field by field (padding aside): the record is exactly as it was.
inline void ExpectSameRecord(const Position *a, const Record &r, const std::string &where) {
    const Position *b = &r.position;
    SCOPED_TRACE(where);
    ASSERT_EQ(0, std::memcmp(AtkTo(a), r.tables.to, AtkTableBytes));
    ASSERT_EQ(0, std::memcmp(AtkFrom(a), r.tables.fr, AtkTableBytes));
    ASSERT_EQ(0, std::memcmp(a->mask, b->mask, sizeof a->mask));
    ASSERT_EQ(0, std::memcmp(a->piece, b->piece, sizeof a->piece));
    ASSERT_EQ(a->sliding_pieces, b->sliding_pieces);
    ASSERT_EQ(a->hkey, b->hkey);
    ASSERT_EQ(a->pkey, b->pkey);
    ASSERT_EQ(a->act_log - a->game_log, b->act_log - b->game_log);
    ASSERT_EQ(a->ply, b->ply);
    ASSERT_EQ(a->castle, b->castle);
    ASSERT_EQ(a->en_passant, b->en_passant);
    ASSERT_EQ(a->turn, b->turn);
    for (int c = White; c <= Black; c++) {
        ASSERT_EQ(a->material[c], b->material[c]);
        ASSERT_EQ(a->non_pawn[c], b->non_pawn[c]);
        ASSERT_EQ(a->material_signature[c], b->material_signature[c]);
        ASSERT_EQ(a->king_sq[c], b->king_sq[c]);
        ASSERT_EQ(a->out_of_book_cnt[c], b->out_of_book_cnt[c]);
    }
}

} // namespace board_test
