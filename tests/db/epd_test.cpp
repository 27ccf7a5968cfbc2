#include "db/epd.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/heap.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"

namespace {

struct PositionDeleter {
    void operator()(Position *p) const { FreePosition(p); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;

// An EPD record read as the test suite reads it: the position, then its operations; the
// reports of both go to *out.
struct Record {
    PositionPtr p;
    EpdOperations ops;
};
Record Read(const std::string &epd, std::string *out = nullptr) {
    testing::internal::CaptureStdout();
    const char *rest = nullptr;
    Record r{PositionPtr(CreatePositionFromEPD(epd.c_str(), &rest)), {}};
    EXPECT_NE(r.p, nullptr) << epd;
    if (r.p) r.ops = ReadEpdOperations(r.p.get(), rest);
    std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return r;
}

std::vector<move_t> Legal(Position *p) {
    heap *h = AllocateHeap();
    LegalMoves(p, h);
    std::vector<move_t> all(h->data + h->current_section->start, h->data + h->current_section->end);
    FreeHeap(h);
    return all;
}

// An EPD record without move counters may give the full-move number as "fmvn".
TEST(EpdOperations, FullMoveNumberOperation) {
    Record r = Read("4k3/8/8/8/8/8/8/4K3 b - - bm Kd7; fmvn 12;");
    EXPECT_EQ(MoveNumber(r.p.get()), 12);
    EXPECT_EQ(r.ops.best[0], MakeMove(e8, d7, 0));
    r = Read("4k3/8/8/8/8/8/8/4K3 w - - fmvn 0;");
    EXPECT_EQ(MoveNumber(r.p.get()), 1);
}

TEST(EpdOperations, BestAndAvoidMoveLists) {
    std::string out;
    Record r = Read("4k3/8/8/8/8/8/8/4K3 b - - bm Kd7;", &out);
    EXPECT_EQ(out, "best move is Kd7\n");
    EXPECT_EQ(r.ops.best[0], MakeMove(e8, d7, 0));
    EXPECT_EQ(r.ops.best[1], 0);
    EXPECT_EQ(r.ops.avoid[0], 0);

    // A piece move in coordinates is no SAN word; a pawn capture in coordinates is.
    r = Read("4k3/8/8/4N3/8/7p/6P1/4K3 w - - bm e5f7 g2h3 Nf7; am Kd2 Kf1; id \"x\";", &out);
    EXPECT_EQ(out, "best move is gxh3\nbest move is Nf7\nbad move is Kd2\nbad move is Kf1\n");
    EXPECT_EQ(r.ops.best[0], MakeMove(g2, h3, CaptureMove));
    EXPECT_EQ(r.ops.best[1], MakeMove(e5, f7, 0));
    EXPECT_EQ(r.ops.best[2], 0);
    EXPECT_EQ(r.ops.avoid[0], MakeMove(e1, d2, 0));
    EXPECT_EQ(r.ops.avoid[2], 0);

    // A text without operations, or none at all, gives empty lists.
    r = Read("4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(r.ops.best[0], 0);
    EXPECT_EQ(r.ops.avoid[0], 0);
    EpdOperations none = ReadEpdOperations(r.p.get(), nullptr);
    EXPECT_EQ(none.best[0], 0);
    EXPECT_EQ(none.avoid[0], 0);
}

TEST(EpdOperations, LongMoveListStopsAt63AndListsEachMoveOnce) {
    // 218 legal moves, each written twice: the first 63 different ones are kept.
    const std::string fen = "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -";
    Record many = Read(fen);
    ASSERT_NE(many.p, nullptr);
    std::string epd = fen + " bm";
    for (move_t move : Legal(many.p.get())) {
        char san[16];
        SAN(many.p.get(), move, san);
        epd += std::string(" ") + san + " " + san;
    }
    std::string out;
    Record r = Read(epd, &out);
    std::set<int> seen;
    int n = 0;
    while (r.ops.best[n])
        seen.insert(r.ops.best[n++]);
    EXPECT_EQ(n, 63);
    EXPECT_EQ(seen.size(), 63u);

    epd = "4k3/8/8/8/8/8/8/4K3 w - - bm";
    for (int i = 0; i < 5000; i++)
        epd += " Kd1";
    r = Read(epd, &out);
    EXPECT_EQ(r.ops.best[0], MakeMove(e1, d1, 0));
    EXPECT_EQ(r.ops.best[1], 0);
    EXPECT_EQ(out, "best move is Kd1\n");
}

} // namespace
