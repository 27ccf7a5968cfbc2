// Dialogues about thinking on the opponent's time under an XBoard interface: what comes out when
// the interface's next move and its commands arrive while the engine ponders or looks for a move
// to ponder on.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;
using e2e::StartsWith;

const std::string Hello = "xboard\nprotover 2\n";

// The moves the engine sent ("move X" lines), in order.
std::vector<std::string> EngineMoves(const std::string &out) {
    std::vector<std::string> moves;
    for (const std::string &l : Lines(out))
        if (StartsWith(l, "move ")) moves.push_back(l.substr(5));
    return moves;
}

// The first move of a thinking line "depth score time nodes text", without its move number.
std::string FirstMove(const std::string &line) {
    int depth, score, used = 0;
    unsigned time, nodes;
    if (sscanf(line.c_str(), "%d %d %u %u %n", &depth, &score, &time, &nodes, &used) != 4 ||
        used == 0)
        return "";
    std::istringstream words(line.substr(used));
    std::string word;
    while (words >> word && (word.back() == '.' || word == ".."))
        ;
    return word;
}

// What a scripted client sends for every move of the engine after the first: pondering off and a
// ping to learn that it is off, force mode, the opponent's move, the clock, pondering on, go.
std::string NextMoveRequest(int ping, const std::string &move) {
    return "easy\nping " + std::to_string(ping) + "\nforce\nusermove " + move +
           "\nlevel 0 0:01 0\notim 100\ntime 100\npost\nhard\ngo\n";
}

// Black's only move is Kg8, played at once (no thinking is shown yet, so not even a short search
// for its score is made); the engine then has no prediction and looks for one with a short search
// of White's position, whose first result is Nxa2. The client's next request is already waiting
// and is read by that search: "force" ends it. The engine used to go on to ponder on Nxa2 in force
// mode, take the client's Nxa2 as a hit and answer it (a move nobody had asked for), and then, at
// "go", search White's position and play White's move.
TEST(PonderDialogue, ForceWhileLookingForAPredictionEndsThePondering) {
    e2e::Options o;
    o.input = Hello +
              "nopost\nhard\nlevel 0 0:01 0\nsetboard 7k/8/8/4B3/1N6/8/r1P5/4K2R b - - 0 1\n" +
              "time 100\notim 100\ngo\n" + NextMoveRequest(1, "b4a2");
    o.steps = {{"", "\nmove ", 0}, {"", "\nmove ", 1500}, {"quit\n", "", 0}};
    o.close_input = false;
    o.timeout_ms = 20000;
    e2e::Result r = e2e::RunVelk(o);
    const std::vector<std::string> moves = EngineMoves(r.out);
    ASSERT_GE(moves.size(), 2u) << r.out;
    EXPECT_EQ(moves[0], "h8g8") << r.out;
    // One answer to the one "go", by Black's king: the only black piece left.
    EXPECT_EQ(moves.size(), 2u) << r.out;
    EXPECT_TRUE(StartsWith(moves[1], "g8")) << r.out;
    EXPECT_EQ(r.out.find("Illegal move"), std::string::npos) << r.out;
    // Once the client's move has come, every line posted is the search for Black's answer: no
    // line of the search that looked for White's move.
    const size_t pong = r.out.find("pong 1\n");
    const size_t answer = r.out.find("\nmove " + moves[1], pong);
    ASSERT_NE(answer, std::string::npos) << r.out;
    for (const std::string &l : Lines(r.out.substr(pong, answer - pong))) {
        const std::string first = FirstMove(l);
        EXPECT_TRUE(first.empty() || StartsWith(first, "K")) << l << "\n" << r.out;
    }
}

// The move the engine announced last before `end` ("# White(2): Nf3"), in SAN.
std::string AnnouncedBefore(const std::string &out, size_t end) {
    std::string san;
    for (const std::string &l : Lines(out.substr(0, end))) {
        size_t colon = l.find("): ");
        if (StartsWith(l, "# ") && colon != std::string::npos &&
            l.find("(in Permanent Brain)") == std::string::npos)
            san = l.substr(colon + 3);
    }
    return san;
}

// The move the engine ponders on, from its latest "(in Permanent Brain)" line.
std::string Predicted(const std::string &out) {
    size_t at = out.rfind(" (in Permanent Brain)");
    if (at == std::string::npos) return "";
    size_t from = out.rfind("): ", at);
    return out.substr(from + 3, at - from - 3) + "\n";
}

// Pondering outlasts the engine's time, so the predicted move ends the search at once. The lines
// posted while pondering start with that move, from the board before it; the last line before
// the engine's move must show the result played, from the board after it.
TEST(PonderDialogue, AfterAHitTheLastLineIsTheMovePlayed) {
    e2e::Options o;
    o.input = Hello + "post\nhard\nlevel 0 0:02 0\nsetboard " +
              "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1\n" +
              "time 200\notim 200\ngo\n";
    o.steps = {{"", "(in Permanent Brain)\n", 2500, 0, Predicted}, {"quit\n", "\nmove ", 300}};
    o.close_input = false;
    o.timeout_ms = 20000;
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    const size_t pondering = r.out.find("(in Permanent Brain)\n");
    const size_t answer = r.out.find("\nmove ", pondering);
    ASSERT_NE(answer, std::string::npos) << r.out;
    std::string last;
    for (const std::string &l : Lines(r.out.substr(pondering, answer - pondering)))
        if (!FirstMove(l).empty()) last = l;
    ASSERT_FALSE(last.empty()) << r.out;
    EXPECT_EQ(FirstMove(last), AnnouncedBefore(r.out, answer)) << last << "\n" << r.out;
}

// A client turns pondering off with "easy" and learns that it is off from the answer to its
// ping: nothing of the pondering search may come after that answer.
TEST(PonderDialogue, EasyEndsThePonderingBeforeThePong) {
    e2e::Options o;
    o.input = Hello + "post\nhard\nst 0.3\nsetboard " +
              "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1\ngo\n";
    o.steps = {{"easy\nping 5\n", "(in Permanent Brain)\n", 300},
               {"ping 6\n", "pong 5\n", 1500},
               {"quit\n", "pong 6\n", 0}};
    o.close_input = false;
    o.timeout_ms = 20000;
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    const size_t from = r.out.find("pong 5\n");
    const std::string after = r.out.substr(from, r.out.find("pong 6\n") - from);
    for (const std::string &l : Lines(after))
        EXPECT_TRUE(FirstMove(l).empty()) << "posted after the pong: " << l << "\n" << r.out;
}

} // namespace
