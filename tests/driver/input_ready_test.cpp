// Polling standard input: pipes in interface mode, scripted console input, end of input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "driver/console.h"
#include "driver/state_machine.h"
#include "search/search.h"

namespace {

// Puts the read end of a fresh pipe on descriptor 0 for the test's life.
class PipedStdin : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = dup(0);
        ASSERT_EQ(pipe(fds_), 0);
        dup2(fds_[0], 0);
        close(fds_[0]);
        xboard_ = XBoardMode;
        mode_ = SearchMode;
    }
    void TearDown() override {
        if (fds_[1] >= 0) close(fds_[1]);
        dup2(saved_, 0);
        close(saved_);
        XBoardMode = xboard_;
        SearchMode = mode_;
    }
    void Send(const char *text) {
        ASSERT_EQ(write(fds_[1], text, strlen(text)), static_cast<ssize_t>(strlen(text)));
    }
    void CloseWriter() {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int fds_[2] = {-1, -1};
    int saved_ = -1;
    bool xboard_ = false;
    int mode_ = 0;
};

TEST_F(PipedStdin, InterfaceModeSeesWaitingBytesAndTheEnd) {
    XBoardMode = true;
    SearchMode = Searching;
    EXPECT_EQ(InputReady(), 0);
    Send("e4\n");
    EXPECT_NE(InputReady(), 0);
    EXPECT_NE(InputReady(), 0) << "polling never reads";
    CloseWriter();
    EXPECT_NE(InputReady(), 0);
}

TEST_F(PipedStdin, ScriptedConsoleInputOnlyWhileThinkingOnTheOpponentsTime) {
    XBoardMode = false;
    Send("d4\n");
    const struct {
        int mode;
        bool ready;
    } cases[] = {{Searching, false},
                 {Pondering, true},
                 {Puzzling, true},
                 {Analyzing, true},
                 {Interrupted, false}};
    for (const auto &c : cases) {
        SearchMode = c.mode;
        EXPECT_EQ(InputReady() != 0, c.ready) << "search mode " << c.mode;
    }
}

TEST_F(PipedStdin, EmptyPipeIsNotReady) {
    XBoardMode = false;
    SearchMode = Analyzing;
    EXPECT_EQ(InputReady(), 0);
    CloseWriter();
    EXPECT_NE(InputReady(), 0) << "a closed pipe is reported so that the read sees the end";
}

// Lines are read whole: one that does not fit is dropped up to its end, so that its tail never
// comes back as a line of its own.
TEST_F(PipedStdin, ReadLineTakesWholeLinesOrDropsThemWhole) {
    const int saved_verbosity = Verbosity;
    Verbosity = 0;
    static const char input[] = "abcdef\nabcdefg\nabcdefghij quit\nab\0cdefghijk quit\nnext\ntail";
    ASSERT_EQ(write(fds_[1], input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
    CloseWriter();
    const char *expected[] = {"abcdef\n", "abcdefg", "", "", "next\n", "tail"};
    for (const char *line : expected) {
        char buffer[8];
        ASSERT_EQ(ReadLine(buffer, sizeof buffer), 1) << line;
        EXPECT_STREQ(buffer, line);
    }
    char buffer[8];
    EXPECT_EQ(ReadLine(buffer, sizeof buffer), 0);
    EXPECT_TRUE(InputEnded);
    InputEnded = false;
    clearerr(stdin);
    Verbosity = saved_verbosity;
}

} // namespace
