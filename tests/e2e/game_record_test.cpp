// Dialogues in which nothing the user gave may be lost: the game record through side changes,
// commands typed while the engine thinks, overlong lines, the end of a game, unplayable clocks,
// the move numbers of a game set up with Black to move and the move the thinking output names.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;

// The interface's order of a game resumed after moves in force mode: the side to move is named
// twice ("black", then "white") before the engine is told to go.
TEST(SideToMove, NamingItTwiceKeepsTheGame) {
    e2e::Result r = e2e::RunVelk("xboard\nforce\ne2e4\na7a6\ne4e5\nd7d5\nblack\nwhite\nmoves\n"
                                 "e5d6\nsave a.pgn\nundo\nundo\nsave b.pgn\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has(" exd6 (")) << "the en-passant capture is still possible\n" << r.out;
    EXPECT_NE(r.File("a.pgn").find("\n1. e4 a6 2. e5 d5 3. exd6 \n"), std::string::npos)
        << r.File("a.pgn");
    // Two take-backs reach the position before 2... d5: the whole record was kept.
    EXPECT_NE(r.File("b.pgn").find("\n1. e4 a6 2. e5 \n"), std::string::npos) << r.File("b.pgn");
}

// A real change of the side to move in the middle of a game is part of the record: it is saved as
// the null move "--", read back, taken back by undo, and the repetition history runs through it.
TEST(SideToMove, ARealChangeIsRecordedAsANullMove) {
    e2e::Result r = e2e::RunVelk("force\ne4\ne5\nblack\nsave c.pgn\nnew\nforce\nload c.pgn\nd\n"
                                 "undo\nNf3\nsave d.pgn\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.File("c.pgn").find("\n1. e4 e5 2. -- \n"), std::string::npos) << r.File("c.pgn");
    EXPECT_TRUE(r.Has("    > 8 |*R*|")) << "loaded with Black to move\n" << r.out;
    EXPECT_NE(r.File("d.pgn").find("\n1. e4 e5 2. Nf3 \n"), std::string::npos) << r.File("d.pgn");

    // Knights out and back twice, with side changes between: the third occurrence is a draw.
    e2e::Result rep = e2e::RunVelk("force\nNf3\nNf6\nNg1\nNg8\nblack\nwhite\nNf3\nNf6\nNg1\n"
                                   "white\nblack\nNg8\n");
    EXPECT_EQ(rep.Count("1/2-1/2 {Draw by repetition}\n"), 1) << rep.out;
}

TEST(TypedDuringPondering, CommandsEndThePonderingAndRunInOrder) {
    e2e::Result save = e2e::RunVelk("e4\nsave x.pgn\nquit\n");
    EXPECT_EQ(save.exit_code, 0);
    EXPECT_NE(save.File("x.pgn").find("\n1. e4 "), std::string::npos) << save.out;

    e2e::Result setup =
        e2e::RunVelk("e4\nlevel fixed/1\nepd 4k3/8/8/8/8/8/8/R3K3 w - -\nd\nquit\n");
    EXPECT_TRUE(setup.Has("Timecontrol is 1 seconds/move fixed time\n")) << setup.out;
    EXPECT_TRUE(setup.Has("    > 1 | R |   |   |   | K |")) << setup.out;
    EXPECT_LT(setup.out.find("Timecontrol is 1 seconds"), setup.out.find("    > 1 | R |"));
}

// Lines longer than the reader's buffer are dropped whole with a message; no piece of them runs.
TEST(OverlongLines, AreDroppedWholeByBothReaders) {
    const std::string pad(1017, 'x');
    e2e::Result quit = e2e::RunVelk("name " + pad + "quit\nforce\nd\n");
    EXPECT_TRUE(quit.Has("Error (line too long): name xxxxxxxxxxx...\n")) << quit.out;
    EXPECT_FALSE(quit.Has("I'll be back.")) << quit.out;
    EXPECT_TRUE(quit.Has("    > 1 | R | N |")) << quit.out;

    e2e::Result move = e2e::RunVelk("name " + pad + "e4\nforce\nd\n");
    EXPECT_TRUE(move.Has("    > 1 | R | N |")) << "the tail e4 was played\n" << move.out;

    // During analysis (the search's own reader) a 67-character name is one line.
    const std::string name = "name " + std::string(58, 'y') + "quit";
    e2e::Options o;
    o.input = "analyze\n";
    o.steps = {{name + "\n", "It    Time", 200}, {"exit\nd\n", "Your name is", 0}};
    e2e::Result analyze = e2e::RunVelk(o);
    EXPECT_TRUE(analyze.steps_done) << analyze.out;
    EXPECT_TRUE(analyze.Has("Your name is " + name.substr(5) + "\n")) << analyze.out;
    EXPECT_FALSE(analyze.Has("I'll be back.")) << analyze.out;
}

// The user mates or stalemates the engine: one announcement, and nothing to ponder on.
TEST(GameEnd, AnnouncedOnceAndNotPondered) {
    const char *games[] = {"epd 7k/8/4Q1K1/8/8/8/8/8 w - -\nQe8#\nd\n",
                           "epd 7k/8/6K1/8/8/8/8/5Q2 w - -\nQf7\nd\n"};
    for (const char *game : games) {
        e2e::Result r = e2e::RunVelk(game);
        EXPECT_EQ(r.Count("1-0 {White mates}\n") + r.Count("1/2-1/2 {Stalemate}\n"), 1)
            << game << r.out;
        EXPECT_FALSE(r.Has("Puzzling over a move")) << game << r.out;
        EXPECT_FALSE(r.Has("No PB move.")) << game << r.out;
    }
}

TEST(TimeControl, UnplayableControlsAreRefused) {
    e2e::Result r = e2e::RunVelk("level 40/5\nlevel fixed/-1\nlevel fixed/0\nlevel 40/0\nlevel\n"
                                 "xboard\nlevel 0 0 0\n");
    EXPECT_EQ(r.Count("Illegal time control.\n"), 4) << r.out;
    EXPECT_EQ(r.Count("Timecontrol is 40 moves in 5 mins\n"), 2) << r.out;
}

// A game set up with Black to move is numbered 1... then 2. in every prompt and announcement.
TEST(MoveNumbers, GameSetUpWithBlackToMove) {
    e2e::Result r = e2e::RunVelk("level fixed/1\nepd 4k3/8/8/8/8/8/8/R3K3 b - -\nKd7\nquit\n");
    EXPECT_TRUE(r.Has("seconds/move fixed time\nWhite(1): Black(1): ")) << r.out;
    EXPECT_TRUE(e2e::Announces(r.out, "White(2): ")) << r.out;
    EXPECT_FALSE(e2e::Announces(r.out, "White(1): ")) << r.out;
    EXPECT_TRUE(r.Has("\nBlack(2): K")) << "the pondering line\n" << r.out;
}

// The first move of the text of the last thinking line before the move is announced, without
// the "!" or "?" of a fail high or fail low line.
std::string LastShownMove(const std::string &out, size_t end) {
    std::string shown;
    for (const std::string &l : Lines(out.substr(0, end))) {
        int depth, score, used = 0;
        unsigned time, nodes;
        if (sscanf(l.c_str(), "%d %d %u %u %n", &depth, &score, &time, &nodes, &used) != 4 ||
            used == 0)
            continue;
        std::istringstream words(l.substr(used));
        std::string word;
        while (words >> word && (word.back() == '.' || word == ".."))
            ;
        while (!word.empty() && (word.back() == '!' || word.back() == '?'))
            word.pop_back();
        shown = word;
    }
    return shown;
}

// A search stopped by the clock while a new best move was being confirmed plays that move, so the
// last thinking line must show it (here Rxb2 replaces Ke6 late in the second).
TEST(ThinkingOutput, LastLineShowsTheMovePlayed) {
    for (const char *level : {"fixed/1", "fixed/2"}) {
        e2e::Result r =
            e2e::RunVelk(std::string("post\nlevel ") + level +
                         "\nepd 8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - -\ngo\nquit\n");
        const size_t announced = e2e::FindAnnouncement(r.out, "Black(1): ");
        ASSERT_NE(announced, std::string::npos) << r.out;
        const size_t start = announced + 10;
        const std::string played = r.out.substr(start, r.out.find('\n', start) - start);
        EXPECT_EQ(LastShownMove(r.out, announced), played) << level << "\n" << r.out;
    }
}

} // namespace
