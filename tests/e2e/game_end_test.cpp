// Playing both sides at the console in force mode: moves in every accepted spelling, the move
// display, and the result line after the game has ended.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

// Text between the first occurrence of `from` and the next occurrence of `to` after it.
std::string Between(const std::string &out, const std::string &from, const std::string &to) {
    const size_t start = out.find(from);
    if (start == std::string::npos) return "";
    const size_t end = out.find(to, start + from.size());
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(GameEnd, WhiteMatesAndTheResultIsAnnouncedOnce) {
    e2e::Result r = e2e::RunVelk("force\ne4\ne5\nQh5\nNc6\nBc4\nNf6\nQxf7#\nKe7\nd\n");
    EXPECT_EQ(r.exit_code, 0);
    // Printed right after the mating move, before the next prompt, and not again after the
    // refused move or the board display.
    EXPECT_TRUE(r.Has("White(4): 1-0 {White mates}\nBlack(4): ")) << r.out;
    EXPECT_TRUE(r.Has("Black(4): Illegal move: Ke7\nBlack(4): ")) << r.out;
    EXPECT_TRUE(r.Has("a   b   c   d   e   f   g   h\nBlack(4): ")) << r.out;
    EXPECT_EQ(r.Count("1-0 {White mates}"), 1) << r.out;
    EXPECT_FALSE(r.Has("0-1")) << r.out;
    EXPECT_NE(r.File("Velk.log").find("1-0 {White mates}"), std::string::npos);
}

TEST(GameEnd, BlackMates) {
    e2e::Result r = e2e::RunVelk("force\nf3\ne5\ng4\nQh4#\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("Black(2): 0-1 {Black mates}\nWhite(3): ")) << r.out;
    EXPECT_FALSE(r.Has("1-0")) << r.out;
}

TEST(GameEnd, ThirdOccurrenceIsADraw) {
    e2e::Result r = e2e::RunVelk("force\nNf3\nNf6\nNg1\nNg8\nNf3\nNf6\nNg1\nNg8\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("Black(4): 1/2-1/2 {Draw by repetition}\nWhite(5): ")) << r.out;
    // Not after the second occurrence.
    EXPECT_FALSE(r.Has("Black(2): 1/2-1/2")) << r.out;
    EXPECT_FALSE(r.Has("White(4): 1/2-1/2")) << r.out;
}

TEST(GameEnd, StalemateAndBareKingsFromSetUpPositions) {
    e2e::Result r = e2e::RunVelk("force\nepd 7k/8/6K1/8/8/8/8/5Q2 w - -\nQf7\n");
    EXPECT_TRUE(r.Has("1/2-1/2 {Stalemate}\n")) << r.out;

    e2e::Result bare = e2e::RunVelk("force\nepd 8/8/4k3/8/3q4/2K5/8/8 w - -\nKxd4\n");
    EXPECT_TRUE(bare.Has("1/2-1/2 {Insufficient material}\n")) << bare.out;
}

// Material that can never mate ends the game at the console too: announced once, and the engine
// does not play on (asked to, it gives the result again).
TEST(GameEnd, DeadDrawnMaterialEndsTheGame) {
    struct Case {
        std::string input;
        int results;
    };
    for (const Case &c : {Case{"epd 8/8/8/4k3/8/8/8/4KB2 w - -\nlevel fixed/5\ngo\n", 2},
                          Case{"epd 8/8/8/4k3/8/2n5/1B6/4K3 w - -\nlevel fixed/5\nBxc3\n", 1}}) {
        e2e::Result r = e2e::RunVelk(c.input);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.Count("1/2-1/2 {Insufficient material}\n"), c.results) << r.out;
        EXPECT_FALSE(r.Has("Score")) << c.input << r.out; // no search header
    }
}

TEST(TypedMoves, EverySpellingPlays) {
    // SAN, coordinates, "0-0" and "O-O"; the move list afterwards shows check and exchange notes.
    e2e::Result r =
        e2e::RunVelk("force\ne2e4\ne5\nNf3\nb8c6\nBc4\nBc5\n0-0\nNf6\nd3\nO-O\nmoves\n");
    EXPECT_EQ(r.exit_code, 0);
    const std::string list = Between(r.out, "White(6): ", "\n");
    EXPECT_EQ(list.rfind("White(6): Nxe5 (-200) Bxf7+ (check) (-200) ", 0), 0u) << r.out;
    EXPECT_NE(list.find(" Kh1 "), std::string::npos) << list; // castled king on g1
    EXPECT_EQ(list.find("O-O"), std::string::npos) << list;

    // Promotion typed in coordinates, with the piece letter in either case.
    e2e::Result promo = e2e::RunVelk("force\nepd 8/4P3/8/8/8/8/k7/4K3 w - -\ne7e8n\nd\n");
    EXPECT_TRUE(promo.Has("8 |   |   |   |   | N |")) << promo.out;
    e2e::Result queen = e2e::RunVelk("force\nepd 8/4P3/8/8/8/8/k7/4K3 w - -\ne7e8\ne8=Q\nd\n");
    EXPECT_TRUE(queen.Has("8 |   |   |   |   | Q |")) << queen.out;
}

} // namespace
