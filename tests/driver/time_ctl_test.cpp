// The clock: both forms of "level", the limits of the examples, booking and period roll-over.
#include "driver/level.h"
#include "search/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/print.h"
#include "base/text.h"
#include "board/types.h"

namespace {

// Sets a control the way the "level" handler does: at most three blank-separated fields.
bool Level(const char *text, bool xboard) {
    static char buf[256];
    snprintf(buf, sizeof buf, "%s", text);
    char *fields[3] = {nullptr, nullptr, nullptr};
    char *cursor = buf;
    for (char *&f : fields)
        f = NextToken(&cursor, " \t");
    return SetTimeControl(fields, xboard);
}

class Clock : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_verbosity_ = Verbosity;
        Verbosity = 0; // keep the clock chatter out of the test output
        globalTimeControl = {{60, 300, 0}, {0, 0, 0}, false};
        ResetTimeControl(false);
    }
    void TearDown() override {
        Verbosity = saved_verbosity_;
        globalTimeControl = {{60, 300, 0}, {0, 0, 0}, false};
        ResetTimeControl(false);
    }
    static void Limits(int side, float *soft, float *hard) { CalcTimeForSide(side, soft, hard); }
    int saved_verbosity_ = 9;
};

struct LimitCase {
    const char *level; // nullptr: the default control
    bool xboard;
    float soft, hard;
};

TEST_F(Clock, FirstMoveLimits) {
    const LimitCase cases[] = {
        {nullptr, false, 4.878f, 19.512f}, // 60 moves in 5 minutes: 300 / 61.5, four times that
        {"sd/5", false, 15.0f, 75.0f},     // all moves in 5 minutes: 300 / 20, five times that
        {"0 2 12", true, 16.8f, 48.0f},    // 2 minutes + 12 s: 120 / 20 + 0.9 * 12; 0.35 * 120 + 6
        // A fixed time keeps a margin of a tenth, at most a quarter second, for the interface.
        {"fixed/10", false, 9.75f, 9.75f},
        {"40 0:30 0", true, 0.723f, 2.892f},
        {"fixed/0.5", false, 0.45f, 0.45f},
        {"fixed/2", false, 1.8f, 1.8f},
    };
    for (const LimitCase &c : cases) {
        if (c.level) {
            ASSERT_TRUE(Level(c.level, c.xboard)) << c.level;
        }
        float soft, hard;
        Limits(White, &soft, &hard);
        EXPECT_NEAR(soft, c.soft, 0.005) << (c.level ? c.level : "default");
        EXPECT_NEAR(hard, c.hard, 0.005) << (c.level ? c.level : "default");
    }
}

TEST_F(Clock, FixedTimeIgnoresTheClocks) {
    ASSERT_TRUE(Level("fixed/10", false));
    Time[Black] = 1;
    Moves[Black] = 3;
    float soft, hard;
    Limits(Black, &soft, &hard);
    EXPECT_FLOAT_EQ(soft, 9.75f);
    EXPECT_FLOAT_EQ(hard, 9.75f);
    EXPECT_EQ(TMoves, -1);
    EXPECT_EQ(TTime, 10);
}

// "st" and UCI "movetime" give fractions of a second; UCI clocks replace the control per search.
TEST_F(Clock, FractionalFixedTimesAndInterfaceClocks) {
    float soft, hard;
    ASSERT_TRUE(SetFixedMoveTime(0.3));
    Limits(White, &soft, &hard);
    EXPECT_NEAR(hard, 0.27f, 0.001);
    EXPECT_FALSE(SetFixedMoveTime(0));
    EXPECT_FALSE(SetFixedMoveTime(-1));
    Limits(White, &soft, &hard);
    EXPECT_NEAR(hard, 0.27f, 0.001) << "a bad time keeps the old one";

    SetClockForSearch(Black, 10.4, 0.1, 0); // 10 s + 0.1 s, sudden death
    EXPECT_EQ(TMoves, 0);
    EXPECT_EQ(Time[Black], 10);
    Limits(Black, &soft, &hard);
    EXPECT_GT(soft, 0.1f);
    EXPECT_LT(hard, 5.0f);

    SetClockForSearch(White, 60, 0, 20); // 20 moves in a minute
    EXPECT_EQ(Moves[White], 20);
    Limits(White, &soft, &hard);
    EXPECT_NEAR(soft, 60 / (20 + 1.5), 0.01); // the moves to go plus a margin share the clock
}

TEST_F(Clock, OneMoveLeftIsCutByHalfTheClock) {
    ASSERT_TRUE(Level("40/5", false));
    Time[White] = 10;
    Moves[White] = 1;
    float soft, hard;
    Limits(White, &soft, &hard);
    EXPECT_NEAR(hard, 5.0f, 1e-4);
    EXPECT_NEAR(soft, 4.0f, 1e-4);
}

TEST_F(Clock, TwoPeriodsAverageNearTheEndOfTheFirst) {
    ASSERT_TRUE(Level("40/120 20/60", false));
    EXPECT_TRUE(globalTimeControl.has_second_time_control);
    EXPECT_EQ(TTime2, 3600);
    EXPECT_EQ(TMoves2, 20);
    Moves[White] = 5;
    Time[White] = 600;
    float soft, hard;
    Limits(White, &soft, &hard);
    // 600 / (5 + 1.5) averaged with 3600 / 20; the hard limit is cut to half the clock.
    EXPECT_NEAR(soft, (180 + 600 / 6.5f) * 0.5f, 1e-3);
    EXPECT_NEAR(hard, 300.0f, 1e-3);
}

TEST_F(Clock, SecondPeriodSuddenDeath) {
    ASSERT_TRUE(Level("40/120 sd/30", false));
    EXPECT_TRUE(globalTimeControl.has_second_time_control);
    EXPECT_EQ(globalTimeControl.second.moves, 0);
    EXPECT_EQ(globalTimeControl.second.total_time, 1800);
    Moves[White] = 1;
    Time[White] = 100;
    DoTCForSide(White, 10);
    EXPECT_EQ(TwoTimeControls, 0);
    EXPECT_EQ(TMoves, 0);
    EXPECT_EQ(Moves[White], 0);
    EXPECT_EQ(Time[White], 90 + 1800);
}

TEST_F(Clock, DefaultPeriodRollsOverWithoutSwitching) {
    for (int i = 0; i < 60; i++)
        DoTCForSide(Black, 2);
    EXPECT_EQ(Moves[Black], 60);
    EXPECT_EQ(Time[Black], 300 - 120 + 300);
    EXPECT_EQ(Moves[White], 60); // the opponent's clock is not booked
    EXPECT_EQ(Time[White], 300);
}

TEST_F(Clock, IncrementIsAddedPerMove) {
    ASSERT_TRUE(Level("sd/5+2", false));
    EXPECT_EQ(Increment, 2);
    EXPECT_EQ(TTime, 300);
    EXPECT_EQ(Moves[White], 0);
    DoTCForSide(White, 5);
    EXPECT_EQ(Time[White], 297);
    EXPECT_EQ(Moves[White], 0);
}

struct ParseCase {
    const char *level;
    bool xboard;
    int moves, total;
    float inc;
    bool second;
};

TEST_F(Clock, ParsesBothForms) {
    const ParseCase cases[] = {
        {"40/120", false, 40, 7200, 0, false},
        {"sd/5+2", false, 0, 300, 2, false},
        {"fixed/10", false, -1, 10, 0, false},
        {"40/120 20/60", false, 40, 7200, 0, true},
        {"40/120 20/0", false, 40, 7200, 0, false}, // no time: a single period
        {"40/120 //", false, 40, 7200, 0, false},   // only separators
        {"0 0:10 0", true, 0, 10, 0, false},
        {"40 5 0", true, 40, 300, 0, false},
        {"0 2 12", true, 0, 120, 12, false},
        {"0 1:30 x", true, 0, 90, 0, false},      // an increment without a number is 0
        {"0 0:10 0.1", true, 0, 10, 0.1f, false}, // interfaces send fractional increments
    };
    for (const ParseCase &c : cases) {
        ASSERT_TRUE(Level(c.level, c.xboard)) << c.level;
        EXPECT_EQ(globalTimeControl.first.moves, c.moves) << c.level;
        EXPECT_EQ(globalTimeControl.first.total_time, c.total) << c.level;
        EXPECT_EQ(globalTimeControl.first.increment, c.inc) << c.level;
        EXPECT_EQ(globalTimeControl.has_second_time_control, c.second) << c.level;
    }
}

TEST_F(Clock, BadFieldsKeepThePreviousControl) {
    ASSERT_TRUE(Level("30/10", false));
    const char *bad[] = {"x/5", "40/y", "sd/5+z"};
    for (const char *b : bad) {
        EXPECT_FALSE(Level(b, false)) << b;
        EXPECT_EQ(globalTimeControl.first.moves, 30) << b;
        EXPECT_EQ(globalTimeControl.first.total_time, 600) << b;
    }
    const char *badx[] = {"40 5", "x 5 0", "40 y 0", "40", ""};
    for (const char *b : badx) {
        EXPECT_FALSE(Level(b, true)) << b;
        EXPECT_EQ(globalTimeControl.first.total_time, 600) << b;
    }
    // Controls that leave no time to think are refused the same way.
    const struct {
        const char *level;
        bool xboard;
    } unplayable[] = {
        {"fixed/-1", false}, {"fixed/0", false}, {"40/0", false},  {"sd/0", false},
        {"sd/5+-3", false},  {"0 0 0", true},    {"40 0 0", true}, {"0 0:0 0", true},
    };
    for (const auto &c : unplayable) {
        EXPECT_FALSE(Level(c.level, c.xboard)) << c.level;
        EXPECT_EQ(globalTimeControl.first.moves, 30) << c.level;
        EXPECT_EQ(globalTimeControl.first.total_time, 600) << c.level;
    }
    // No seconds but an increment is played on the increment alone.
    EXPECT_TRUE(Level("0 0 5", true));
    EXPECT_EQ(globalTimeControl.first.increment, 5);
    ASSERT_TRUE(Level("30/10", false));
    // No argument, or a first field without its time: unchanged and accepted.
    EXPECT_TRUE(Level("", false));
    EXPECT_TRUE(Level("40", false));
    EXPECT_EQ(globalTimeControl.first.moves, 30);
}

TEST_F(Clock, OverdrawnClockNeverGivesNegativeLimits) {
    Time[White] = -3;
    float soft, hard;
    Limits(White, &soft, &hard);
    EXPECT_GE(soft, 0.0f);
    EXPECT_GE(hard, 0.0f);
}

} // namespace
