/*
 * Books lists of solution times into a SuiteScore and compares the three ratings computed from it
 * with values worked out by hand. Each case starts with a fresh score, so its ratings depend only
 * on the times fed to ScoreProblem. An unsolved problem counts as 900 seconds. Separate checks
 * cover how ProblemSolved judges a move against a best-move list and an avoid-move list, both
 * ended by 0.
 */
#include "driver/testsuite.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RatingCase {
    const char *name;
    std::vector<int> times; // solution time in seconds per problem, -1 for unsolved
    // Expected values once the whole list is booked. For {3, -1, 100} the times add up to 3 + 900
    // + 100 = 1003, so bt2630 is 2630 - 334 = 2296. lct2 adds 30 and 15 points for the two
    // solutions, and bs2830 loses nothing below 1020 seconds.
    int solved, bt2630, lct2, bs2830;
};

TEST(TestSuiteRatings, RunningValuesAfterEachProblem) {
    const RatingCase cases[] = {
        {"one solved in 5 s", {5}, 1, 2625, 1930, 2830},
        {"one unsolved", {-1}, 0, 1730, 1900, 2830},
        {"two unsolved", {-1, -1}, 0, 1730, 1900, 2829},
        {"solved at once", {0}, 1, 2630, 1930, 2830},
        // The LCT II steps: 9/10, 29/30, 89/90, 179/180, 389/390, 600/601 seconds.
        {"lct steps",
         {9, 10, 29, 30, 89, 90, 179, 180, 389, 390, 600, 601},
         12,
         2630 - 2596 / 12,
         1900 + 30 + 25 + 25 + 20 + 20 + 15 + 15 + 10 + 10 + 5 + 5 + 0,
         2830 - 4},
        // Solution times count at most 900 seconds.
        {"slow solution", {5000}, 1, 1730, 1900, 2830},
        {"mixed", {3, -1, 100}, 2, 2630 - 1003 / 3, 1900 + 30 + 15, 2830},
    };
    for (const RatingCase &c : cases) {
        SCOPED_TRACE(c.name);
        SuiteScore score;
        for (int t : c.times)
            ScoreProblem(&score, t >= 0, t >= 0 ? unsigned(t) : 0);
        EXPECT_EQ(score.problems, int(c.times.size()));
        EXPECT_EQ(score.solved, c.solved);
        EXPECT_EQ(BT2630(score), c.bt2630);
        EXPECT_EQ(LCT2(score), c.lct2);
        EXPECT_EQ(BS2830(score), c.bs2830);
    }
}

// The total is cut to whole units of 1020 seconds and the square of that number is taken off: 4500
// / 1020 gives 4, hence 16.
TEST(TestSuiteRatings, BS2830FallsWithTheSquareOfTheTotal) {
    SuiteScore score;
    for (int i = 0; i < 5; i++)
        ScoreProblem(&score, false, 0); // 4500 s: 4 units of 1020
    EXPECT_EQ(BS2830(score), 2830 - 16);
}

TEST(TestSuiteSolution, BestListThenAvoidList) {
    const int none[] = {0};
    const int best[] = {11, 22, 0};
    const int avoid[] = {33, 0};
    EXPECT_TRUE(ProblemSolved(22, best, none));
    EXPECT_FALSE(ProblemSolved(33, best, none));
    EXPECT_TRUE(ProblemSolved(44, none, avoid)); // any other move solves an avoid-move problem
    EXPECT_FALSE(ProblemSolved(33, none, avoid));
    EXPECT_FALSE(ProblemSolved(44, best, avoid)); // a best-move list decides alone
    EXPECT_FALSE(ProblemSolved(11, none, none));  // neither list: never solved
}

} // namespace
