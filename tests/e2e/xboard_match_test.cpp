// Velk under Debian's xboard, headless, against phalanx: short matches that must end in results
// (mate, draw or resignation), with no illegal move, no loss on time and no crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

bool Installed(const char *path) { return access(path, X_OK) == 0; }

struct Match {
    int status = -1;
    std::string pgn, debug, output;
};

// One xboard run in dir; the first engine plays White in the first game.
Match RunMatch(const e2e::TempDir &dir, const std::string &first, const std::string &second, int games,
               const std::string &extra) {
    const std::string cmd = "cd '" + dir.path() + "' && PATH=$PATH:/usr/games env -u DISPLAY xvfb-run -a xboard -noGUI" +
                            " -fcp '" + first + "' -scp '" + second + "'" +
                            " -firstComputerString '' -secondComputerString ''" +
                            " -matchGames " + std::to_string(games) + " -tc 0:10 -inc 0" +
                            " -autoCallFlag true -matchPause 500 -ponderNextMove true" +
                            " -saveGameFile m.pgn -debug -nameOfDebugFile m.debug" +
                            " -popupExitMessage false -saveSettingsOnExit false -soundProgram true " + extra;
    Match m;
    m.status = e2e::RunShell(cmd, 170, &m.output);
    m.pgn = dir.Read("m.pgn");
    m.debug = dir.Read("m.debug");
    return m;
}

// The termination comments of the games ("Xboard adjudication: Checkmate"): a comment followed by
// a result at the end of a line.
std::vector<std::string> Results(const std::string &pgn) {
    std::vector<std::string> out;
    for (size_t open = pgn.find('{'); open != std::string::npos; open = pgn.find('{', open + 1)) {
        size_t close = pgn.find('}', open);
        if (close == std::string::npos) break;
        size_t at = pgn.find_first_not_of(' ', close + 1);
        if (at == std::string::npos) break;
        for (const char *result : {"1-0", "0-1", "1/2-1/2"}) {
            std::string r = result;
            if (pgn.compare(at, r.size(), r) == 0 && (at + r.size() == pgn.size() || pgn[at + r.size()] == '\n'))
                out.push_back(pgn.substr(open + 1, close - open - 1));
        }
    }
    return out;
}

// A line from the engine holding five numbers ("stat01: time nodes depth left total") or, for a
// thinking line, four numbers and the start of the principal variation.
bool HasNumbersLine(const std::string &text, const std::string &prefix, bool then_text) {
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        long n[5];
        char pv;
        const char *line = text.c_str() + at + prefix.size();
        if (then_text ? sscanf(line, "%ld %ld %ld %ld %c", &n[0], &n[1], &n[2], &n[3], &pv) == 5
                      : sscanf(line, "%ld %ld %ld %ld %ld", &n[0], &n[1], &n[2], &n[3], &n[4]) == 5)
            return true;
    }
    return false;
}

void ExpectSoundGames(const Match &m, size_t games) {
    EXPECT_EQ(m.status, 0) << m.output;
    std::vector<std::string> results = Results(m.pgn);
    ASSERT_EQ(results.size(), games) << m.pgn << m.output;
    for (const std::string &r : results)
        for (const char *bad : {"time", "flag", "llegal", "forfeit", "Forfeit", "crash", "exit", "disconnect", "False"})
            EXPECT_EQ(r.find(bad), std::string::npos) << r << "\n" << m.pgn;
    EXPECT_EQ(m.debug.find("Illegal move"), std::string::npos);
    EXPECT_EQ(m.debug.find("Failed to start"), std::string::npos);
}

class XboardMatch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Installed("/usr/games/xboard") || !Installed("/usr/bin/xvfb-run") || !Installed("/usr/games/phalanx"))
            GTEST_SKIP() << "xboard, xvfb or phalanx missing (the test command installs them as root)";
    }
};

TEST_F(XboardMatch, TwoGamesAgainstPhalanxWithPondering) {
    e2e::TempDir dir;
    Match m = RunMatch(dir, VELK_BINARY, "phalanx -l-", 2, "");
    ExpectSoundGames(m, 2);
    // Velk played moves in both games and answered at least one while pondering.
    EXPECT_NE(m.debug.find("<first : move "), std::string::npos);
    EXPECT_NE(m.debug.find("(in Permanent Brain)"), std::string::npos);
}

TEST_F(XboardMatch, GameFromABlackToMovePosition) {
    e2e::TempDir dir;
    // White has only the king; Velk (Black, the second engine) moves first after the set-up.
    dir.Write("start.fen", "rnbqkbnr/pppppppp/8/8/8/8/8/4K3 b kq - 0 1\n");
    Match m = RunMatch(dir, "phalanx -l-", VELK_BINARY, 1, "-loadPositionFile start.fen -loadPositionIndex 1");
    ExpectSoundGames(m, 1);
    EXPECT_NE(m.debug.find(">second: edit"), std::string::npos) << "the position reached Velk by edit";
    EXPECT_NE(m.pgn.find("0-1"), std::string::npos) << m.pgn;
}

TEST_F(XboardMatch, AnalysisOfAGameFile) {
    e2e::TempDir dir;
    dir.Write("g.pgn", "[Event \"t\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n");
    // xboard stays up after the last move of the file, so the run ends by the timeout.
    const std::string cmd = "cd '" + dir.path() + "' && PATH=$PATH:/usr/games env -u DISPLAY xvfb-run -a xboard -noGUI" +
                            " -fcp '" + VELK_BINARY + "' -firstComputerString '' -mode AnalyzeFile -loadGameFile g.pgn" +
                            " -timeDelay 1 -debug -nameOfDebugFile an.debug" +
                            " -popupExitMessage false -saveSettingsOnExit false -soundProgram true";
    std::string output;
    e2e::RunShell(cmd, 10, &output);
    std::string debug = dir.Read("an.debug");
    EXPECT_NE(debug.find(">first : analyze"), std::string::npos) << output;
    EXPECT_NE(debug.find(">first : Bb5"), std::string::npos) << "the whole file was stepped through";
    EXPECT_TRUE(HasNumbersLine(debug, "<first : stat01: ", false));
    EXPECT_TRUE(HasNumbersLine(debug, "<first : ", true)) << "a thinking line: depth score time nodes pv";
    EXPECT_EQ(debug.find("Illegal move"), std::string::npos);
    EXPECT_EQ(debug.find("Failed to start"), std::string::npos);
}

}  // namespace
