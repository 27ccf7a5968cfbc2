// Runs the built velk binary as a child process for whole-dialogue tests.
//
// Each run gets a fresh temporary working directory (removed when the result goes out of scope),
// optional files placed there first, standard input through a pipe and a timeout.
//
//   e2e::Result r = e2e::RunVelk("new\nquit\n");
//   EXPECT_EQ(r.exit_code, 0);
//   EXPECT_NE(r.out.find("White(1): "), std::string::npos);
//   std::string log = r.File("Velk.log");
//
// Timed dialogues use steps: each step waits until standard output shows `wait_for` (searched after
// the place where the previous step's text was found), then `delay_ms`, then sends `send` and/or
// the signal `signal`. A step with `reply` set sends what reply returns, given stdout so far (for
// answers that depend on what the engine printed, such as its predicted move).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct Step {
    std::string send;     // text written to standard input ("" writes nothing)
    std::string wait_for; // wait until stdout contains this first ("" does not wait)
    int delay_ms = 0;     // then wait this long
    int signal = 0;       // then send this signal to the process (0: none)
    std::function<std::string(const std::string &out)> reply = nullptr;
};

struct Options {
    std::vector<std::string> args; // command-line arguments
    std::vector<std::pair<std::string, std::string>>
        files;               // name, contents: placed before the start
    std::string input;       // written at once
    std::vector<Step> steps; // run after `input` has been written
    bool close_input = true; // close stdin once everything is sent
    int timeout_ms = 30000;  // then the process is killed
    std::string dir;         // run in this existing directory (kept) instead of a fresh one
};

class Result {
  public:
    std::string out;         // everything written to standard output
    std::string err;         // everything written to standard error
    int exit_code = -1;      // exit status, -1 when killed by a signal
    int term_signal = 0;     // the signal that ended the process, 0 if it exited
    bool timed_out = false;  // killed by the harness after the timeout
    bool steps_done = false; // every step's wait_for was seen and its text sent
    std::string dir;         // the working directory of the run

    Result() = default;
    Result(Result &&other) noexcept;
    Result &operator=(Result &&other) noexcept;
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    ~Result();

    // Contents of a file in the run's directory ("" when missing); HasFile tells the two apart.
    std::string File(const std::string &name) const;
    bool HasFile(const std::string &name) const;
    std::string Path(const std::string &name) const;
    // Number of occurrences of `text` in standard output.
    int Count(const std::string &text) const;
    bool Has(const std::string &text) const { return out.find(text) != std::string::npos; }

    bool owns_dir = false;
};

Result RunVelk(const Options &options);
Result RunVelk(const std::string &input, const std::vector<std::string> &args = {});

// A fresh temporary directory, removed on destruction; for runs that share one directory.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    void Write(const std::string &name, const std::string &contents) const;
    std::string Read(const std::string &name) const;

  private:
    std::string path_;
};

// A run in dir (kept) with input written at once.
Result RunVelkIn(const TempDir &dir, const std::string &input);

// Runs a shell command line with a timeout (seconds); returns its exit status (-1 on
// timeout/signal) and fills `output` with its standard output and error.
int RunShell(const std::string &command, int timeout_s, std::string *output);

// Where the console announces a move the engine played ("Black(1): e5" and a line feed) at or
// after `from`, npos when it does not. `text` is the side and move number ("Black(1): ") for any
// move, or names the move too ("Black(1): e5"). At a pipe the announcement has no reverse video;
// it stands at a line start (also after the carriage return that ends a search's progress line,
// when the clock stops the search right after one) or after a prompt, and a prompt is never
// followed by a lone word and a line feed.
size_t FindAnnouncement(const std::string &out, const std::string &text, size_t from = 0);
inline bool Announces(const std::string &out, const std::string &text) {
    return FindAnnouncement(out, text) != std::string::npos;
}

// The lines of a program's output, without their line ends.
std::vector<std::string> Lines(const std::string &text);
bool StartsWith(const std::string &s, const std::string &prefix);

// A thinking line an interface is sent: "depth score time nodes" and the text after them.
struct Post {
    int depth = 0, score = 0;
    unsigned time = 0, nodes = 0;
    std::string text;
};

// The thinking lines of a program's output, in order; other lines are passed over.
std::vector<Post> PostLines(const std::string &out);

} // namespace e2e
