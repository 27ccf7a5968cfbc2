// Dialogues with the built program about what it tells of its own troubles: values in the start-up
// file, a log that cannot be written, time controls beyond the clock, and the temporary files of
// writes that were cut short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// Every line that sets nothing is reported with the file's name and the line's number; the lines
// around it still work.
TEST(StartUpFile, ValuesThatAreNotUnderstoodAreReported) {
    struct Case {
        const char *line;
        const char *said; // the report, after "<file> line 2"
    };
    const Case cases[] = {
        {"autosave=maybe", ": value not understood (true or false): autosave=maybe\n"},
        {"resign=perhaps", ": value not understood (true, false, on or off): resign=perhaps\n"},
        {"cpu=-5", ": value not understood (a number of processors, such as 1): cpu=-5\n"},
        {"cpu=two", ": value not understood (a number of processors, such as 1): cpu=two\n"},
        {"=", " not understood (lines are key=value): =\n"},
        {"==x", " not understood (lines are key=value): ==x\n"},
    };
    for (const char *file : {".velkrc", "Velk.ini"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.line);
            e2e::Options o;
            o.files = {{file, std::string("tbpath=/nowhere\n") + c.line + "\ncpu=1\n"}};
            o.input = "quit\n";
            e2e::Result r = e2e::RunVelk(o);
            EXPECT_TRUE(r.Has(std::string(file) + " line 2" + c.said)) << r.out;
            EXPECT_EQ(r.Count(" line "), 1) << r.out;
        }
    }
}

// The log is reported once on standard error when it cannot be opened or written, and the program
// goes on without it.
TEST(LogFile, FailuresAreReportedOnceOnStandardError) {
    struct Case {
        const char *what;
        void (*prepare)(const std::string &dir);
        const char *said;
    };
    const Case cases[] = {
        {"full disk", [](const std::string &d) { symlink("/dev/full", (d + "/Velk.log").c_str()); },
         "Can't write Velk.log: No space left on device; the log stops here.\n"},
        {"a directory in the way",
         [](const std::string &d) { mkdir((d + "/Velk.log").c_str(), 0755); },
         "Can't open Velk.log: Is a directory; no log is kept.\n"},
    };
    // Enough output to pass the log's buffer many times.
    const std::string input = "force\ne4\ne5\nhelp\nhelp\nhelp\nhelp\nd\nquit\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        e2e::TempDir dir;
        c.prepare(dir.path());
        e2e::Options o;
        o.dir = dir.path();
        o.input = input;
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, c.said);
        EXPECT_TRUE(r.Has("White(2): ")) << r.out;
    }

    // A directory that cannot be written in: read-only for an ordinary user, or a read-only file
    // system where one can be mounted.
    e2e::TempDir dir;
    bool mounted = false;
    if (geteuid() != 0)
        chmod(dir.path().c_str(), 0555);
    else
        mounted = mount("tmpfs", dir.path().c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0;
    if (access(dir.path().c_str(), W_OK) == 0 && !mounted)
        GTEST_SKIP() << "no read-only directory to be had";
    e2e::Options o;
    o.dir = dir.path();
    o.input = input;
    e2e::Result r = e2e::RunVelk(o);
    if (mounted) umount(dir.path().c_str());
    chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(e2e::StartsWith(r.err, "Can't open Velk.log: ")) << r.err;
    EXPECT_NE(r.err.find("; no log is kept.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(r.Has("White(2): ")) << r.out;
}

// A time beyond what the clock takes is refused with a message that says so, and the control in
// force stays.
TEST(TimeControl, NumbersBeyondTheClockAreRefused) {
    e2e::Result r =
        e2e::RunVelk("level 40/5\nlevel fixed/99999999999\nlevel 40/99999999999\n"
                     "level 99999999999/5\nlevel 40/5+99999999999\n"
                     "level 40/5 20/99999999999\nlevel fixed/1000000\nlevel fixed/2.5\n");
    EXPECT_EQ(r.Count("Illegal time control: 99999999999 is too large (at most 1000000).\n"), 5)
        << r.out;
    EXPECT_EQ(r.Count("Timecontrol is 40 moves in 5 mins\n"), 1) << r.out;
    EXPECT_TRUE(r.Has("Timecontrol is 1000000 seconds/move fixed time\n")) << r.out;
    EXPECT_TRUE(r.Has("Timecontrol is 2.5 seconds/move fixed time\n")) << r.out;
    EXPECT_FALSE(r.Has("e+")) << r.out;
}

// A write killed half-way leaves "<name>.tmp": the next start removes those of the files the
// program writes in its directory, unless a running writer holds one; other files stay.
TEST(InterruptedWrites, LeftoverTemporaryFilesAreRemovedAtTheNextStart) {
    e2e::TempDir dir;
    const std::vector<std::string> removed = {
        "Book.db.tmp",      "Learn.db.tmp",    "Eco.db.tmp",       "Book2.db.tmp",
        "BookCheck.db.tmp", "nsolved.epd.tmp", "save_000.pgn.tmp", "save_017.pgn.tmp"};
    const std::vector<std::string> kept = {"notes.tmp", "game.pgn.tmp", "save_1.pgn.tmp",
                                           "Book.db.tmp.tmp"};
    for (const std::string &name : removed)
        dir.Write(name, "half a write");
    for (const std::string &name : kept)
        dir.Write(name, "not ours");
    // Another process in the middle of writing the book.
    dir.Write("save_001.pgn.tmp", "being written");
    int held = open((dir.path() + "/save_001.pgn.tmp").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    e2e::Options o;
    o.dir = dir.path();
    o.input = "quit\n";
    e2e::Result r = e2e::RunVelk(o);
    close(held);
    EXPECT_EQ(r.exit_code, 0);
    auto exists = [&](const std::string &name) {
        return access((dir.path() + "/" + name).c_str(), F_OK) == 0;
    };
    for (const std::string &name : removed)
        EXPECT_FALSE(exists(name)) << name;
    for (const std::string &name : kept)
        EXPECT_TRUE(exists(name)) << name;
    EXPECT_EQ(dir.Read("save_001.pgn.tmp"), "being written");

    // Another name's leftover is taken over by that name's next write.
    o.input = "force\ne4\nsave game.pgn\nquit\n";
    r = e2e::RunVelk(o);
    EXPECT_FALSE(exists("game.pgn.tmp"));
    EXPECT_NE(dir.Read("game.pgn").find("1. e4"), std::string::npos);
}

} // namespace
