// Recognizer answers on small endings and the signature dispatch.
#include "endgame/recog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/position.h"

namespace {

// Far above every score in the table, so it cannot be mistaken for an expected one. The tests also
// preload it into their score variables, so a row with a real expected score fails if the probe
// leaves the variable unwritten.
constexpr int Any = 1 << 30; // the score is not checked

// One position with the answer it must get. Each row is used twice: as a parameter of
// RecognizerCase and, with its colours exchanged, in AnswersAreColourSymmetric.
struct RecogCase {
    // Becomes the test name once other characters are replaced by underscores, so two rows must
    // differ in more than punctuation; googletest rejects duplicate names.
    const char *name;
    // Keep both fields after the side to move at "-": MirroredFen writes them that way whatever
    // the row holds.
    const char *fen;
    LookupResult result;
    // Counted for the side to move, so a lone king to move against a winning side gets a negative
    // number. With the bishop pair, kings on a1 and d4 are 3 apart: 7000 + 2000 - 125 * 3 = 8625,
    // expected as -8625.
    int score;
};

// Scores use the default piece values: minor pieces 3500, a pawn 1000.
const RecogCase Cases[] = {
    {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - -", ExactScore, 0},
    {"knight, white to move", "4k3/8/8/8/8/8/8/3NK3 w - -", ExactScore, 0},
    {"knight, black to move", "4k3/8/8/8/8/8/8/3NK3 b - -", ExactScore, 0},
    {"two black knights", "3nk1n1/8/8/8/8/8/8/4K3 w - -", ExactScore, 0},
    {"three knights", "4k3/8/8/8/8/8/8/1NNNK3 w - -", Useless, Any},
    {"one bishop", "4k3/8/8/8/8/8/8/2B1K3 b - -", ExactScore, 0},
    {"two bishops on dark squares", "4k3/8/8/8/8/4B3/8/2B1K3 w - -", ExactScore, 0},
    // 7000 + 2000 - 250 * 0 (corner) - 125 * 2 (king distance)
    {"bishop pair, strong side to move", "8/8/8/8/8/2K5/8/k1B2B2 w - -", LowerBound, 8750},
    {"bishop pair, defender on the edge at distance 2", "8/8/8/8/8/2K5/8/k1B2B2 b - -", Useless,
     Any},
    {"bishop pair, defender to move", "8/8/8/8/3K4/8/8/k1B2B2 b - -", UpperBound, -8625},
    {"bishop pair, defender attacks a bishop", "8/8/8/8/3K4/8/1B6/k4B2 b - -", Useless, Any},
    {"black bishop pair", "2b1kb2/8/8/8/8/8/8/3K4 b - -", LowerBound,
     7000 + 2000 - 250 * 3 - 125 * 7},
    // 3000 + 7000 + KBNKTab - 125 * 2
    {"bishop and knight, dark bishop, king in its corner", "7k/8/5K2/4B3/3N4/8/8/8 w - -",
     LowerBound, 10250},
    {"bishop and knight, light bishop, king in the wrong corner", "7k/8/5K2/8/3NB3/8/8/8 w - -",
     LowerBound, 10050},
    {"bishop and knight, defender to move", "7k/8/5K2/8/3NB3/8/8/8 b - -", Useless, Any},
    {"bishop and knight, defender to move off the edge", "8/6k1/8/4K3/3NB3/8/8/8 b - -", UpperBound,
     -(10000 + 300 - 250)},
    {"bishop and knight, defender takes the knight", "7k/6N1/4K3/8/4B3/8/8/8 b - -", Useless, Any},
    {"bishop and knight, two pieces attacked", "8/8/8/8/8/2K5/B7/kN6 w - -", Useless, Any},
    {"bishop and knight, one piece attacked, strong side to move", "8/8/8/8/2BK4/8/8/kN6 w - -",
     LowerBound, 10000 + 300 - 375},
    {"bishop and knight, one piece attacked, defender to move", "8/8/8/8/2BK4/8/8/kN6 b - -",
     Useless, Any},
    {"wrong rook pawns", "1k6/8/8/8/P7/P7/8/2B1K3 w - -", ExactScore, 0},
    {"rook pawns, right bishop", "1k6/8/8/8/P7/P7/8/3BK3 w - -", Useless, Any},
    {"wrong bishop, pawn off the rook file", "1k6/8/8/8/P7/P7/1P6/2B1K3 w - -", Useless, Any},
    {"wrong bishop, defender far from the corner", "8/8/8/3k4/P7/P7/8/2B1K3 w - -", Useless, Any},
    {"black h-pawn, wrong bishop", "4k3/2b5/8/8/7p/8/8/6K1 w - -", ExactScore, 0},
    {"black h-pawn, right bishop", "4k3/8/2b5/8/7p/8/8/6K1 w - -", Useless, Any},
    {"wrong rook pawn against pawns, strong side to move", "1k6/7p/8/8/P7/P7/8/2B1K3 w - -",
     UpperBound, 0},
    {"wrong rook pawn against pawns, defender to move", "1k6/7p/8/8/P7/P7/8/2B1K3 b - -",
     LowerBound, 0},
    {"bishop against pawns", "8/8/8/3k4/8/8/p7/2B1K3 w - -", UpperBound, 0},
    {"bishop against pawns, pawn side to move", "8/8/8/3k4/8/8/p7/2B1K3 b - -", LowerBound, 0},
    {"bishop against pawns, pawn king on the edge", "8/8/8/k7/8/8/p7/2B1K3 w - -", Useless, Any},
    {"two bishops against pawns", "8/8/8/3k4/8/8/p7/2BBK3 w - -", Useless, Any},
    {"knight against pawn, pawn king on the edge", "8/8/8/8/7k/8/p7/1N2K3 w - -", Useless, Any},
    {"knight against pawn", "8/8/8/8/6k1/8/p7/1N2K3 w - -", UpperBound, 0},
    {"knight against pawn, pawn side to move", "8/8/8/8/6k1/8/p7/1N2K3 b - -", LowerBound, 0},
    {"two knights against pawn", "8/8/8/8/6k1/8/p7/1NN1K3 w - -", Useless, Any},
    {"knight against bishop", "8/8/3k4/8/8/3K4/8/2N2b2 w - -", ExactScore, 0},
    {"knight against bishop, king on the edge", "3k4/8/8/8/8/3K4/8/2N2b2 w - -", Useless, Any},
    {"knight and pawn against bishop", "8/8/3k4/8/8/3K4/P7/2N2b2 w - -", Useless, Any},
    {"bishop and knight against knight", "4k3/8/8/8/3n4/8/8/2BNK3 w - -", Useless, Any},
    {"bishop and pawn against bishop", "4k3/8/8/8/3b4/8/P7/2B1K3 w - -", Useless, Any},
    {"rook", "4k3/8/8/8/8/8/8/R3K3 w - -", Useless, Any},
    {"queen", "4k3/8/8/8/8/8/8/Q3K3 w - -", Useless, Any},
};

class RecognizerCase : public testing::TestWithParam<RecogCase> {};

TEST_P(RecognizerCase, Answers) {
    const RecogCase &c = GetParam();
    Position *p = CreatePositionFromEPD(c.fen);
    // The assertion leaves the test body at once, so a rejected FEN never reaches the probe.
    ASSERT_NE(p, nullptr) << c.fen;
    int score = Any;
    EXPECT_EQ(ProbeRecognizer(p, &score), c.result) << c.fen;
    // Rows expecting Useless carry Any, since no score is promised with that answer.
    if (c.score != Any) {
        EXPECT_EQ(score, c.score) << c.fen;
    }
    FreePosition(p);
}

INSTANTIATE_TEST_SUITE_P(Endings, RecognizerCase, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<RecogCase> &info) {
                             std::string name;
                             // Googletest takes only letters, digits and underscores here:
                             // "knight, white to move" becomes knight__white_to_move.
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The registered pairs, with either colour strong, and nothing else reaches a recognizer.
TEST(RecognizerTable, ExactlyTheRegisteredPairsDispatch) {
    // A signature tells which kinds of piece a side has, not how many: two knights have no entry
    // of their own, though the table above expects an answer for them. Each pair is listed in one
    // order only.
    const std::set<std::pair<int, int>> registered = {
        {0, 0},
        {Sig(0, 1, 0, 0, 0), 0},
        {Sig(0, 0, 1, 0, 0), 0},
        {Sig(0, 1, 1, 0, 0), 0},
        {Sig(1, 0, 1, 0, 0), 0},
        {Sig(0, 0, 1, 0, 0), Sig(1, 0, 0, 0, 0)},
        {Sig(1, 0, 1, 0, 0), Sig(1, 0, 0, 0, 0)},
        {Sig(0, 1, 0, 0, 0), Sig(1, 0, 0, 0, 0)},
        {Sig(0, 1, 0, 0, 0), Sig(0, 0, 1, 0, 0)},
    };
    // Walks all 32 * 32 ordered pairs, so a missing registration and a surplus one both fail.
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b) {
            // Trying both orders makes either colour the strong side.
            bool expected = registered.count({a, b}) || registered.count({b, a});
            // Both gates must open: a non-null entry at the pair's index, and bit b in the mask of
            // signature a. The shift binds tighter than the &, so this tests (mask >> b) & 1.
            bool reached = Recognizers[RecognizerIndex(a, b)] && (RecognizerAvailable[a] >> b & 1);
            EXPECT_EQ(reached, expected) << "signatures " << a << " and " << b;
        }
}

TEST(RecognizerTable, KBNKTabFavoursTheBishopsCorners) {
    // The values suit a bishop on dark squares, the colour of a1 and h8. In the cases above a king
    // on h8 earns 500 against a dark bishop, 10000 + 500 - 250 = 10250, but 300 against a light
    // one, giving 10050.
    EXPECT_EQ(KBNKTab[a1], 500);
    EXPECT_EQ(KBNKTab[h8], 500);
    EXPECT_EQ(KBNKTab[a8], 300);
    EXPECT_EQ(KBNKTab[h1], 300);
    EXPECT_EQ(KBNKTab[d4], 0);
    EXPECT_EQ(KBNKTab[b8], 325);
    // 63 - sq turns the board by half: a8 (56) meets h1 (7), and a1 (0) meets h8 (63).
    for (int sq = 0; sq < 64; ++sq)
        EXPECT_EQ(KBNKTab[sq], KBNKTab[63 - sq]) << sq; // symmetric under rotation
}

// The placement mirrored top to bottom with the colours and the side to move exchanged.
std::string MirroredFen(const std::string &fen) {
    std::string placement = fen.substr(0, fen.find(' '));
    char turn = fen[fen.find(' ') + 1];
    // Starts with one empty rank because a slash only opens the next one.
    std::vector<std::string> ranks(1);
    for (char ch : placement) {
        if (ch == '/') {
            ranks.emplace_back();
        } else {
            unsigned char u = static_cast<unsigned char>(ch);
            // Digits pass through toupper unchanged, so the counts of empty squares survive the
            // swap of case.
            ranks.back() += std::isupper(u) ? char(std::tolower(u)) : char(std::toupper(u));
        }
    }
    std::string out;
    // The decrement follows the comparison, so r runs from the last rank down to 0 inside the
    // body, and only rank 0, written last, gets no slash. "4k3/8/8/8/8/8/8/3NK3" becomes
    // "3nk3/8/8/8/8/8/8/4K3".
    for (size_t r = ranks.size(); r-- > 0;)
        out += ranks[r] + (r ? "/" : "");
    return out + (turn == 'w' ? " b - -" : " w - -");
}

TEST(RecognizerTable, AnswersAreColourSymmetric) {
    for (const RecogCase &c : Cases) {
        std::string mirrored = MirroredFen(c.fen);
        Position *p = CreatePositionFromEPD(c.fen);
        Position *q = CreatePositionFromEPD(mirrored.c_str());
        ASSERT_NE(p, nullptr);
        ASSERT_NE(q, nullptr) << mirrored;
        int s1 = Any, s2 = Any;
        // Exchanging colours and turn leaves the side to move in the same situation, so answer and
        // score must match without a change of sign.
        EXPECT_EQ(ProbeRecognizer(p, &s1), ProbeRecognizer(q, &s2)) << c.name;
        // If neither probe writes a score, both variables still hold Any and compare equal.
        EXPECT_EQ(s1, s2) << c.name;
        FreePosition(p);
        FreePosition(q);
    }
}

} // namespace
