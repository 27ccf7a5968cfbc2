// Velk under Debian's xboard, headless, speaking the second protocol against Fairy-Max, and in
// UCI mode through xboard's UCI adapter (polyglot): short games from set-up positions, fixed time
// and depth limits, all read back from xboard's debug file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;

bool Installed(const char *path) {
    return access(path, X_OK) == 0;
}

// Black has everything, White only its king: Velk, playing Black, wins quickly.
const char BlackWins[] = "rnbqkbnr/pppppppp/8/8/8/8/8/4K3 b kq - 0 1\n";
// Balanced, Black to move: no early mate ends a search before its time.
const char OpenGame[] = "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3\n";
// The same with colours swapped, White to move.
const char WhiteWins[] = "4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1\n";

struct GameRun {
    int status = -1;
    std::string pgn, debug, output;
};

// One game in a fresh directory; Velk is the second engine (Black after a Black-to-move set-up)
// unless `velk_first`.
GameRun Game(const e2e::TempDir &dir, const std::string &fen, bool velk_first,
             const std::string &extra) {
    dir.Write("start.fen", fen);
    const std::string velk = std::string("'") + VELK_BINARY + "'";
    const std::string engines =
        velk_first ? " -fcp " + velk + " -scp fairymax" : " -fcp fairymax -scp " + velk;
    const std::string cmd =
        "cd '" + dir.path() +
        "' && PATH=$PATH:/usr/games env -u DISPLAY xvfb-run -a xboard -noGUI" + engines +
        " -firstComputerString '' -secondComputerString ''" +
        " -matchGames 1 -autoCallFlag true -matchPause 500" +
        " -loadPositionFile start.fen -loadPositionIndex 1" +
        " -saveGameFile m.pgn -debug -nameOfDebugFile m.debug" +
        " -popupExitMessage false -saveSettingsOnExit false -soundProgram true " + extra;
    GameRun r;
    r.status = e2e::RunShell(cmd, 120, &r.output);
    r.pgn = dir.Read("m.pgn");
    r.debug = dir.Read("m.debug");
    return r;
}

// The debug lines xboard read from an engine ("<second: ..."), without the time stamp.
std::vector<std::string> FromEngine(const std::string &debug, const std::string &who) {
    std::vector<std::string> found;
    const std::string tag = "<" + who + ": ";
    for (const std::string &l : Lines(debug)) {
        size_t at = l.find(tag);
        if (at != std::string::npos) found.push_back(l.substr(at + tag.size()));
    }
    return found;
}

// Milliseconds from each move request to the engine ("go", or the opponent's move) to its move.
std::vector<long> ThinkingTimes(const std::string &debug, const std::string &who) {
    std::vector<long> times;
    long asked = -1;
    for (const std::string &l : Lines(debug)) {
        long stamp = atol(l.c_str());
        if (l.find(">" + who + ": go") != std::string::npos ||
            l.find(">" + who + ": usermove") != std::string::npos)
            asked = stamp;
        if (l.find("<" + who + ": move ") != std::string::npos && asked >= 0) {
            times.push_back(stamp - asked);
            asked = -1;
        }
    }
    return times;
}

// Posted thinking lines "depth score time nodes pv": depth and score of each.
struct Post {
    int depth, score;
};

std::vector<Post> Posts(const std::vector<std::string> &lines) {
    std::vector<Post> posts;
    for (const std::string &l : lines) {
        Post p;
        unsigned t, n;
        char c;
        if (sscanf(l.c_str(), "%d %d %u %u %c", &p.depth, &p.score, &t, &n, &c) == 5)
            posts.push_back(p);
    }
    return posts;
}

void ExpectCleanDebug(const GameRun &r, const std::string &who) {
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char *bad : {"Impossible move", "Illegal move", "Failed to start"}) {
        size_t at = r.debug.find(bad);
        EXPECT_EQ(at, std::string::npos)
            << bad << ": " << r.debug.substr(at < 300 ? 0 : at - 300, 600);
    }
    for (const std::string &l : FromEngine(r.debug, who)) {
        EXPECT_NE(l.rfind("Error", 0), 0u) << l;
        EXPECT_EQ(l.find('\033'), std::string::npos) << l;
    }
    // A loss on time counts only against Velk (Fairy-Max's clock sometimes runs out first).
    for (size_t at = r.pgn.find("[White \""); at != std::string::npos;
         at = r.pgn.find("[White \"", at + 1)) {
        const bool velk_white = r.pgn.compare(at + 8, 4, "Velk") == 0;
        size_t next = r.pgn.find("[Event ", at);
        std::string game = r.pgn.substr(at, next == std::string::npos ? next : next - at);
        const char *velk_flagged = velk_white ? "Black wins on time" : "White wins on time";
        EXPECT_EQ(game.find(velk_flagged), std::string::npos) << r.pgn;
    }
}

class XboardProtocol : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Installed("/usr/games/xboard") || !Installed("/usr/bin/xvfb-run") ||
            !Installed("/usr/games/fairymax"))
            GTEST_SKIP() << "xboard, xvfb or fairymax missing (the test command installs them)";
    }
};

// The second protocol: the set-up reaches Velk by setboard, ping is used, the scores Velk posts
// are its own (winning as Black: positive), and it wins without a time loss at 10 s + 0.1 s.
TEST_F(XboardProtocol, GameWithSetboardAndPing) {
    e2e::TempDir dir;
    GameRun r = Game(dir, BlackWins, false, "-tc 0:10 -inc 0.1 -ponderNextMove true");
    ExpectCleanDebug(r, "second");
    EXPECT_NE(r.debug.find(">second: xboard\nprotover 2\n"), std::string::npos);
    EXPECT_NE(r.debug.find(">second: setboard rnbqkbnr/pppppppp/8/8/8/8/8/4K3 b kq -"),
              std::string::npos);
    EXPECT_NE(r.debug.find(">second: ping "), std::string::npos);
    EXPECT_NE(r.debug.find("<second: pong "), std::string::npos);
    EXPECT_NE(r.pgn.find("0-1"), std::string::npos) << r.pgn;
    std::vector<Post> posts = Posts(FromEngine(r.debug, "second"));
    ASSERT_FALSE(posts.empty()) << r.debug;
    int positive = 0;
    for (const Post &p : posts)
        positive += p.score > 0;
    EXPECT_GT(positive, static_cast<int>(posts.size()) * 9 / 10) << "scores not from Velk's side";
}

// -st 0:02 gives 2 seconds a move, -depth 3 stops every search at depth 3. The game is cut
// short by a draw adjudication after a few moves.
TEST_F(XboardProtocol, FixedTimeAndDepth) {
    {
        e2e::TempDir dir;
        GameRun r =
            Game(dir, OpenGame, false, "-st 0:02 -adjudicateDrawMoves 5 -ponderNextMove false");
        ExpectCleanDebug(r, "second");
        EXPECT_NE(r.debug.find(">second: st 2"), std::string::npos);
        std::vector<long> times = ThinkingTimes(r.debug, "second");
        ASSERT_GE(times.size(), 2u) << r.debug;
        EXPECT_GE(times[0], 1200) << "the first search uses its time";
        for (long t : times)
            EXPECT_LE(t, 2000) << r.debug;
    }
    {
        e2e::TempDir dir;
        GameRun r = Game(dir, BlackWins, false,
                         "-tc 0:30 -depth 3 -adjudicateDrawMoves 4 -ponderNextMove true");
        ExpectCleanDebug(r, "second");
        EXPECT_NE(r.debug.find(">second: sd 3"), std::string::npos);
        std::vector<Post> posts = Posts(FromEngine(r.debug, "second"));
        ASSERT_FALSE(posts.empty()) << r.debug;
        int at_three = 0;
        for (const Post &p : posts) {
            EXPECT_LE(p.depth, 3) << r.debug;
            at_three += p.depth == 3;
        }
        EXPECT_GT(at_three, 0);
    }
}

// UCI: xboard runs polyglot against "velk" as a UCI engine; the game ends in a mate.
TEST_F(XboardProtocol, UciGameThroughTheAdapter) {
    if (!Installed("/usr/games/polyglot")) GTEST_SKIP() << "polyglot missing";
    e2e::TempDir dir;
    GameRun r = Game(dir, WhiteWins, true, "-fUCI -tc 0:10 -inc 0.1 -ponderNextMove true");
    ExpectCleanDebug(r, "first");
    EXPECT_NE(r.pgn.find("1-0"), std::string::npos) << r.pgn << r.debug;
    std::string log = dir.Read("Velk.log");
    EXPECT_NE(log.find("uciok"), std::string::npos) << log;
    EXPECT_NE(log.find("bestmove "), std::string::npos) << log;
}

} // namespace
