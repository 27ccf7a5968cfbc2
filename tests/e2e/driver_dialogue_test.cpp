// Console and interface dialogues that need no search: prompt, handshake, game commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

TEST(Dialogue, PromptNamesSideAndMoveNumber) {
    e2e::Result r = e2e::RunVelk("force\n\n   \ne4\nHelp\ne5\nNf3\n");
    EXPECT_EQ(r.exit_code, 0);
    // Blank lines just prompt again; an unknown (capitalised) word is answered first.
    EXPECT_TRUE(r.Has("White(1): White(1): White(1): White(1): Black(1): Unknown command: Help\n"
                      "Black(1): White(2): Black(2): "))
        << r.out;
}

TEST(Dialogue, XboardHandshakeHasNoPrompt) {
    e2e::Result r = e2e::RunVelk(
        "xboard\nprotover 2\naccepted myname\naccepted done\nnew\nrandom\nforce\ne4\nhelp\n");
    EXPECT_EQ(r.exit_code, 0);
    const std::string features =
        "\nfeature myname=\"Velk 0.9.6-pre AB\" san=1 name=1 ping=1 setboard=1 "
        "usermove=1 playother=1 draw=1 sigint=0 sigterm=1 analyze=1 colors=0 time=1 reuse=1 "
        "memory=1 debug=1 nps=1 exclude=1 smp=1 egt=\"gaviota\" variants=\"normal,fischerandom\" "
        "option=\"MultiPV -spin 1 1 64\" "
        "done=1\n";
    ASSERT_TRUE(r.Has(features)) << r.out;
    // Nothing after the features: no prompts, no time control, no help.
    EXPECT_EQ(r.out.substr(r.out.size() - features.size()), features);
    EXPECT_FALSE(r.Has("White(1)")) << r.out;
    EXPECT_NE(r.File("Velk.log").find("following commands:"), std::string::npos);
}

// An interface that never sends "protover" (the first protocol) reads no features: it gets none.
TEST(Dialogue, XboardProtocolOneGetsNoFeatures) {
    e2e::Result r = e2e::RunVelk("xboard\nnew\nforce\ne4\n");
    EXPECT_FALSE(r.Has("feature")) << r.out;
    // No prompt either: the start-up text comes as comments only.
    EXPECT_FALSE(r.Has("White(1)")) << r.out;
    for (const std::string &line : e2e::Lines(r.out))
        EXPECT_TRUE(line.empty() || e2e::StartsWith(line, "# ")) << line;
}

// Every command, in alphabetical order.
TEST(Dialogue, HelpListsTheTable) {
    e2e::Result r = e2e::RunVelk("help\n");
    const std::string head =
        "\nEnter a legal move (like e4, Nxd5, O-O, d1=Q+) or one of the\nfollowing commands:\n\n";
    ASSERT_TRUE(r.Has(head + ". . . . . . . . show the analysis status (xboard)\n"
                             "? . . . . . . . move now\n"
                             "accepted. . . . feature accepted (xboard)\n"
                             "analyze . . . . enter analyze mode (xboard)\n"))
        << r.out;
    EXPECT_TRUE(r.Has("\nxboard. . . . . switch to xboard compatibility\n\n")) << r.out;
    std::vector<std::string> names;
    for (const std::string &line : e2e::Lines(r.out.substr(r.out.find(head) + head.size()))) {
        if (line.empty()) break;
        names.push_back(line.substr(0, line.find_first_of(" .", 1)));
    }
    EXPECT_GT(names.size(), 60u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << r.out;
}

TEST(Dialogue, UndoAtTheStartAndAfterTwoMoves) {
    e2e::Result r = e2e::RunVelk("force\nundo\ne4\ne5\nundo\nNf3\nundo\nundo\nundo\n");
    EXPECT_TRUE(r.Has("White(1): White(1): Black(1): White(2): Black(1): ")) << r.out;
    // Nf3 was refused for Black; two undos bring back the start.
    EXPECT_TRUE(r.Has("Black(1): Illegal move: Nf3\nBlack(1): White(1): White(1): ")) << r.out;
}

TEST(Dialogue, EditGrantsCastlingFromThePlacement) {
    const std::string setup = "force\nedit\n#\nKe1\nRh1\nc\nKe8\n.\n";
    e2e::Result r = e2e::RunVelk(setup + "O-O-O\nO-O\n");
    EXPECT_TRUE(r.Has("a   b   c   d   e   f   g   h\nWhite(1): Illegal move: O-O-O\n"
                      "White(1): Black(1): "))
        << r.out;

    // King off its square: no right, the castling move is refused.
    e2e::Result moved = e2e::RunVelk("force\nedit\nKf1\nRh1\nc\nKe8\n.\nO-O\nKg2\n");
    EXPECT_TRUE(moved.Has("White(1): Illegal move: O-O\nWhite(1): Black(1): ")) << moved.out;

    // The side to move survives editing; White's next move is the game's second.
    e2e::Result black = e2e::RunVelk("force\na3\nedit\nKe1\nc\nKe8\nRa8\n.\nO-O-O\n");
    EXPECT_TRUE(black.Has("Black(1): White(2): ")) << black.out;
}

TEST(Dialogue, InterfaceSetsTheSideToMoveAroundEdit) {
    // What xboard sends for a position with Black to move: "black", then the edit, then
    // "white" ... "black" before "go".
    e2e::Result r =
        e2e::RunVelk("force\nblack\nforce\nedit\n#\nKe1\nc\nRa8\nKe8\n.\nwhite\nblack\nO-O-O\n");
    EXPECT_TRUE(r.Has("a   b   c   d   e   f   g   h\nBlack(1): White(1): Black(1): White(2): "))
        << r.out;
    // A side change that would leave the side not to move in check is refused.
    e2e::Result check = e2e::RunVelk("force\nepd 4k3/8/8/8/8/8/8/R3K3 w - -\nRa8+\nwhite\nKd7\n");
    EXPECT_TRUE(check.Has("Black(1): Illegal position: ")) << check.out;
    EXPECT_TRUE(check.Has("\nBlack(1): White(2): ")) << check.out;
}

TEST(Dialogue, IllegalEditKeepsThePosition) {
    e2e::Result r = e2e::RunVelk("force\nedit\nKe1\nPa8\nc\nKe8\n.\ne4\n");
    EXPECT_TRUE(r.Has("Illegal position: ")) << r.out;
    EXPECT_TRUE(r.Has("White(1): Black(1): ")) << "the initial position is still there: e4 plays";
}

TEST(Dialogue, UsageLinesAndRejectedArguments) {
    e2e::Result r =
        e2e::RunVelk("epd\nlevel x/5\nlevel 40/5\nlevel\nname\ntime\nsave\nload\nflatten\nconf\n");
    for (const char *usage :
         {"epd <EPD>", "save <filename>", "load <filename>", "flatten <count>", "conf <filename>"})
        EXPECT_TRUE(r.Has(std::string("White(1): Usage: ") + usage + "\n")) << usage;
    EXPECT_TRUE(r.Has("Illegal time control.\n"));
    EXPECT_EQ(r.Count("Timecontrol is 40 moves in 5 mins\n"), 2)
        << r.out; // "level" alone prints it again
    EXPECT_FALSE(r.Has("Your name is"));
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Dialogue, EpdSetsUpAndNewRestarts) {
    e2e::Result r =
        e2e::RunVelk("force\nepd 4k3/8/8/8/8/8/8/4K2R b K - 0 40\nKd7\nnew\nforce\nd4\n");
    // The game record starts at the set-up's move number, as it saves: 40... Kd7 41. ...
    EXPECT_TRUE(r.Has("Black(40): White(41): ")) << r.out;
    EXPECT_EQ(r.Count("Timecontrol is 60 moves in 5 mins\n"), 2);
    EXPECT_TRUE(r.Has("mins\nWhite(1): White(1): Black(1): ")) << r.out;
}

TEST(Dialogue, ResultIsAnnouncedOnce) {
    e2e::Result r = e2e::RunVelk("force\nf3\ne5\ng4\nQh4#\nhelp\n\na3\n");
    // Not again after the three lines and the end of input.
    EXPECT_EQ(r.Count("0-1 {Black mates}\n"), 1) << r.out;
    // Taking the mate back and giving it again is a new end, announced again.
    e2e::Result again = e2e::RunVelk("force\nf3\ne5\ng4\nQh4#\nundo\nQh4#\nd\n");
    EXPECT_EQ(again.Count("0-1 {Black mates}\n"), 2) << again.out;
}

TEST(Dialogue, QuitSaysGoodbye) {
    e2e::Result r = e2e::RunVelk("quit\nhelp\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.substr(r.out.size() - 16), "\n\nI'll be back.\n");
    EXPECT_FALSE(r.Has("following commands"));
}

TEST(Dialogue, LicenceTexts) {
    e2e::Result r = e2e::RunVelk("warranty\ndistribution\n");
    EXPECT_TRUE(r.Has("THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND"));
    EXPECT_TRUE(r.Has("Permission is hereby granted, free of charge"));
}

TEST(Dialogue, AutosaveWritesOnlyOnceAMoveExists) {
    e2e::Options o;
    o.files = {{".velkrc", "autosave=true\n"}};
    o.input = "force\nhelp\n";
    e2e::Result none = e2e::RunVelk(o);
    EXPECT_FALSE(none.HasFile("save_000.pgn"));

    o.input = "force\ne4\ne5\n";
    e2e::Result two = e2e::RunVelk(o);
    std::string saved = two.File("save_000.pgn");
    EXPECT_NE(saved.find("\n1. e4 e5 \n"), std::string::npos) << saved;
}

} // namespace
