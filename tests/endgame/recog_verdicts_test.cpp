// Recognizer answers against the game-theoretic results of positions of every material they
// answer for (tests/data/recognizer_verdicts.txt: the Gaviota tables for three men, else a dead
// position by rule or stockfish, see tools/bench/recognizer_check.sh), and the wrong-rook-pawn
// ending that a pawn capture turns into a win.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "endgame/probe.h"
#include "endgame/recog.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_io.h"
#include "test_support.h"

namespace {

struct Verdict {
    std::string material, fen, result, source;
};

std::string Trimmed(const std::string &s) {
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<Verdict> Verdicts() {
    std::vector<Verdict> out;
    for (const std::string &line : DataLines(TestData("recognizer_verdicts.txt"))) {
        if (line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, ';');)
            f.push_back(Trimmed(field));
        EXPECT_EQ(f.size(), 4u) << line;
        if (f.size() == 4) out.push_back({f[0], f[1], f[2], f[3]});
    }
    return out;
}

// What the answer claims about the result for the side to move: an exact 0 is a draw; a bound of
// 0 excludes one result; a bound beyond 0 (a recognizer's estimate of a won ending) is a win or
// a loss. A recognizer's scores stay far below the mate scores.
bool Agrees(LookupResult r, int score, const std::string &result) {
    switch (r) {
    case ExactScore:
        return score == 0 && result == "draw";
    case LowerBound:
        return score <= 0 ? result != "loss" : result == "win";
    case UpperBound:
        return score >= 0 ? result != "win" : result == "loss";
    default:
        return true;
    }
}

TEST(RecognizerVerdicts, AnswersAgreeWithTheResults) {
    const std::vector<Verdict> verdicts = Verdicts();
    ASSERT_GT(verdicts.size(), 400u);
    std::map<std::string, int> answered;
    for (const Verdict &v : verdicts) {
        Position *p = CreatePositionFromEPD(v.fen.c_str());
        ASSERT_NE(p, nullptr) << v.fen;
        int score = 0;
        const LookupResult r = ProbeRecognizer(p, &score);
        EXPECT_TRUE(Agrees(r, score, v.result))
            << v.material << " " << v.fen << ": answer " << int(r) << " score " << score << ", but "
            << v.result << " (" << v.source << ")";
        if (r != Useless) answered[v.material]++;
        FreePosition(p);
    }
    // Every material keeps most of its answers: the check is not passed by answering nothing.
    for (const char *m : {"KNK", "KBK", "KNNK", "KBBK", "KBNK", "KNKB", "KBPK", "KBPPK", "KBKP",
                          "KBKPP", "KBPKP", "KBPKPP", "KBPPKP", "KNKP", "KNKPP"})
        EXPECT_GE(answered[m], 20) << m;
}

// The three-men results of the fixture are the tables' own (where the tables are installed).
TEST(RecognizerVerdicts, ThreeMenResultsAreTheTables) {
#if VELK_HAVE_GAVIOTA
    const std::string dir = "/usr/share/gaviotatb/gtb4";
    if (!std::ifstream(dir + "/kbk.gtb.cp4").good()) GTEST_SKIP() << "no Gaviota tables in " << dir;
    const int verbosity = Verbosity;
    Verbosity = 0;
    InitEGTB(dir.c_str());
    Verbosity = verbosity;
    int checked = 0;
    for (const Verdict &v : Verdicts()) {
        if (v.source != "gaviota") continue;
        Position *p = CreatePositionFromEPD(v.fen.c_str());
        ASSERT_NE(p, nullptr) << v.fen;
        int score = 0;
        ASSERT_EQ(ProbeEGTB(p, &score, 0), 1) << v.fen;
        EXPECT_EQ(score > 0 ? "win" : score < 0 ? "loss" : "draw", v.result) << v.fen;
        checked++;
        FreePosition(p);
    }
    EXPECT_GE(checked, 80);
    Verbosity = 0;
    InitEGTB("");
    Verbosity = verbosity;
#else
    GTEST_SKIP() << "built without Gaviota probing";
#endif
}

// Bishop and h-pawn against a g-pawn with the defending king in the h8 corner: 1...g4 2.hxg4 puts
// White's pawn on the g-file, and the ending is won; 1...Kxg8 draws. The wrong-bishop bound once
// made 1...g4 a draw, and the engine played it.
TEST(RecognizerVerdicts, APawnTakingOffTheRookFileWins) {
    Position *after = CreatePositionFromEPD("6Bk/8/5K2/8/6p1/7P/8/8 w - -");
    ASSERT_NE(after, nullptr);
    int score = 0;
    EXPECT_EQ(ProbeRecognizer(after, &score), Useless);
    FreePosition(after);

    Position *p = CreatePositionFromEPD("6Bk/8/5K2/6p1/8/7P/8/8 b - -");
    ASSERT_NE(p, nullptr);
    const int mode = SearchMode;
    ClearHashTables();
    const int verbosity = Verbosity;
    Verbosity = 0;
    const FixedDepthOutcome o = SearchFixedDepth(p, 5);
    Verbosity = verbosity;
    char san[16];
    EXPECT_STREQ(SAN(p, o.best, san), "Kxg8");

    SearchMoves[0] = ParseSAN(p, "g4");
    SearchMovesCount = 1;
    ClearHashTables();
    Verbosity = 0;
    const FixedDepthOutcome g4 = SearchFixedDepth(p, 5);
    Verbosity = verbosity;
    SearchMovesCount = 0;
    SearchMode = mode;
    EXPECT_LT(g4.score, o.score); // the rook-pawn ending after 1...Kxg8 is the lesser evil
    FreePosition(p);
}

} // namespace
