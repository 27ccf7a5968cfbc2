// Choosing the evaluation through the built program: the start-up keys, the console command and
// the UCI options, the banner's line, the eval command's network score, and bad network files.
#include <gtest/gtest.h>

#include <string>

#include "../eval/nnue_writer.h"
#include "e2e_support.h"

namespace {

const std::string Net = nnue_test::RandomNet(32, 1, 17).Bytes();
const char NetworkLine[] = "Evaluation: network net.nnue, 768 -> 2 x 32 -> 1 (\"nnue off\" for the "
                           "classical one).\n";
const char ClassicalLine[] = "Evaluation: classical (\"nnue on\" for the network).\n";

TEST(NetworkOptions, StartUpKeysChooseTheEvaluationTheBannerNames) {
    e2e::Options o;
    o.files = {{"net.nnue", Net}, {".velkrc", "evalfile=net.nnue\nnnue=on\n"}};
    o.input = "eval\nnnue off\neval\nnnue on\nnnue\nnnue maybe\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(std::string("    ") + NetworkLine), std::string::npos) << r.out;
    // eval: the classical table as ever, then the network's score, which the search uses.
    EXPECT_EQ(r.Count("\nTotal: "), 2) << r.out;
    EXPECT_EQ(r.Count("\nNetwork: "), 2) << r.out;
    EXPECT_TRUE(r.Has("centipawns for the side to move")) << r.out;
    EXPECT_EQ(r.Count("Search score: "), 1) << r.out; // only while the network is on
    EXPECT_EQ(r.Count(ClassicalLine), 1) << r.out;
    EXPECT_EQ(r.Count(NetworkLine), 4) << r.out; // the banner, "nnue on", and after each usage
    EXPECT_EQ(r.Count("Usage: nnue on|off\n"), 2) << r.out;
    EXPECT_FALSE(r.Has("not understood")) << r.out;

    // The default is the classical evaluation; "nnue=" takes on or off only.
    o.files = {{"net.nnue", Net}, {".velkrc", "evalfile=net.nnue\nnnue=yes\n"}};
    o.input = "";
    e2e::Result plain = e2e::RunVelk(o);
    EXPECT_TRUE(plain.Has(std::string("    ") + ClassicalLine)) << plain.out;
    EXPECT_TRUE(plain.Has(".velkrc line 2: value not understood (on or off): nnue=yes\n"))
        << plain.out;
}

// A damaged or missing file asked for gets one message and the classical evaluation; the shipped
// default missing while nobody asks for the network is no news.
TEST(NetworkOptions, UnusableFilesGetOneMessageAndTheClassicalEvaluation) {
    std::string damaged = Net;
    damaged[100] ^= 1;
    struct Case {
        std::string rc;
        std::string message; // "" for none
    } cases[] = {
        {"evalfile=net.nnue\nnnue=on\n",
         "Network net.nnue: checksum mismatch; the evaluation is classical.\n"},
        {"evalfile=net.nnue\n",
         "Network net.nnue: checksum mismatch; the evaluation is classical.\n"},
        {"evalfile=none.nnue\nnnue=on\n",
         "Network none.nnue: No such file or directory; the evaluation is classical.\n"},
        {"evalfile=none.nnue\n",
         "Network none.nnue: No such file or directory; the evaluation is classical.\n"},
    };
    for (const Case &c : cases) {
        e2e::Options o;
        o.files = {{"net.nnue", damaged}, {".velkrc", c.rc}};
        o.input = "nnue on\n";
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.Count(c.message), 2) << c.rc << r.out; // at start-up, then for "nnue on"
        EXPECT_EQ(r.Count("Network "), 2) << c.rc << r.out;
        EXPECT_EQ(r.Count(ClassicalLine), 2) << c.rc << r.out; // the banner, then "nnue on"
    }
}

// UCI: the two options with the start-up choice as their defaults; a file named is read at once,
// a bad one is reported, and a search runs on the network.
TEST(NetworkOptions, UciOptionsLoadAndSwitchTheNetwork) {
    e2e::Options o;
    o.files = {{"net.nnue", Net}, {"bad.nnue", Net.substr(0, 5000)}};
    o.input = "uci\n"
              "setoption name EvalFile value bad.nnue\n"
              "setoption name UseNNUE value true\n"
              "setoption name EvalFile value net.nnue\n"
              "isready\n"
              "position startpos moves e2e4\n"
              "go depth 4\n";
    o.steps = {{"quit\n", "bestmove", 0}};
    o.close_input = false;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.Has("option name EvalFile type string default velk.nnue\n")) << r.out;
    EXPECT_TRUE(r.Has("option name UseNNUE type check default false\n")) << r.out;
    // Once when named, once when the network is asked for while that file is still chosen.
    EXPECT_EQ(r.Count("info string network bad.nnue: truncated; the evaluation is classical\n"), 2)
        << r.out;
    EXPECT_TRUE(r.Has("readyok\n")) << r.out;
    EXPECT_TRUE(r.Has("bestmove ")) << r.out;

    o.files = {{"net.nnue", Net}, {".velkrc", "evalfile=net.nnue\nnnue=on\n"}};
    o.input = "uci\n";
    o.steps = {{"quit\n", "uciok", 0}};
    e2e::Result chosen = e2e::RunVelk(o);
    EXPECT_TRUE(chosen.Has("option name EvalFile type string default net.nnue\n")) << chosen.out;
    EXPECT_TRUE(chosen.Has("option name UseNNUE type check default true\n")) << chosen.out;
}

} // namespace
