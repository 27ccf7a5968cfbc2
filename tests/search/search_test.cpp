#include "search/search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/domove.h"
#include "board/draw.h"
#include "driver/play.h"
#include "driver/state_machine.h"
#include "search_fixture.h"

using namespace search_test;

namespace {

// Clock and input checks of sd due every 1000 nodes, from now, with the hard limit hard_limit
// away.
void ArmChecks(SearchData *sd, int mode, int hard_limit) {
    SetSearchMode(sd, mode);
    AbortSearch = 0;
    sd->progress.nodes_per_check = 1000;
    sd->limits.start = GetTime();
    sd->limits.hard = sd->limits.start + hard_limit;
}

std::vector<move_t> Legal(Position *p) {
    heap_t h = AllocateHeap();
    LegalMoves(p, h);
    std::vector<move_t> moves(h->data + h->current_section->start,
                              h->data + h->current_section->end);
    FreeHeap(h);
    return moves;
}

bool MatesWithin(Position *p, int n);

// The side to move is mated now or, whatever it plays, is mated by the attacker within n - 1 moves.
bool MatedWithin(Position *p, int n) {
    std::vector<move_t> replies = Legal(p);
    if (replies.empty()) return InCheck(p, p->turn);
    if (n <= 1) return false;
    for (move_t r : replies) {
        DoMove(p, r);
        bool mated = MatesWithin(p, n - 1);
        UndoMove(p, r);
        if (!mated) return false;
    }
    return true;
}

// Brute force: the side to move mates in at most n moves.
bool MatesWithin(Position *p, int n) {
    for (move_t m : Legal(p)) {
        DoMove(p, m);
        bool mate = MatedWithin(p, n);
        UndoMove(p, m);
        if (mate) return true;
    }
    return false;
}

// A search of its own at one node, as the root loop would start it.
struct NodeSearch {
    PositionPtr p;
    SearchDataPtr sd;
    explicit NodeSearch(const char *epd) : p(FromEPD(epd)), sd(CreateSearchData(p.get())) {
        FreshTables();
        InitScore(p.get());
        AbortSearch = 0;
        sd->depth = 4;
    }
    int Search(int alpha, int beta, int depth, int type = PVNode) {
        return Negascout(sd.get(), alpha, beta, depth, type);
    }
};

} // namespace

struct MateCase {
    const char *name;
    const char *epd;
    int moves; // mate in this many moves, confirmed by brute force
};

class MateSearch : public ::testing::TestWithParam<MateCase> {};

TEST_P(MateSearch, FindsTheShortestMateWithItsScore) {
    const MateCase &c = GetParam();
    PositionPtr p = FromEPD(c.epd);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(MatesWithin(p.get(), c.moves)) << "fixture is not a mate in " << c.moves;
    if (c.moves > 1) {
        ASSERT_FALSE(MatesWithin(p.get(), c.moves - 1)) << "fixture mates faster";
    }

    FreshTables();
    FixedDepthResult r = SearchToDepth(p.get(), 2 * c.moves + 1);
    EXPECT_EQ(r.score, Infinity - (2 * c.moves - 1)) << San(p.get(), r.best);
    DoMove(p.get(), r.best);
    EXPECT_TRUE(MatedWithin(p.get(), c.moves)) << San(p.get(), r.best) << " does not keep the mate";
}

INSTANTIATE_TEST_SUITE_P(
    Positions, MateSearch,
    ::testing::Values(
        MateCase{"BackRank", "6k1/5ppp/8/8/8/8/8/R5K1 w - -", 1},
        MateCase{"BackRankForBlack", "r5k1/8/8/8/8/8/5PPP/6K1 b - -", 1},
        MateCase{"RookAndKingInTwo", "k7/8/2K5/8/8/8/8/7R w - -", 2},
        // Short mates of a bare king (or a king whose pawn is blocked): the defender
        // must never be allowed to pass, or each quiet mating net looks harmless.
        MateCase{"QueenAgainstBareKingInTwo", "1Q6/8/2K5/8/k7/8/8/8 w - -", 2},
        MateCase{"QueenAgainstKingAndBlockedPawnInTwo", "1Q6/7p/2K4P/8/k7/8/8/8 w - -", 2},
        MateCase{"RookAgainstBareKingInThree", "k7/8/8/3K4/8/8/8/7R w - -", 3},
        MateCase{"MiddlegameForBlackInThree",
                 "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3}),
    [](const testing::TestParamInfo<MateCase> &info) { return info.param.name; });

struct BestMoveCase {
    const char *name;
    const char *epd;
    int depth;
    const char *best; // SAN
};

class BestMove : public ::testing::TestWithParam<BestMoveCase> {};

TEST_P(BestMove, IsFound) {
    const BestMoveCase &c = GetParam();
    PositionPtr p = FromEPD(c.epd);
    ASSERT_NE(p, nullptr);
    FreshTables();
    FixedDepthResult r = SearchToDepth(p.get(), c.depth);
    EXPECT_EQ(San(p.get(), r.best), c.best);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, BestMove,
    ::testing::Values(
        // The knight fork wins the rook.
        BestMoveCase{"KnightForkWinsExchange", "r3k3/8/8/3N4/8/8/8/4K3 w - -", 4, "Nc7+"},
        // Every quiet move stalemates; only Qg7 mates.
        BestMoveCase{"AvoidsStalemate", "7k/5Q2/5K2/8/8/8/8/8 w - -", 3, "Qg7#"},
        // The queen facing the rook is taken, whatever the recapture.
        BestMoveCase{"TakesHangingQueen", "3qk3/8/8/8/8/8/8/3RK3 w - -", 3, "Rxd8+"}),
    [](const testing::TestParamInfo<BestMoveCase> &info) { return info.param.name; });

TEST(Negascout, CheckmatedNodeScoresItsPly) {
    NodeSearch n("4R1k1/5ppp/8/8/8/8/8/K7 b - -");
    EXPECT_EQ(n.Search(-Infinity, Infinity, 2 * OnePly), 1 - Infinity);
}

// A window above the fastest mate still possible from a node is answered without a search.
TEST(Negascout, WindowBeyondTheFastestMateIsCutAtOnce) {
    NodeSearch n("r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq -");
    EXPECT_EQ(n.Search(Infinity - 2, Infinity, 6 * OnePly), Infinity - 2);
    EXPECT_EQ(n.sd->nodes_cnt + n.sd->qnodes_cnt, 1u);
    // The mate in one itself is found with a window just below it.
    NodeSearch m("r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq -");
    EXPECT_EQ(m.Search(Infinity - 3, Infinity, 2 * OnePly), Infinity - 2);
}

// The quiescence search does not stand pat in check: a mated side scores the mate, and a side with
// an escape gets the score after it, not its static score.
TEST(Quiescence, InCheckSearchesTheEvasions) {
    NodeSearch mated("4R1k1/5ppp/8/8/8/8/8/K7 b - -");
    EXPECT_EQ(Quies(mated.sd.get(), -Infinity, Infinity), 1 - Infinity);

    // Black to move in check from the queen, which it can take: the score is a rook up for Black.
    NodeSearch capture("6k1/5pQp/8/8/8/1r6/8/K7 b - -");
    int v = Quies(capture.sd.get(), -Infinity, Infinity);
    EXPECT_GT(v, 3 * Value[Pawn]);
    EXPECT_LT(v, MateBound);
}

TEST(Negascout, StalemateStoresExactDraw) {
    NodeSearch n("7k/5Q2/6K1/8/8/8/8/8 b - -");
    EXPECT_EQ(n.Search(-1000, 1000, 2 * OnePly), 0);
    int score = 1;
    move_t move = 0;
    bool threat = false;
    EXPECT_EQ(ProbeHT(n.p->hkey, &score, 0, &move, &threat, 1), ExactScore);
    EXPECT_EQ(score, 0);
}

TEST(Negascout, RepetitionIsADrawAtOnce) {
    PositionPtr p(InitialPosition());
    for (const char *m : {"g1f3", "g8f6", "f3g1", "f6g8"})
        DoMove(p.get(), ParseGSAN(p.get(), m));
    ASSERT_EQ(Repeated(p.get(), 0), 1);
    SearchDataPtr sd(CreateSearchData(p.get()));
    sd->depth = 4;
    AbortSearch = 0;
    EXPECT_EQ(Negascout(sd.get(), -5000, 5000, 4 * OnePly, PVNode), 0);
    EXPECT_EQ(sd->nodes_cnt, 1u);
}

TEST(Negascout, PositionAndGameLogRestored) {
    PositionPtr p = FromEPD("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 4");
    for (const char *m : {"d2d3", "d7d6"})
        DoMove(p.get(), ParseGSAN(p.get(), m));
    const Position before = *p;
    const AtkFrame tables = *Attacks(p.get());
    std::vector<GameLog> log(p->game_log, p->game_log + p->game_log_size);
    FreshTables();
    SearchToDepth(p.get(), 5);
    ASSERT_EQ(p->game_log_size, before.game_log_size);
    EXPECT_EQ(std::memcmp(&before, p.get(), sizeof(Position)), 0);
    EXPECT_EQ(std::memcmp(&tables, p->frame, 2 * AtkTableBytes), 0);
    // The current entry is scratch for the moves made from it; the history must be untouched.
    EXPECT_EQ(std::memcmp(log.data(), p->game_log, sizeof(GameLog) * p->ply), 0);
}

// The node count of a fixed-depth search depends on nothing but the position and the code.
TEST(FixedDepth, NodeCountIsDeterministic) {
    const char *epd = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    PositionPtr p = FromEPD(epd);
    FreshTables();
    FixedDepthResult a = SearchToDepth(p.get(), 5);
    FreshTables();
    FixedDepthResult b = SearchToDepth(p.get(), 5);
    EXPECT_GT(a.nodes, 1000u);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.qnodes, b.qnodes);
    EXPECT_EQ(a.best, b.best);
    EXPECT_EQ(a.score, b.score);
}

TEST(FixedDepth, TranspositionTableCarriesOver) {
    PositionPtr p = FromEPD("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    FreshTables();
    FixedDepthResult cold = SearchToDepth(p.get(), 5);
    FixedDepthResult warm = SearchToDepth(p.get(), 5);
    EXPECT_LT(warm.nodes, cold.nodes);
}

struct CheckExtendCase {
    const char *name;
    const char *epd;
    const char *move; // played first so that the checker "just moved" (empty: none)
    int extension;
    uint32_t double_check, discovered_check, single_reply; // the counts of each extension
};

class CheckExtension : public ::testing::TestWithParam<CheckExtendCase> {};

TEST_P(CheckExtension, Cases) {
    const CheckExtendCase &c = GetParam();
    PositionPtr p = FromEPD(c.epd);
    ASSERT_NE(p, nullptr);
    if (*c.move) DoMove(p.get(), ParseGSAN(p.get(), c.move));
    ASSERT_TRUE(InCheck(p.get(), p->turn));
    SearchStats stats;
    EXPECT_EQ(CheckExtend(p.get(), &stats), c.extension);
    EXPECT_EQ(stats.double_check_ext, c.double_check);
    EXPECT_EQ(stats.discovered_check_ext, c.discovered_check);
    EXPECT_EQ(stats.single_reply_ext, c.single_reply);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, CheckExtension,
    ::testing::Values(
        // Nf7+: one safe flight (g8), nobody takes the knight.
        CheckExtendCase{"KnightCheckSingleReply", "7k/6pp/8/4N3/8/8/8/K7 w - -", "e5f7", 12, 0, 0,
                        1},
        // Rook check on the back rank with a defender able to interpose: enough replies, no
        // extension.
        CheckExtendCase{"RookCheckWithReplies", "6k1/5ppp/4n3/8/8/8/2r5/R5K1 w - -", "a1a8", 0, 0,
                        0, 0},
        // The same back-rank check with only the rook to interpose: a single reply.
        CheckExtendCase{"RookCheckOneInterposition", "6k1/5ppp/8/8/8/8/2r5/R5K1 w - -", "a1a8", 12,
                        0, 0, 1},
        // The bishop's check is discovered by the rook's move.
        CheckExtendCase{"DiscoveredCheckWithReplies", "3r3k/8/8/8/8/8/1R6/B3K3 w - -", "b2b7", 4, 0,
                        1, 0},
        // Without the rook to interpose only Kg8 is left.
        CheckExtendCase{"DiscoveredCheckSingleReply", "7k/8/8/8/8/8/1R6/B3K3 w - -", "b2b7", 12, 0,
                        1, 1},
        CheckExtendCase{"DoubleCheckTwoFlights", "4k3/8/8/1B6/8/8/8/4R1K1 b - -", "", 4, 1, 0, 0},
        CheckExtendCase{"DoubleCheckOneFlight", "3nkb2/8/8/1B6/8/8/8/4R1K1 b - -", "", 12, 1, 0,
                        1}),
    [](const testing::TestParamInfo<CheckExtendCase> &info) { return info.param.name; });

TEST(Extensions, RecapturePairs) {
    EXPECT_TRUE(IsRecapture(Rook, Rook));
    EXPECT_TRUE(IsRecapture(Knight, Bishop));
    EXPECT_TRUE(IsRecapture(Bishop, Knight));
    EXPECT_TRUE(IsRecapture(Pawn, Pawn));
    EXPECT_FALSE(IsRecapture(Queen, Rook));
    EXPECT_FALSE(IsRecapture(Pawn, Knight));
    EXPECT_EQ(ExtendRecapture[Rook], 8);
    EXPECT_EQ(ExtendRecapture[Bishop], 6);
}

TEST(Extensions, ScoreMoveGains) {
    PositionPtr p = FromEPD("3qk3/1P2P3/8/3pP3/8/8/8/3RK3 w - d6");
    EXPECT_EQ(ScoreMove(p.get(), ParseGSAN(p.get(), "d1d5")), Value[Pawn]);
    EXPECT_EQ(ScoreMove(p.get(), ParseGSAN(p.get(), "e7d8q")),
              Value[Queen] + Value[Queen] - Value[Pawn]);
    EXPECT_EQ(ScoreMove(p.get(), ParseGSAN(p.get(), "b7b8n")), Value[Knight] - Value[Pawn]);
    EXPECT_EQ(ScoreMove(p.get(), ParseGSAN(p.get(), "e5d6")), Value[Pawn]);
    PositionPtr q = FromEPD("4k3/8/4P3/8/8/8/8/4K3 w - -");
    EXPECT_EQ(ScoreMove(q.get(), ParseGSAN(q.get(), "e6e7")), Value[Bishop]);
}

TEST(TerminateSearch, ChecksEveryIntervalAcrossTheCounterWrap) {
    PositionPtr p(InitialPosition());
    SearchDataPtr sd(CreateSearchData(p.get()));
    ArmChecks(sd.get(), Searching, 360000); // an hour away
    sd->nodes_cnt = sd->check_nodes_cnt = 0xffffff00u;
    EXPECT_FALSE(TerminateSearch(sd.get())) << "not due yet";
    sd->nodes_cnt += 0x200; // past 2^32
    EXPECT_FALSE(TerminateSearch(sd.get()));
    EXPECT_EQ(sd->check_nodes_cnt, 0x100u + 1000)
        << "the check was made and the next one scheduled";
    sd->limits.hard = sd->limits.start; // the hard limit has passed
    sd->nodes_cnt += 1001;
    EXPECT_TRUE(TerminateSearch(sd.get()));
}

// King and pawn against king, the defender to move: a side with only king and pawns never passes
// (its positions are zugzwang too often), and the search sees the pawn queen.
TEST(NullMove, PawnEndingIsSearchedWithoutNullMove) {
    PositionPtr p = FromEPD("4k3/8/4K3/4P3/8/8/8/8 b - -");
    FreshTables();
    FixedDepthResult r = SearchToDepth(p.get(), 14);
    EXPECT_LT(r.score, -Value[Queen] + 2 * Value[Pawn]) << "the promotion was not seen";
    EXPECT_EQ(r.extensions[6], 0u) << "a null move was verified in a pawn ending";
}

// The bare king to move is mated by Black's second move whatever it plays: the search sees it,
// with the score of a mate at ply 4, as soon as its horizon reaches that far.
TEST(NullMove, BareKingSeesItsMate) {
    PositionPtr p = FromEPD("8/8/8/8/8/2k4r/8/1K6 w - -");
    FreshTables();
    FixedDepthResult r = SearchToDepth(p.get(), 6);
    EXPECT_EQ(r.score, 4 - Infinity);
}

// The classic rook zugzwang (Rf1 wins): with less than a rook and a minor the null move's fail high
// is verified, the verification fails low at some nodes and those nodes get the zugzwang extension.
// (Depth 13: the static-score cut settles the shallow nodes before a null move is tried.)
TEST(NullMove, VerificationFailsInRookEndingZugzwang) {
    PositionPtr p = FromEPD("8/8/p1p5/1p5p/1P5p/8/PPP2K1p/4R1rk w - -");
    FreshTables();
    FixedDepthResult r = SearchToDepth(p.get(), 13);
    EXPECT_GT(r.extensions[6], 0u) << "no zugzwang extension";
}

// Futility with alpha 0 one ply from the horizon: material plus MaxPos (2000 after InitScore) plus
// the three-pawn margin must reach alpha, or the quiet move is not even made.
TEST(Futility, QuietMovesPrunedBelowTheMargin) {
    NodeSearch pruned("r3k3/pp6/8/8/8/8/7P/4K3 w - -"); // material -6500: optimistic -4500
    ASSERT_EQ(MaxPos, 2000);
    EXPECT_EQ(pruned.Search(0, 1000, OnePly), -4500 + 3 * Value[Pawn]);
    EXPECT_EQ(pruned.sd->nodes_cnt, 1u) << "a pruned move was searched";
    int score;
    move_t move = 0;
    bool threat;
    EXPECT_EQ(ProbeHT(pruned.p->hkey, &score, 0, &move, &threat, 1), Useless)
        << "a futility estimate was stored";

    NodeSearch searched("r3k3/8/8/8/8/8/7P/4K3 w - -"); // material -4500: optimistic -2500
    searched.Search(0, 1000, OnePly);
    EXPECT_GT(searched.sd->nodes_cnt, 1u);
}

// A hard limit under a second away shortens the check interval in proportion, so fast games do not
// lose a tenth of a second per move to the checks.
TEST(TerminateSearch, IntervalShrinksWithAShortHardLimit) {
    PositionPtr p(InitialPosition());
    SearchDataPtr sd(CreateSearchData(p.get()));
    ArmChecks(sd.get(), Searching, 50);
    sd->nodes_cnt = 1;
    sd->check_nodes_cnt = 0;
    EXPECT_FALSE(TerminateSearch(sd.get()));
    EXPECT_EQ(sd->check_nodes_cnt, 1u + 500);
    sd->limits.hard = sd->limits.start + 200;
    sd->nodes_cnt = 600;
    EXPECT_FALSE(TerminateSearch(sd.get()));
    EXPECT_EQ(sd->check_nodes_cnt, 600u + 1000);
}

// An interface sends its clock lines just before the opponent's move: one check reads them all,
// so a ponder hit is noticed at once, not three checks later.
TEST(TerminateSearch, ReadsEveryWaitingLine) {
    PipedInput input("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    Quiet quiet;
    const bool saved_post = PostMode;
    SearchDataPtr sd(CreateSearchData(CurrentPosition));
    ArmChecks(sd.get(), Pondering, 360000);
    Ponder.hit = false;
    Ponder.assumed = ParseGSAN(CurrentPosition, "e2e4");
    sd->nodes_cnt = 1;
    input.Send("nopost\notim 1000\ne2e4\n");
    EXPECT_FALSE(TerminateSearch(sd.get())) << "a hit with time left goes on searching";
    EXPECT_TRUE(Ponder.hit);
    EXPECT_EQ(sd->limits.mode, Searching);
    EXPECT_EQ(SearchMode, Searching) << "the driver sees the search's new mode";
    EXPECT_FALSE(PostMode);
    PostMode = saved_post;
}

// "?" ends the search; the lines after it are the driver's to read.
TEST(TerminateSearch, StopsReadingAtAnAbort) {
    PipedInput input("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    Quiet quiet;
    SearchDataPtr sd(CreateSearchData(CurrentPosition));
    ArmChecks(sd.get(), Searching, 360000);
    sd->nodes_cnt = 1;
    input.Send("?\nnew\n");
    EXPECT_TRUE(TerminateSearch(sd.get()));
    EXPECT_EQ(sd->limits.mode, Searching) << "the line after \"?\" was taken";
    EXPECT_NE(InputReady(), 0);
    AbortSearch = 0;
}

namespace {

// What a search's result and statistics come to, for comparing two searches.
struct SearchRecord {
    move_t best;
    int score;
    uint32_t nodes, qnodes;
    std::string line;
    std::vector<uint32_t> counts; // the statistics, field by field

    static SearchRecord Of(const SearchData *sd) {
        const SearchStats &st = sd->stats;
        return {sd->root.best_move,
                sd->root.score,
                sd->nodes_cnt,
                sd->qnodes_cnt,
                sd->root.line,
                {st.hash_probes, st.hash_hits, st.check_ext, st.double_check_ext,
                 st.discovered_check_ext, st.single_reply_ext, st.recapture_ext, st.passed_pawn_ext,
                 st.zugzwang_ext}};
    }
    bool operator==(const SearchRecord &) const = default;
};

// A searcher of `epd` to `depth` plies, run from an emptied table; the searcher stays alive.
SearchDataPtr SearchedOnce(const PositionPtr &p, int depth) {
    Quiet quiet;
    FreshTables();
    SearchDataPtr sd = FixedDepthSearcher(p.get(), depth);
    IterateInt(sd.get());
    return sd;
}

} // namespace

// Each searcher owns its state (limits, result, statistics, histories, killers): a second searcher
// of the same position, created while the first one lives and after a third has searched another
// position and gone, gives the same result and the same counts. State kept outside the searchers
// (the statistics, the histories, the ply limit) would show in the second run.
TEST(Searcher, TwoSearchersOneAfterTheOtherAgree) {
    const struct {
        const char *epd;
        int depth;
    } cases[] = {
        // Tactics with checks, captures and quiet cuts: every extension and the histories count.
        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ -", 8},
        // A rook ending: the null move's verification and the passed-pawn extension.
        {"8/8/p1p5/1p5p/1P5p/8/PPP2K1p/4R1rk w - -", 10},
    };
    PositionPtr other =
        FromEPD("r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq -");
    for (const auto &c : cases) {
        PositionPtr p = FromEPD(c.epd);
        ASSERT_NE(p, nullptr) << c.epd;
        SearchDataPtr first = SearchedOnce(p, c.depth);
        const SearchRecord expected = SearchRecord::Of(first.get());
        ASSERT_NE(expected.best, 0) << c.epd;
        const SearchRecord between = SearchRecord::Of(SearchedOnce(other, c.depth).get());
        ASSERT_NE(between, expected) << "the search in between was void";
        SearchDataPtr second = SearchedOnce(p, c.depth);
        const SearchRecord got = SearchRecord::Of(second.get());
        EXPECT_EQ(got.best, expected.best) << c.epd;
        EXPECT_EQ(got.score, expected.score) << c.epd;
        EXPECT_EQ(got.nodes, expected.nodes) << c.epd;
        EXPECT_EQ(got.qnodes, expected.qnodes) << c.epd;
        EXPECT_EQ(got.line, expected.line) << c.epd;
        EXPECT_EQ(got.counts, expected.counts) << c.epd;
    }
}
