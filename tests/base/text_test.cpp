// Ground-floor utilities: formatting boundaries, the tokenizer, the clock.
#include "base/clock.h"
#include "base/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Times are in centiseconds and tenths are cut, not rounded: 537 gives 5.3 and 5999 gives 59.9.
// From 6000, one minute, the form changes to minutes and seconds. Six characters is the least
// width, so 6000000 runs to seven.
struct TimeCase {
    unsigned t;
    const char *text;
};

TEST(FormatTime, Boundaries) {
    const TimeCase cases[] = {
        {0, "   0.0"},      {537, "   5.3"},    {5999, "  59.9"},     {6000, "  1:00"},
        {6500, "  1:05"},   {59999, "  9:59"},  {60000, " 10:00"},    {72000, " 12:00"},
        {599999, " 99:59"}, {600000, "100:00"}, {6000000, "1000:00"},
    };
    for (const TimeCase &c : cases) {
        char buf[32];
        EXPECT_STREQ(FormatTime(c.t, buf, sizeof buf), c.text) << c.t;
    }
}

// Beyond 100000 either way a score is a mate, 200000 less its distance in half-moves, shown in
// full moves rounded up: 200000 - 3 is three half-moves, so M2. Exactly 100000 has no distance to
// show.
struct ScoreCase {
    int s;
    const char *text;
};

TEST(FormatScore, MatesAndMillipawns) {
    const ScoreCase cases[] = {
        {200000 - 1, "+M1"}, {200000 - 2, "+M2"}, {200000 - 3, "+M2"}, {2 - 200000, "-M1"},
        {4 - 200000, "-M2"}, {100001, "+M50000"}, {100000, "+Mate"},   {-100000, "-Mate"},
        {0, "+0.000"},       {1250, "+1.250"},    {-1, "-0.001"},      {-500, "-0.500"},
        {-99999, "-99.999"}, {7, "+0.007"},
    };
    for (const ScoreCase &c : cases) {
        char buf[32];
        EXPECT_STREQ(FormatScore(c.s, buf, sizeof buf), c.text) << c.s;
    }
}

struct CountCase {
    unsigned long n;
    const char *text;
};

// Forms with decimals round, so 9999 becomes 10.00k, while forms without them cut, so 999999 stays
// 999k.
TEST(FormatCount, Suffixes) {
    const CountCase cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.00k"},
        {9999, "10.00k"},
        {10000, "10.0k"},
        {99999, "100.0k"},
        {100000, "100k"},
        {123456, "123k"},
        {999999, "999k"},
        {1000000, "1.00M"},
        {9999999, "10.00M"},
        {12345678, "12.3M"},
        {999999999, "999M"},
        {1000000000, "1.00G"},
        {4294967295UL, "4.29G"},
    };
    for (const CountCase &c : cases) {
        char buf[32];
        EXPECT_STREQ(FormatCount(c.n, buf, sizeof buf), c.text) << c.n;
    }
}

// The size passed includes the terminator: "123M" needs five bytes, so a limit of four leaves
// "123".
TEST(FormatCount, SmallBufferIsCutNotOverrun) {
    char buf[5] = "xxxx";
    FormatCount(123456789, buf, 4);
    EXPECT_STREQ(buf, "123");
}

// A zero whole has no ratio: nothing of nothing counts as 0, anything else as INT_MAX.
TEST(Percentage, Rounding) {
    EXPECT_EQ(Percentage(0, 0), 0);
    EXPECT_EQ(Percentage(5, 0), INT_MAX);
    EXPECT_EQ(Percentage(1, 3), 33);
    EXPECT_EQ(Percentage(2, 3), 67);
    EXPECT_EQ(Percentage(1, 200), 1); // 0.5 rounds up
    EXPECT_EQ(Percentage(3, 3), 100);
}

TEST(NextToken, ChangingDelimiters) {
    char text[] = "  key=value with = signs\r\n";
    char *cursor = text;
    EXPECT_STREQ(NextToken(&cursor, "=\t\n\r "), "key");
    // With other delimiters the equals sign and the blanks are ordinary text, so the value keeps
    // them.
    EXPECT_STREQ(NextToken(&cursor, "\n\r"), "value with = signs");
    EXPECT_EQ(NextToken(&cursor, "\n\r"), nullptr);
    EXPECT_EQ(NextToken(&cursor, "\n\r"), nullptr);
}

TEST(NextToken, RunsOfDelimitersAndEnds) {
    char only[] = " \t \n";
    char *cursor = only;
    EXPECT_EQ(NextToken(&cursor, " \t\n"), nullptr);
    EXPECT_EQ(cursor, only); // unchanged when nothing is found

    char trailing[] = "a  b ";
    cursor = trailing;
    EXPECT_STREQ(NextToken(&cursor, " "), "a");
    EXPECT_STREQ(NextToken(&cursor, " "), "b");
    EXPECT_EQ(NextToken(&cursor, " "), nullptr);

    char last[] = "x y";
    cursor = last;
    NextToken(&cursor, " ");
    EXPECT_STREQ(NextToken(&cursor, " "), "y");
    EXPECT_EQ(*cursor, '\0');
    EXPECT_EQ(NextToken(&cursor, " "), nullptr);

    char whole[] = "  rest of line";
    cursor = whole;
    // With no delimiters nothing is skipped or split, so the leading blanks stay.
    EXPECT_STREQ(NextToken(&cursor, ""), "  rest of line");

    char *none = nullptr;
    EXPECT_EQ(NextToken(&none, " "), nullptr);
}

// The sleep is three centiseconds; the lower bound gives one away to clock granularity, the upper
// one leaves room for a busy machine.
TEST(GetTime, CentisecondsAdvance) {
    unsigned a = GetTime();
    usleep(30000);
    unsigned b = GetTime();
    EXPECT_GE(b - a, 2u);
    EXPECT_LE(b - a, 50u);
}

} // namespace
