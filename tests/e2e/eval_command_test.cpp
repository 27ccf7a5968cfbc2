// The eval command through the built program: its table adds up, its last line is the exact
// static score, and colour-mirrored positions read as each other's negation.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// The four vectors run in parallel: index i is one printed row in each, with "Sum" last. complete
// is set only when the "Total: " line was reached, so tests check it before they index into the
// rows.
struct Table {
    std::vector<std::string> names;
    std::vector<double> white, black, total; // the term rows, then "Sum"
    std::string phase, scaling;
    int score = 0;
    bool complete = false;
};

// Reads the n-th table printed by eval.
Table Parse(const std::string &out, int n = 0) {
    Table t;
    size_t at = 0;
    for (int i = 0; i <= n; i++) {
        // The + 1 moves past the heading found before, so that n = 1 reaches the second table.
        // With too few tables the result is returned with complete still false.
        at = out.find("Term ", at + (i ? 1 : 0));
        if (at == std::string::npos) return t;
    }
    std::istringstream in(out.substr(at));
    std::string line;
    // Drops the heading line, which would not match a row and would end the loop below at once.
    std::getline(in, line);
    // The name is matched lazily, so it keeps its inner blanks but not the padding: "King attack
    // 0.25  -0.25   0.00" gives "King attack". Exactly two decimals are required in each number.
    const std::regex row(
        "^(.+?) +(-?[0-9]+\\.[0-9]{2}) +(-?[0-9]+\\.[0-9]{2}) +(-?[0-9]+\\.[0-9]{2})$");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row)) {
            t.names.push_back(m[1]);
            t.white.push_back(std::stod(m[2]));
            t.black.push_back(std::stod(m[3]));
            t.total.push_back(std::stod(m[4]));
        } else if (line.rfind("Phase: ", 0) == 0) {
            t.phase = line;
        } else if (line.rfind("Scaling: ", 0) == 0) {
            t.scaling = line;
        } else if (line.rfind("Total: ", 0) == 0) {
            // 7 is the length of "Total: ". The score is the whole number after it, not a
            // two-decimal figure like the rows.
            t.score = std::atoi(line.c_str() + 7);
            t.complete = true;
            break;
        } else {
            // A line of another form ends the table, so a row printed differently shows up as an
            // incomplete table rather than a silently missing row.
            break;
        }
    }
    return t;
}

// The colour mirror of a FEN text: ranks in reverse order, colours and castling rights swapped.
std::string MirrorFen(const std::string &fen) {
    std::istringstream in(fen);
    std::string board, turn, castle, ep;
    in >> board >> turn >> castle >> ep;
    std::vector<std::string> ranks;
    std::stringstream bs(board);
    // Inserting at the front reverses the ranks. The files keep their order, so king's side and
    // queen's side stay where they are.
    for (std::string rank; std::getline(bs, rank, '/');)
        ranks.insert(ranks.begin(), rank);
    std::string out;
    for (const std::string &rank : ranks) {
        if (!out.empty()) out += '/';
        // In ASCII, c ^ 32 switches a letter's case and with it the piece's colour: 'N' becomes
        // 'n'. Digits count empty squares and must stay as they are.
        for (char c : rank)
            out += std::isalpha(static_cast<unsigned char>(c)) ? char(c ^ 32) : c;
    }
    std::string rights;
    // Walking through "KQkq" keeps the usual order of the letters: each right is given if the
    // other colour held it, so "KQ" becomes "kq".
    for (char c : std::string("KQkq"))
        if (castle.find(char(c ^ 32)) != std::string::npos) rights += c;
    // Mirrors the rank digit: '1' + '8' - '6' is '3', so f6 becomes f3.
    if (ep != "-") ep[1] = char('1' + '8' - ep[1]);
    return out + (turn == "w" ? " b " : " w ") + (rights.empty() ? "-" : rights) + " " + ep;
}

TEST(EvalCommand, InitialPositionIsBalancedTermByTerm) {
    e2e::Result r = e2e::RunVelk("eval\n");
    EXPECT_EQ(r.exit_code, 0);
    const Table t = Parse(r.out);
    ASSERT_TRUE(t.complete) << r.out;
    const std::vector<std::string> names = {
        "Material",    "Pawns",          "King safety",      "Passed pawns", "Trapped bishops",
        "Development", "King placement", "King blocks rook", "Knights",      "Bishops",
        "Rooks",       "Queens",         "Threats",          "King attack",  "Sum"};
    // Whole vectors are compared, so a row added, dropped, renamed or moved fails here before the
    // values are looked at.
    EXPECT_EQ(t.names, names);
    EXPECT_DOUBLE_EQ(t.white[0], 44.0); // 8 pawns, 2 knights, 2 bishops, 2 rooks, a queen
    for (size_t i = 0; i < t.names.size(); i++) {
        // Black's column carries a minus sign, so balance means equal size and opposite sign, row
        // by row and in "Sum" too.
        EXPECT_DOUBLE_EQ(t.white[i], -t.black[i]) << t.names[i];
        EXPECT_DOUBLE_EQ(t.total[i], 0.0) << t.names[i];
    }
    EXPECT_EQ(t.phase,
              "Phase: White 31, Black 31 (non-pawn material in pawns), root phase Opening");
    EXPECT_EQ(t.scaling, "Scaling: none");
    EXPECT_EQ(t.score, 0);
}

// Each position and its colour mirror: the rows swap sides with the sign turned, and the score is
// exactly the negation.
TEST(EvalCommand, MirroredPositionsReadAsNegations) {
    // The positions include castling rights for one side only, Black to move, and an en passant
    // square with all four rights, so the branches of MirrorFen are used.
    for (const std::string fen :
         {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ -",
          "8/5pk1/6p1/1P6/8/6P1/5PK1/8 b - -", "2kr3r/ppp2ppp/8/3n4/8/5Q2/PPP2PPP/R4RK1 w - -",
          "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6"}) {
        const std::string mirror = MirrorFen(fen);
        // Both positions go through one process, which prints two tables: Parse 0 reads the
        // original and Parse 1 its mirror.
        e2e::Result r = e2e::RunVelk("epd " + fen + "\neval\nepd " + mirror + "\neval\n");
        const Table a = Parse(r.out, 0), b = Parse(r.out, 1);
        ASSERT_TRUE(a.complete && b.complete) << r.out;
        ASSERT_EQ(a.names, b.names);
        for (size_t i = 0; i < a.names.size(); i++) {
            // White's figure in one table belongs to Black in the other, and the printed sign
            // turns with the column.
            EXPECT_DOUBLE_EQ(a.white[i], -b.black[i]) << fen << " " << a.names[i];
            EXPECT_DOUBLE_EQ(a.black[i], -b.white[i]) << fen << " " << a.names[i];
        }
        EXPECT_EQ(a.score % 16, 0);
        EXPECT_EQ(a.score, -b.score) << fen;
        // The rows add up to the score, within the rounding of the two-decimal rows.
        double sum = 0;
        for (size_t i = 0; i + 1 < a.names.size(); i++)
            sum += a.total[i];
        // A figure rounded to two decimals is off by up to 0.005. The errors of the terms and of
        // the sum itself can add up, so the allowance is 0.005 for each row: 0.075 for 15.
        EXPECT_NEAR(sum, a.total.back(), 0.005 * a.names.size()) << fen;
        // The score is in thousandths of a pawn: a score of 1248 fits a printed sum of 1.25.
        EXPECT_NEAR(a.total.back(), a.score / 1000.0, 0.02) << fen;
    }
}

TEST(EvalCommand, ShowsScalingAndFollowsTheConfiguredValues) {
    e2e::Options o;
    o.files = {{"rook.yaml", "rook:\n  value: 6000\n"}};
    // Three tables in one run: the bishops, the rook at its built-in value, and the same rook
    // after the file has been loaded.
    o.input = "epd 8/4k3/5p2/3b4/8/2B2P2/5K2/8 w - -\neval\nepd 4k3/8/8/8/8/8/8/R3K3 w - -\n"
              "eval\nconf rook.yaml\nepd 4k3/8/8/8/8/8/8/R3K3 w - -\neval\n";
    e2e::Result r = e2e::RunVelk(o);
    const Table bishops = Parse(r.out, 0), rook = Parse(r.out, 1), dear = Parse(r.out, 2);
    ASSERT_TRUE(bishops.complete && rook.complete && dear.complete) << r.out;
    // Only the start of the line is compared; what follows "4/5: " is left open.
    EXPECT_EQ(bishops.scaling.rfind("Scaling: opposite-coloured bishops, 4/5: ", 0), 0u)
        << bishops.scaling;
    EXPECT_EQ(bishops.phase, "Phase: White 3, Black 3 (non-pawn material in pawns), root phase "
                             "Middlegame");
    EXPECT_DOUBLE_EQ(rook.total[0], 5.5);
    EXPECT_DOUBLE_EQ(dear.total[0], 6.0);
    // The rook gains 6.0 - 5.5 = 0.5 pawns, or 500 in the score; asking for more than 400 leaves
    // room for rounding and scaling.
    EXPECT_GT(dear.score, rook.score + 400) << rook.score << " " << dear.score;
}

// Any weight of the table by its name: only the rows it enters move.
TEST(EvalCommand, FollowsConfiguredWeightsByName) {
    e2e::Options o;
    // The unknown name comes in the same file as a valid one: it must be reported by name without
    // stopping the other from taking effect.
    o.files = {{"mobile.yaml", "RookMobility: 500\nNoSuchWeight: 1\n"}};
    o.input = "epd 4k3/8/8/8/8/8/8/R3K3 w - -\neval\nconf mobile.yaml\neval\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.Has("RookMobility: 500\n")) << r.out;
    EXPECT_TRUE(r.Has("NoSuchWeight ignored: no weight of that name.\n")) << r.out;
    const Table before = Parse(r.out, 0), after = Parse(r.out, 1);
    ASSERT_TRUE(before.complete && after.complete) << r.out;
    ASSERT_EQ(before.names, after.names);
    // Stops before "Sum", which has to move along with the Rooks row.
    for (size_t i = 0; i + 1 < before.names.size(); i++) {
        if (before.names[i] == "Rooks")
            EXPECT_GT(after.total[i], before.total[i] + 1.0) << r.out;
        else
            EXPECT_EQ(after.total[i], before.total[i]) << before.names[i];
    }
    // The score counts thousandths, so this is the same step of one pawn that the Rooks row was
    // asked for above.
    EXPECT_GT(after.score, before.score + 1000) << r.out;
}

} // namespace
