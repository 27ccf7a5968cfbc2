/*
 * Checks which moves NextMove, NextEvasion and NextMoveQ hand out and in what order, along with
 * the killer, history and ply bookkeeping they draw on. Drain calls a picker until it returns 0;
 * the result is compared with the generators' lists as a sorted set, or in its own order as SAN. A
 * picker keeps its progress in the current node, so a listing starts after EnterNode, and a second
 * one at the same ply needs LeaveNode and EnterNode again. Killers and history are planted before
 * EnterNode, the hash move after it, because it belongs to the node just opened.
 */
#include "search/next.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/domove.h"
#include "search/swap.h"
#include "search_fixture.h"
#include "test_support.h"

using namespace search_test;

namespace {

// The first 0 ends the list, so 0 must never stand for a real move. Repeats are kept, which lets
// the comparisons notice a move handed out twice.
std::vector<move_t> Drain(SearchData *sd, move_t (*picker)(SearchData *)) {
    std::vector<move_t> moves;
    while (move_t m = picker(sd))
        moves.push_back(m);
    return moves;
}

// Gives NextMoveQ the one-argument shape Drain expects, with alpha so low that no capture is held
// back as too small to reach it.
move_t QuiesAll(SearchData *sd) {
    return NextMoveQ(sd, -500000);
}

std::vector<move_t> Generated(Position *p, bool legal_only) {
    heap_t h = AllocateHeap();
    if (legal_only)
        LegalMoves(p, h);
    else
        PLegalMoves(p, h);
    // start and end are offsets into data, and the moves have to be copied out before FreeHeap
    // gives the storage back.
    std::vector<move_t> moves(h->data + h->current_section->start,
                              h->data + h->current_section->end);
    FreeHeap(h);
    return moves;
}

// Works on a copy, so the caller's list keeps the picking order that later checks need.
std::vector<move_t> Sorted(std::vector<move_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> SanList(Position *p, const std::vector<move_t> &moves) {
    std::vector<std::string> out;
    for (move_t m : moves)
        out.push_back(San(p, m));
    return out;
}

// A text that gives no move is reported here, but the test goes on with 0.
move_t Coord(Position *p, const char *text) {
    move_t m = ParseGSAN(p, text);
    EXPECT_NE(m, 0) << text;
    return m;
}

// The same checks at one node: the pickers hand out exactly what the generators give.
void CheckPickersAgainstGenerators(Position *p, const std::string &where) {
    SearchDataPtr sd(CreateSearchData(p));
    EnterNode(sd.get());
    if (!InCheck(p, p->turn)) {
        EXPECT_EQ(Sorted(Drain(sd.get(), NextMove)), Sorted(Generated(p, false))) << where;
    } else {
        // NextEvasion is allowed to offer moves that turn out illegal, so only those TryMove
        // accepts are compared with the legal list. Castling goes first, since the rules forbid it
        // while in check.
        std::vector<move_t> legal;
        for (move_t m : Drain(sd.get(), NextEvasion))
            if (!(m & CastleMoves) && TryMove(p, m)) legal.push_back(m);
        EXPECT_EQ(Sorted(legal), Sorted(Generated(p, true))) << where;
    }
    // Closing the node lets the quiescence picker below start afresh at the same ply.
    LeaveNode(sd.get());

    std::vector<move_t> expected_q;
    for (move_t m : Generated(p, false)) {
        int promo = PromoType(m);
        // Underpromotions are left out even when they capture: bxa8=Q may be expected, bxa8=R is
        // not. An exchange that comes out even (0) still belongs to the list.
        if ((m & (CaptureMove | PromotionMask)) && (promo == 0 || promo == Queen) &&
            SwapOff(p, m) >= 0)
            expected_q.push_back(m);
    }
    EnterNode(sd.get());
    std::vector<move_t> q = Drain(sd.get(), QuiesAll);
    LeaveNode(sd.get());
    EXPECT_EQ(Sorted(q), Sorted(expected_q)) << where;
    // Comparing neighbours is enough to prove the whole list falls or stays level; lists of no or
    // one move pass without a comparison.
    for (size_t i = 1; i < q.size(); i++)
        EXPECT_GE(SwapOff(p, q[i - 1]), SwapOff(p, q[i])) << where;
}

} // namespace

// The whole printed text is compared, so even a changed order among equal quiet moves fails. The
// last block is empty because nothing can be captured or promoted.
TEST(TestNext, InitialPositionOrder) {
    PositionPtr p(InitialPosition());
    testing::internal::CaptureStdout();
    TestNextGenerators(p.get());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "NextMove:\n"
              "h4, g4, f4, e4, d4, c4, b4, a4, h3, g3, f3, e3, d3, c3, b3, a3, Nh3, Nf3, Nc3, Na3\n"
              "\nNextEvasion:\n"
              "a3, h4, g4, f4, e4, d4, c4, b4, a4, h3, g3, f3, e3, d3, c3, b3\n"
              "\nNextMoveQ:\n"
              "\n");
}

// The listing names only moves that can be played: a king step next to the other king is none,
// and showing it as a move used to leave the position's material signature broken.
TEST(TestNext, ListsOnlyPlayableMovesAndLeavesThePosition) {
    // The black king on c1 covers b1 and b2, which leaves Kxa2 as White's only king move.
    PositionPtr p(CreatePositionFromEPD("8/P7/8/8/8/8/p7/K1k5 w - - 0 1"));
    const int8_t white = p->material_signature[White], black = p->material_signature[Black];
    testing::internal::CaptureStdout();
    TestNextGenerators(p.get());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Kb1"), std::string::npos) << out;
    EXPECT_EQ(out.find("Kb2"), std::string::npos) << out;
    EXPECT_NE(out.find("Kxa2"), std::string::npos) << out;
    EXPECT_EQ(p->material_signature[White], white);
    EXPECT_EQ(p->material_signature[Black], black);
}

// Random walks from the perft positions: at every node NextMove gives each pseudo-legal move once,
// NextEvasion covers every legal evasion, NextMoveQ gives the non-losing captures best first.
TEST(Pickers, AgreeWithGeneratorsAlongRandomGames) {
    // The fixed seed replays the same games on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    int nodes = 0, in_check = 0;
    for (const std::string &line : DataLines(TestData("perft.epd"))) {
        PositionPtr p = FromEPD(line.c_str());
        ASSERT_NE(p, nullptr) << line;
        for (int ply = 0; ply < 40; ply++) {
            CheckPickersAgainstGenerators(p.get(),
                                          line + " after " + std::to_string(ply) + " plies");
            nodes++;
            in_check += InCheck(p.get(), p->turn);
            std::vector<move_t> legal = Generated(p.get(), true);
            // Mate or stalemate ends the walk; going on would also divide by zero in the modulo
            // below.
            if (legal.empty()) break;
            DoMove(p.get(), legal[rng() % legal.size()]);
        }
    }
    // These floors keep the test from passing on too little data. A line gives at most 40 nodes,
    // so more than 1000 takes at least 26 lines.
    EXPECT_GT(nodes, 1000);
    EXPECT_GT(in_check, 20);
}

// White has 24 pseudo-legal moves here: 11 by the queen, 7 by the knight, 4 by the king and 2 by
// the pawn. The tests check that number so that a lost or repeated move shows up.
class PickerOrder : public ::testing::Test {
  protected:
    // Captures: Nxg5 gains a knight, exd5 trades evenly (0), Qxd5 loses the queen for two pawns.
    PositionPtr p = FromEPD("4k3/8/2p5/3p2n1/4P3/5N2/8/3QK3 w - -");
    // Declared after p because it is built from it; members are destroyed in reverse, so it is
    // also freed first.
    SearchDataPtr sd{CreateSearchData(p.get())};

    std::vector<std::string> Order() {
        std::vector<std::string> out = SanList(p.get(), Drain(sd.get(), NextMove));
        return out;
    }
};

// Without killers the losing capture Qxd5 follows the sound ones directly. Only the captures are
// pinned down; the quiet moves behind them may come in any order.
TEST_F(PickerOrder, CapturesByExchangeThenQuietMoves) {
    EnterNode(sd.get());
    std::vector<std::string> order = Order();
    ASSERT_EQ(order.size(), 24u);
    EXPECT_EQ(order[0], "Nxg5");
    EXPECT_EQ(order[1], "exd5");
    EXPECT_EQ(order[2], "Qxd5");
}

TEST_F(PickerOrder, HashMoveKillersAndCounterMoveEachOnce) {
    // The first EnterNode leads to ply 1, so the killers go into entry 1.
    sd->killer_table[1].killer1 = Coord(p.get(), "d1d3");
    sd->killer_table[1].killer2 = Coord(p.get(), "e1e2");
    sd->counter_tab[White][0] =
        static_cast<unsigned int>(Coord(p.get(), "d1d3")); // the same as killer 1
    EnterNode(sd.get());
    sd->current->hash_move = Coord(p.get(), "e4d5");
    std::vector<std::string> order = Order();
    ASSERT_EQ(order.size(), 24u) << "a move was returned twice or lost";
    std::vector<std::string> head(order.begin(), order.begin() + 5);
    // The hash move exd5 jumps ahead of the better capture Nxg5 and is missing from its usual
    // place. Both killers then come before the losing capture.
    EXPECT_EQ(head, (std::vector<std::string>{"exd5", "Nxg5", "Qd3", "Ke2", "Qxd5"}));
    EXPECT_EQ(sd->current->counter_move, 0)
        << "the counter move equals killer 1 and is not returned again";
}

// Killers are kept by ply, not by position, so a stored one may not be playable at the node that
// reads it.
TEST_F(PickerOrder, ImpossibleKillersAreSkipped) {
    sd->killer_table[1].killer1 = MakeMove(a2, a3, 0); // no piece on a2
    sd->killer_table[1].killer2 = MakeMove(d1, d5, 0); // d5 is occupied
    EnterNode(sd.get());
    std::vector<std::string> order = Order();
    ASSERT_EQ(order.size(), 24u);
    EXPECT_EQ(order[2], "Qxd5");
}

TEST_F(PickerOrder, ThirdKillerComesFromTwoPliesUp) {
    sd->killer_table[0].killer1 = Coord(p.get(), "f3h4");
    EnterNode(sd.get());
    // No move is made between the two nodes, so ply 2 has the same position and looks back to
    // entry 0.
    EnterNode(sd.get());
    std::vector<std::string> order = Order();
    ASSERT_EQ(order.size(), 24u);
    EXPECT_EQ(order[2], "Nh4");
    EXPECT_EQ(order[3], "Qxd5");
}

// Two plies above ply 1 there is no entry, so killer3 must stay 0 although entry 0 holds a
// playable move.
TEST_F(PickerOrder, NoThirdKillerAtPlyOne) {
    sd->killer_table[0].killer1 = Coord(p.get(), "f3h4");
    EnterNode(sd.get());
    std::vector<std::string> order = Order();
    ASSERT_EQ(order.size(), 24u);
    EXPECT_EQ(order[2], "Qxd5");
    EXPECT_EQ(sd->current->killer3, 0);
}

TEST_F(PickerOrder, HistoryOrdersQuietMoves) {
    // The low 12 bits of a move hold its from and to squares, and they index the history within
    // each side's table.
    sd->history_tab[White][Coord(p.get(), "f3h2") & 0xfff] = 50;
    sd->history_tab[White][Coord(p.get(), "e1f2") & 0xfff] = 40;
    EnterNode(sd.get());
    std::vector<std::string> order = Order();
    ASSERT_EQ(order.size(), 24u);
    EXPECT_EQ(order[3], "Nh2");
    EXPECT_EQ(order[4], "Kf2");
}

// The search changes the history while a node's quiet moves wait: the next pick follows the
// history as it stands then, not as it stood when the moves were generated.
TEST_F(PickerOrder, QuietPickFollowsHistoryChangedBetweenPicks) {
    sd->history_tab[White][Coord(p.get(), "f3h2") & 0xfff] = 50;
    sd->history_tab[White][Coord(p.get(), "e1f2") & 0xfff] = 40;
    EnterNode(sd.get());
    std::vector<move_t> picked;
    // Four picks use up the three captures and the first quiet move, leaving Kf2 with 40 as the
    // best one waiting.
    while (picked.size() < 4)
        picked.push_back(NextMove(sd.get()));
    EXPECT_EQ(San(p.get(), picked[3]), "Nh2");
    sd->history_tab[White][Coord(p.get(), "d1d4") & 0xfff] = 60;
    // Writing to the table directly does not advance the version, so the test does it by hand. Qd4
    // with 60 must now overtake Kf2.
    sd->history_version++;
    EXPECT_EQ(San(p.get(), NextMove(sd.get())), "Qd4");
    EXPECT_EQ(San(p.get(), NextMove(sd.get())), "Kf2");
}

TEST(PutKiller, CountsAndSwapsSlots) {
    PositionPtr p(InitialPosition());
    SearchDataPtr sd(CreateSearchData(p.get()));
    const move_t a = MakeMove(g1, f3, 0), b = MakeMove(b1, c3, 0), c = MakeMove(e2, e3, 0);
    for (int i = 0; i < 3; i++)
        PutKiller(sd.get(), a);
    PutKiller(sd.get(), b);
    // A reference, so the later checks see the entry as each PutKiller leaves it.
    KillerEntry &k = sd->killer_table[0];
    EXPECT_EQ(k.killer1, a);
    EXPECT_EQ(k.kcount1, 3u);
    EXPECT_EQ(k.killer2, b);
    EXPECT_EQ(k.kcount2, 1u);
    // b climbs from 1 to 4 and passes a's 3 on the way; move and count change slots together.
    for (int i = 0; i < 3; i++)
        PutKiller(sd.get(), b);
    EXPECT_EQ(k.killer1, b);
    EXPECT_EQ(k.kcount1, 4u);
    EXPECT_EQ(k.killer2, a);
    EXPECT_EQ(k.kcount2, 3u);
    PutKiller(sd.get(), c); // a new move always replaces the second slot
    EXPECT_EQ(k.killer1, b);
    EXPECT_EQ(k.killer2, c);
    EXPECT_EQ(k.kcount2, 1u);
}

TEST(NextMoveQ, VictimClassesCutByAlpha) {
    // bxa8=Q wins a rook, Qxd5 a pawn; b8=Q would be taken by the rook and is never generated.
    PositionPtr p = FromEPD("r3k3/1P6/8/3p4/8/8/3Q4/4K3 w - -");
    SearchDataPtr sd(CreateSearchData(p.get()));
    EnterNode(sd.get());
    EXPECT_EQ(SanList(p.get(), Drain(sd.get(), QuiesAll)),
              (std::vector<std::string>{"bxa8=Q+", "Qxd5"}));
    LeaveNode(sd.get());
    // The first listing used up its node, so a new one is opened. With alpha at 100000 the pawn
    // capture is cut, yet the capture that promotes still comes.
    EnterNode(sd.get());
    std::vector<move_t> high;
    while (move_t m = NextMoveQ(sd.get(), 100000))
        high.push_back(m);
    EXPECT_EQ(SanList(p.get(), high), (std::vector<std::string>{"bxa8=Q+"}));
    LeaveNode(sd.get());
}

TEST(SearchData, NodesNestAndUnwind) {
    PositionPtr p(InitialPosition());
    SearchDataPtr sd(CreateSearchData(p.get()));
    EXPECT_EQ(sd->ply, 0);
    EXPECT_EQ(sd->current, sd->status_table);
    for (int i = 1; i < MaxPly; i++) {
        EnterNode(sd.get());
        EXPECT_EQ(sd->current, sd->status_table + i);
        EXPECT_EQ(sd->killer, sd->killer_table + i);
        EXPECT_EQ(sd->current->phase, HashMove);
    }
    EXPECT_EQ(sd->ply, MaxPly - 1);
    for (int i = 1; i < MaxPly; i++)
        LeaveNode(sd.get());
    EXPECT_EQ(sd->ply, 0);
    // A heap section left behind by any of the nodes would show here.
    EXPECT_EQ(sd->heap->current_section, sd->heap->sections_start);
}
