// The harness itself: input, exit status, placed files, timeouts and timed steps.
#include <gtest/gtest.h>

#include <signal.h>

#include "e2e_support.h"

// Drives the built program and plain shell commands through the shared helpers, then checks what
// they report: exit status, output, files in the run's directory and expired time limits.
TEST(Harness, RunsTheBinaryInAFreshDirectory) {
    e2e::Options o;
    o.input = "name Tester\n";
    o.files = {{"notes.txt", "hello"}};
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.Has("Your name is Tester\n"));
    EXPECT_EQ(r.File("notes.txt"), "hello");
    EXPECT_TRUE(r.HasFile("Velk.log"));
    EXPECT_FALSE(r.HasFile("missing"));
}

TEST(Harness, StepsWaitForOutputAndKeepInputOpen) {
    e2e::Options o;
    o.steps = {{"name A\n", "", 0, 0}, {"name B\n", "Your name is A", 50, 0}};
    o.close_input = false;
    // With the input left open the run lasts until this limit, so a short one keeps the test
    // quick.
    o.timeout_ms = 1500;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done);
    EXPECT_TRUE(r.timed_out); // input never closed: the engine waits for more
    EXPECT_LT(r.out.find("Your name is A"), r.out.find("Your name is B"));
}

TEST(Harness, ShellRunsWithTimeout) {
    std::string out;
    EXPECT_EQ(e2e::RunShell("echo hi; exit 3", 10, &out), 3);
    EXPECT_EQ(out, "hi\n");
    // -1 stands apart from a real exit status, which is 0 to 255.
    EXPECT_EQ(e2e::RunShell("sleep 5", 1, &out), -1);
}
