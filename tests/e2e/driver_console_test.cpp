// What the console and the interfaces read: the answers to bad input, escape sequences, the
// start-up text under an interface, the variation text and move numbers from a set-up's FEN.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;
using e2e::StartsWith;

// Every bad line gets one line of its own right after its prompt.
TEST(ConsoleAnswers, EveryBadInputGetsOneClearLine) {
    struct Case {
        const char *input, *answer;
    } cases[] = {
        {"Ke3", "Illegal move: Ke3"},
        {"e2e5", "Illegal move: e2e5"},
        {"O-O", "Illegal move: O-O"},
        {"usermove e5", "Illegal move: e5"},
        {"xyzzy", "Unknown command: xyzzy"},
        {"Help", "Unknown command: Help"},
        {"setboard 8/8/8/8/8/8/8/8 w - - 0 1", "Illegal position: White has no king"},
        {"setboard", "Usage: setboard <FEN>"},
        {"conf nosuch.yaml", "Can't open nosuch.yaml: No such file or directory"},
        {"conf .", "Can't open .: Is a directory"},
        {"e", "No ECO code applies to this game"},
        {"verbose 0", "Usage: verbose [1..10]"},
        {"st abc", "Error (bad time): st abc"}, // the interface's commands answer as they do there
        {"verbose", "Verbosity 9 (default 9; 10 adds the search statistics and the position keys)"},
    };
    std::string input;
    for (const Case &c : cases)
        input += std::string(c.input) + "\n";
    input += std::string(2000, 'a') + "\n";
    e2e::Result r = e2e::RunVelk(input);
    EXPECT_EQ(r.exit_code, 0);
    for (const Case &c : cases)
        EXPECT_EQ(r.Count(std::string("White(1): ") + c.answer + "\n"), 1) << c.input << r.out;
    EXPECT_EQ(r.Count("White(1): Error (line too long): aaaaaaaaaaaaaaaa...\n"), 1) << r.out;
    // The interface's own replies stay the interface's.
    EXPECT_FALSE(r.Has("tellusererror")) << r.out;
    EXPECT_FALSE(r.Has("Error (unknown command)")) << r.out;
}

// Reverse video for the engine's move on a terminal only; a pipe and the log get the text alone.
TEST(ConsoleAnswers, EscapeSequencesOnlyOnATerminal) {
    const std::string input = "epd 7k/8/8/8/8/8/6q1/7K w - -\ngo\n";
    e2e::Result piped = e2e::RunVelk(input);
    ASSERT_TRUE(e2e::Announces(piped.out, "White(1): Kxg2")) << piped.out;
    EXPECT_EQ(piped.out.find('\033'), std::string::npos) << piped.out;
    const std::string log = piped.File("Velk.log");
    EXPECT_NE(log.find("White(1): Kxg2\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\033'), std::string::npos) << log;

    std::string out;
    if (e2e::RunShell("command -v script", 5, &out) != 0) GTEST_SKIP() << "no script(1)";
    e2e::TempDir dir;
    dir.Write("input.txt", input + "quit\n");
    // script(1) gives the program a terminal; its input stays open until the answer is in.
    e2e::RunShell("cd '" + dir.path() + "' && (cat input.txt; sleep 1) | script -qfec '" +
                      VELK_BINARY + "' /dev/null",
                  20, &out);
    EXPECT_NE(out.find("\033[7mWhite(1): Kxg2\033[0m"), std::string::npos) << out;
    EXPECT_EQ(dir.Read("Velk.log").find('\033'), std::string::npos);
}

// Under an interface the start-up text is no protocol: XBoard gets it as comments, UCI not at
// all; a console user still gets it first. The log has it in every case.
TEST(ConsoleAnswers, BannerUnderAnInterface) {
    const std::string banner = "Velk 0.9.6-pre AB, a chess engine and workbench";
    e2e::Result xboard = e2e::RunVelk("xboard\nprotover 2\nping 1\n");
    ASSERT_TRUE(xboard.Has("# " + banner + "\n")) << xboard.out;
    for (const std::string &line : Lines(xboard.out.substr(0, xboard.out.find("feature "))))
        EXPECT_TRUE(line.empty() || StartsWith(line, "# ")) << line << "\n" << xboard.out;
    EXPECT_FALSE(xboard.Has("White(1)")) << xboard.out;
    EXPECT_TRUE(xboard.Has("\npong 1\n")) << xboard.out;

    e2e::Result uci = e2e::RunVelk("uci\nisready\n");
    EXPECT_TRUE(StartsWith(uci.out, "id name ")) << uci.out;
    EXPECT_FALSE(uci.Has(banner)) << uci.out;
    EXPECT_FALSE(uci.Has("White(1)")) << uci.out;
    EXPECT_TRUE(uci.Has("\nreadyok\n")) << uci.out;

    e2e::Result console = e2e::RunVelk("d\n");
    EXPECT_TRUE(StartsWith(console.out, "\n" + banner + "\n")) << console.out;
    EXPECT_LT(console.out.find(banner), console.out.find("White(1): "));
    for (const e2e::Result *r : {&xboard, &uci, &console})
        EXPECT_NE(r->File("Velk.log").find(banner), std::string::npos);
}

// The statistics after a search and the key, index and mate threats of the board are the
// engine's own figures: shown only once the verbosity is raised, always in the log.
TEST(ConsoleAnswers, DebugFiguresOnlyAboveTheDefaultVerbosity) {
    const std::string input = "easy\nlevel fixed/1\nepd r5k1/8/8/8/8/8/5PPP/6K1 b - -\ngo\nd\n";
    const char *figures[] = {"Nodes = ",  "Extensions: ", "Hashing: ",   "Hashtable 1: ",
                             "Hashkey: ", "Index: ",      "MateThreat: "};
    e2e::Result plain = e2e::RunVelk(input);
    e2e::Result raised = e2e::RunVelk("verbose 10\n" + input);
    ASSERT_TRUE(e2e::Announces(plain.out, "Black(1): Ra1#")) << plain.out;
    for (const char *f : figures) {
        EXPECT_FALSE(plain.Has(f)) << f << plain.out;
        EXPECT_NE(plain.File("Velk.log").find(f), std::string::npos) << f;
        EXPECT_TRUE(raised.Has(f)) << f << raised.out;
    }
}

// A post-mode line "depth score time nodes text".
bool ParsePost(const std::string &line, std::string *text) {
    int depth, score, used = 0;
    unsigned time, nodes;
    if (sscanf(line.c_str(), "%d %d %u %u %n", &depth, &score, &time, &nodes, &used) != 4 ||
        used == 0)
        return false;
    *text = line.substr(used);
    return true;
}

// Plain SAN with numbers as a game record writes them: "15.", "15...", then moves.
bool PlainSan(const std::string &text) {
    static const std::regex word(
        "[0-9]+\\.(\\.\\.)?|([KQRBN]?[a-h]?[1-8]?x?[a-h][1-8](=[QRBN])?|O-O(-O)?)[+#]?");
    std::istringstream words(text);
    for (std::string w; words >> w;)
        if (!std::regex_match(w, word)) return false;
    return true;
}

// The variation a client parses: plain SAN, "N..." before a first move of Black's, no mark of a
// bound glued to a move, numbered from the set-up's move number.
TEST(VariationText, PlainSanNumberedFromTheSetUp) {
    const std::string mate = "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 30\n";
    e2e::Result console = e2e::RunVelk("easy\nlevel fixed/1\nepd " + mate + "go\nquit\n");
    EXPECT_TRUE(console.Has("  30... Ra1# \n")) << console.out;
    EXPECT_TRUE(e2e::Announces(console.out, "Black(30): Ra1#")) << console.out;

    e2e::Options o;
    o.input = "xboard\nprotover 2\neasy\npost\nst 1\nsetboard " + mate + "go\n";
    o.steps = {{"quit\n", "move a8a1\n", 0}};
    o.close_input = false;
    e2e::Result xboard = e2e::RunVelk(o);
    ASSERT_TRUE(xboard.steps_done) << xboard.out;
    std::string text;
    bool found = false;
    for (const std::string &l : Lines(xboard.out))
        found |= ParsePost(l, &text) && StartsWith(text, "30... Ra1#");
    EXPECT_TRUE(found) << xboard.out;

    // A middlegame analysed for two seconds: fail highs and lows on the way, every line plain.
    o.input = "xboard\nprotover 2\npost\nsetboard "
              "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 4 15\nanalyze\n";
    o.steps = {{"exit\nquit\n", "", 2000}};
    e2e::Result game = e2e::RunVelk(o);
    ASSERT_TRUE(game.steps_done) << game.out;
    int posts = 0;
    for (const std::string &l : Lines(game.out)) {
        if (!ParsePost(l, &text)) continue;
        posts++;
        EXPECT_TRUE(StartsWith(text, "15. ")) << l;
        EXPECT_TRUE(PlainSan(text)) << l;
    }
    EXPECT_GT(posts, 3) << game.out;
}

// The FEN's full-move number carries into prompts, announcements, the thinking lines and saved
// games, whichever way the position was set up.
TEST(MoveNumbersFromTheFen, EveryPlaceThatShowsThem) {
    const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2";
    struct Case {
        std::string input, expected;
    } cases[] = {
        {"force\nsetboard " + fen + "\n", "White(1): Black(2): "},
        {"force\nepd " + fen + "\n", "White(1): Black(2): "},
        {"force\nepd " + fen + "\ne5\n", "Black(2): White(3): "},
        {"force\nepd 4k3/8/8/8/8/8/8/R3K3 w - - bm Kd2; fmvn 12;\n", "Kd2\nWhite(12): "},
        {"force\nload game.pgn\n", "White(1): White(21): "},
    };
    for (const Case &c : cases) {
        e2e::Options o;
        o.files = {{"game.pgn", "[Event \"x\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 w - "
                                "- 0 20\"]\n\n20. Kd2 Kd7 *\n"}};
        o.input = c.input;
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_TRUE(r.Has(c.expected)) << c.input << r.out;
    }
    e2e::Result own = e2e::RunVelk("easy\nlevel fixed/1\nsetboard " + fen + "\ngo\nquit\n");
    EXPECT_TRUE(e2e::Announces(own.out, "Black(2): ")) << own.out;
    EXPECT_TRUE(own.Has("  2... ")) << "the thinking line\n" << own.out;

    e2e::Result saved = e2e::RunVelk("force\nsetboard " + fen + "\ne5\nNf3\nsave s.pgn\n");
    const std::string pgn = saved.File("s.pgn");
    EXPECT_NE(pgn.find("[SetUp \"1\"]\n[FEN \"" + fen + "\"]\n\n2... e5 3. Nf3 \n*\n"),
              std::string::npos)
        << pgn;
}

} // namespace
