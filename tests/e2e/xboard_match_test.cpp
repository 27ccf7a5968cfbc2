// Velk under Debian's xboard, headless, against phalanx: short matches that must end in results
// (mate, draw or resignation), with no illegal move, no loss on time and no crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

bool Installed(const char *path) {
    return access(path, X_OK) == 0;
}

struct Match {
    int status = -1;
    std::string pgn, debug, output;
};

// One xboard run in dir; the first engine plays White in the first game.
Match RunMatch(const e2e::TempDir &dir, const std::string &first, const std::string &second,
               int games, const std::string &extra) {
    const std::string cmd =
        "cd '" + dir.path() +
        "' && PATH=$PATH:/usr/games env -u DISPLAY xvfb-run -a xboard -noGUI" + " -fcp '" + first +
        "' -scp '" + second + "'" + " -firstComputerString '' -secondComputerString ''" +
        " -matchGames " + std::to_string(games) + " -tc 0:20 -inc 0" +
        " -autoCallFlag true -matchPause 500 -ponderNextMove true" +
        " -saveGameFile m.pgn -debug -nameOfDebugFile m.debug" +
        " -popupExitMessage false -saveSettingsOnExit false -soundProgram true " + extra;
    Match m;
    m.status = e2e::RunShell(cmd, 300, &m.output);
    m.pgn = dir.Read("m.pgn");
    m.debug = dir.Read("m.debug");
    return m;
}

struct GameEnd {
    std::string white, comment, result;
};

std::string Tag(const std::string &game, const std::string &name) {
    const std::string open = "[" + name + " \"";
    size_t at = game.find(open);
    if (at == std::string::npos) return "";
    at += open.size();
    return game.substr(at, game.find('"', at) - at);
}

// Per game: White's name and the termination comment before the result at the end of a line
// ("{Xboard adjudication: Checkmate} 0-1").
std::vector<GameEnd> Games(const std::string &pgn) {
    std::vector<GameEnd> out;
    for (size_t start = pgn.find("[Event "); start != std::string::npos;) {
        size_t next = pgn.find("[Event ", start + 1);
        const std::string game =
            pgn.substr(start, next == std::string::npos ? std::string::npos : next - start);
        start = next;
        GameEnd g{Tag(game, "White"), "", Tag(game, "Result")};
        size_t close = game.rfind('}');
        size_t open = close == std::string::npos ? std::string::npos : game.rfind('{', close);
        if (open != std::string::npos &&
            game.find_first_not_of(" ", close + 1) == game.find(g.result, close))
            g.comment = game.substr(open + 1, close - open - 1);
        out.push_back(g);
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
    std::vector<GameEnd> ends = Games(m.pgn);
    ASSERT_EQ(ends.size(), games) << m.pgn << m.output;
    for (const GameEnd &g : ends) {
        EXPECT_TRUE(g.result == "1-0" || g.result == "0-1" || g.result == "1/2-1/2")
            << g.result << "\n"
            << m.pgn;
        EXPECT_FALSE(g.comment.empty()) << m.pgn;
        for (const char *bad : {"llegal", "orfeit", "crash", "exit", "disconnect", "False"})
            EXPECT_EQ(g.comment.find(bad), std::string::npos) << g.comment << "\n" << m.pgn;
        // A game lost on time counts against the engine that lost it.
        const bool velk_white = g.white.find("Velk") != std::string::npos;
        if (g.comment.find("on time") != std::string::npos ||
            g.comment.find("flag") != std::string::npos) {
            EXPECT_EQ(g.result, velk_white ? "1-0" : "0-1")
                << "Velk lost on time: " << g.comment << "\n"
                << m.pgn;
        }
    }
    EXPECT_EQ(m.debug.find("Illegal move"), std::string::npos);
    EXPECT_EQ(m.debug.find("Failed to start"), std::string::npos);
}

class XboardMatch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Installed("/usr/games/xboard") || !Installed("/usr/bin/xvfb-run") ||
            !Installed("/usr/games/phalanx"))
            GTEST_SKIP()
                << "xboard, xvfb or phalanx missing (the test command installs them as root)";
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
    Match m = RunMatch(dir, "phalanx -l-", VELK_BINARY, 1,
                       "-loadPositionFile start.fen -loadPositionIndex 1");
    ExpectSoundGames(m, 1);
    EXPECT_NE(m.debug.find(">second: setboard rnbqkbnr/pppppppp/8/8/8/8/8/4K3 b kq -"),
              std::string::npos)
        << "the position reached Velk by setboard";
    EXPECT_NE(m.pgn.find("0-1"), std::string::npos) << m.pgn;
}

// Chess960 from xboard's random start positions: Velk under XBoard against Velk under UCI through
// polyglot, which passes the variant on as UCI_Chess960 (castles as the king taking its rook).
TEST_F(XboardMatch, Chess960GamesUnderBothProtocols) {
    if (!Installed("/usr/games/polyglot")) GTEST_SKIP() << "polyglot missing";
    e2e::TempDir dir;
    Match m = RunMatch(dir, VELK_BINARY, VELK_BINARY, 2, "-variant fischerandom -sUCI -tc 0:10");
    ExpectSoundGames(m, 2);
    const std::string tag = "[Variant \"fischerandom\"]";
    size_t tagged = 0;
    for (size_t at = m.pgn.find(tag); at != std::string::npos; at = m.pgn.find(tag, at + 1))
        tagged++;
    EXPECT_EQ(tagged, 2u) << m.pgn;
    EXPECT_NE(m.debug.find(">first : variant fischerandom"), std::string::npos) << m.debug;
    EXPECT_NE(m.debug.find(">second: variant fischerandom"), std::string::npos) << m.debug;
    EXPECT_NE(m.debug.find("<first : move "), std::string::npos);
    EXPECT_NE(m.debug.find("<second: move "), std::string::npos);
}

TEST_F(XboardMatch, AnalysisOfAGameFile) {
    e2e::TempDir dir;
    dir.Write("g.pgn", "[Event \"t\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"*\"]\n\n1. e4 e5 2. "
                       "Nf3 Nc6 3. Bb5 a6 *\n");
    // xboard stays up after the last move of the file, so the run ends by the timeout.
    const std::string cmd = "cd '" + dir.path() +
                            "' && PATH=$PATH:/usr/games env -u DISPLAY xvfb-run -a xboard -noGUI" +
                            " -fcp '" + VELK_BINARY +
                            "' -firstComputerString '' -mode AnalyzeFile -loadGameFile g.pgn" +
                            " -timeDelay 1 -debug -nameOfDebugFile an.debug" +
                            " -popupExitMessage false -saveSettingsOnExit false -soundProgram true";
    std::string output;
    e2e::RunShell(cmd, 10, &output);
    std::string debug = dir.Read("an.debug");
    EXPECT_NE(debug.find(">first : analyze"), std::string::npos) << output;
    EXPECT_NE(debug.find(">first : Bb5"), std::string::npos)
        << "the whole file was stepped through";
    EXPECT_TRUE(HasNumbersLine(debug, "<first : stat01: ", false));
    EXPECT_TRUE(HasNumbersLine(debug, "<first : ", true))
        << "a thinking line: depth score time nodes pv";
    EXPECT_EQ(debug.find("Illegal move"), std::string::npos);
    EXPECT_EQ(debug.find("Failed to start"), std::string::npos);
}

} // namespace
