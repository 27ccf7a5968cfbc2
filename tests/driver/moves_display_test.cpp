// The "moves" display: generation order, check, plausibility and exchange notes, quiet checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/position.h"
#include "driver/commands.h"

namespace {

// Frees through FreePosition, so a position is released even when an assertion leaves the test
// early.
struct PositionDeleter {
    void operator()(Position *p) const { FreePosition(p); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;

// A rejected EPD records a failure here but still hands the null pointer back to the caller.
PositionPtr FromEPD(const std::string &epd) {
    PositionPtr p(CreatePositionFromEPD(epd.c_str()));
    EXPECT_NE(p, nullptr) << epd;
    return p;
}

std::string CaptureShowMoves(Position *p) {
    ::testing::internal::CaptureStdout();
    ShowMoves(p);
    return ::testing::internal::GetCapturedStdout();
}

TEST(Notation, ShowMovesListsInGenerationOrder) {
    PositionPtr p = FromEPD("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(CaptureShowMoves(p.get()),
              "Na3 Nc3 Nf3 Nh3 a3 a4 b3 b4 c3 c4 d3 d4 e3 e4 f3 f4 g3 g4 h3 h4 \n");
}

TEST(Notation, ShowMovesMarksChecksAndExchanges) {
    PositionPtr p = FromEPD("4k3/8/8/3p4/4P3/8/8/R3K3 w Q -");
    const std::string out = CaptureShowMoves(p.get());
    // With a start position of 0, rfind can match only at the very beginning, so the capture has
    // to be the first move listed. Its note of 100 is the pawn won on d5, which nothing defends.
    EXPECT_EQ(out.rfind("exd5 (100) ", 0), 0u) << out;
    EXPECT_NE(out.find(" Ra8+ (check) "), std::string::npos) << out;
    EXPECT_NE(out.find(" O-O-O "), std::string::npos) << out;
    EXPECT_EQ(out.find("rejected"), std::string::npos) << out;
    EXPECT_NE(out.find("\nChecks: Ra8+ \n"), std::string::npos) << out;

    // A pinned knight's "checks" are no moves and are not listed.
    PositionPtr pinned = FromEPD("4k3/4r3/8/8/4N3/8/8/4K3 w - -");
    // Nd6 and Nf6 would attack the king on e8, but either move opens the e-file between the rook
    // on e7 and White's king on e1.
    const std::string out2 = CaptureShowMoves(pinned.get());
    EXPECT_EQ(out2.find("Checks:"), std::string::npos) << out2;
    EXPECT_EQ(out2.find("Nd6"), std::string::npos) << out2;
}

} // namespace
