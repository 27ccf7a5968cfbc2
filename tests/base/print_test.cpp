// The output channel: escape sequences kept from files, start-up text held for whoever reads.
#include "base/print.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Standard output and the log of what fn prints (standard output is a file here, no terminal).
struct Captured {
    std::string out, log;
};

template <typename Fn> Captured Capture(Fn fn) {
    FILE *saved_log = LogFile;
    const int saved_dialect = Dialect;
    LogFile = tmpfile();
    testing::internal::CaptureStdout();
    fn();
    Captured c;
    c.out = testing::internal::GetCapturedStdout();
    rewind(LogFile);
    for (int ch; (ch = fgetc(LogFile)) != EOF;)
        c.log += static_cast<char>(ch);
    fclose(LogFile);
    LogFile = saved_log;
    Dialect = saved_dialect;
    return c;
}

TEST(Print, EscapeSequencesNeverReachAFileOrTheLog) {
    const std::string long_text(5000, 'x'); // beyond the formatting buffer
    Captured c = Capture([&] {
        Print(0, "\033[7mWhite(1): e4\033[0m\n");
        Print(0, "%s\033[1m!\n", long_text.c_str());
    });
    EXPECT_EQ(c.out, "White(1): e4\n" + long_text + "!\n");
    EXPECT_EQ(c.log, c.out);
}

// Held start-up text goes out in the dialect of the first reader: as it is on the console, as
// comments without the open prompt under XBoard, not at all under UCI; the log has it at once.
TEST(Print, HeldTextFollowsTheDialectOfTheFirstReader) {
    struct Case {
        int dialect;
        const char *out;
    } cases[] = {
        {ConsoleDialect, "\nVelk\n    banner\nWhite(1): feature done=1\n"},
        {XBoardDialect, "# Velk\n#     banner\nfeature done=1\n"},
        {UciDialect, "feature done=1\n"},
    };
    for (const Case &k : cases) {
        Captured c = Capture([&] {
            HoldOutput();
            Print(0, "\nVelk\n    banner\n");
            Print(0, "White(1): ");
            EXPECT_TRUE(OutputHeld());
            Dialect = k.dialect;
            Protocol("feature done=1\n");
            EXPECT_FALSE(OutputHeld());
        });
        EXPECT_EQ(c.out, k.out) << k.dialect;
        EXPECT_EQ(c.log, "\nVelk\n    banner\nWhite(1): feature done=1\n") << k.dialect;
    }
}

} // namespace

// A silenced stretch (the book check's thousands of searches) writes neither to standard output
// nor to the log, and both are back afterwards.
TEST(ScopedVerbosity, SilencesTheLogTooAndPutsBothBack) {
    FILE *saved_log = LogFile;
    const int saved_verbosity = Verbosity;
    LogFile = tmpfile();
    FILE *log = LogFile;
    Verbosity = 5;
    testing::internal::CaptureStdout();
    {
        ScopedVerbosity quiet(0, false);
        Print(0, "hidden\n");
    }
    Print(0, "shown\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(LogFile, log);
    EXPECT_EQ(Verbosity, 5);
    rewind(log);
    std::string logged;
    for (int ch; (ch = fgetc(log)) != EOF;)
        logged += static_cast<char>(ch);
    fclose(log);
    LogFile = saved_log;
    Verbosity = saved_verbosity;
    EXPECT_EQ(out, "shown\n");
    EXPECT_EQ(logged, "shown\n");
}
