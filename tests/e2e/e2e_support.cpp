/*
 * Runs a program as a child process, feeds it input through a pipe, gathers what it prints and
 * records how it ended; further helpers pick lines out of the gathered text. The run functions all
 * end in RunChild, which chooses the directory, writes the files, calls Spawn and then loops over
 * due steps, writing, reading and checking for exit until the child ends or the deadline passes.
 * The pipes are non-blocking and served in turn, because a child stuck on a full output pipe would
 * stop reading its input. A fresh directory belongs to the Result and goes with it; one named by
 * the caller stays.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

// The monotonic clock isn't moved by changes to the system time, so timeouts and delays hold. 5 s
// and 250000000 ns give 5250.
long long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy. An
// empty TMPDIR counts as unset, and a failure gives "".
std::string MakeTempDir() {
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/velk-e2e-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return "";
    return buf.data();
}

// Binary mode and an explicit length keep line ends and zero bytes as given; an existing file is
// replaced.
void WriteFile(const std::string &path, const std::string &contents) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads what is available on fd into dst; returns false at end of file.
bool Drain(int fd, std::string *dst) {
    // Needs a non-blocking descriptor: the loop reads until nothing is left, and a blocking read
    // would hang there while the child is still running. "Nothing now" returns true, so the caller
    // keeps the pipe open; errors other than an interrupted call count as the end.
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            dst->append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void SetNonBlocking(int fd) {
    // F_SETFL replaces the flags, so the present ones are read first and kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Holds the parent's ends of the pipes. A pid of -1 means that no child was started, which
// RunChild tests before using the rest.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

// Starts argv in dir with three pipes; the child gets its own process group so that a timeout
// can end it together with anything it started.
Child Spawn(const std::vector<std::string> &argv, const std::string &dir) {
    int pin[2], pout[2], perr[2];
    Child c;
    if (pipe(pin) != 0) return c;
    if (pipe(pout) != 0) return c;
    if (pipe(perr) != 0) return c;
    pid_t pid = fork();
    if (pid == 0) {
        // Makes the child's pid its group id as well, which is what lets RunChild signal the group
        // as -pid.
        setpgid(0, 0);
        dup2(pin[0], 0);
        dup2(pout[1], 1);
        dup2(perr[1], 2);
        // The originals must go once they are copied to 0, 1 and 2. If the child kept pin[1], it
        // would hold a write end of its own input and never see end of file.
        for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]})
            close(fd);
        // An ignored signal stays ignored across execv, and RunChild ignores SIGPIPE; without this
        // reset the program would run with settings it wouldn't have from a shell.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        // _exit skips the exit handlers and buffered output copied from the test program. 126 and
        // 127 follow the shell's codes for a command that can't be run or isn't found.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held pout[1] or perr[1], reading would not
    // report end of file after the child had gone.
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    c.pid = pid;
    c.in = pin[1];
    c.out = pout[0];
    c.err = perr[0];
    SetNonBlocking(c.in);
    SetNonBlocking(c.out);
    SetNonBlocking(c.err);
    return c;
}

// Pending text for standard input: the initial input, then each step's text once it is due.
struct Feeder {
    // A reference, so the Options must outlive the feeder.
    const Options &opt;
    std::string pending;
    size_t step = 0;
    // Offset in standard output just past the last text waited for, so that one piece of output
    // can't satisfy two steps.
    size_t search_from = 0;
    long long step_ready_at = -1; // when the current step's wait was satisfied
    bool finished() const { return step >= opt.steps.size(); }
};

} // namespace

Result::Result(Result &&o) noexcept {
    *this = std::move(o);
}

Result &Result::operator=(Result &&o) noexcept {
    if (this != &o) {
        out = std::move(o.out);
        err = std::move(o.err);
        exit_code = o.exit_code;
        term_signal = o.term_signal;
        timed_out = o.timed_out;
        steps_done = o.steps_done;
        dir = std::move(o.dir);
        owns_dir = o.owns_dir;
        // Ownership moves with the directory; if both objects kept it, the one destroyed first
        // would delete files the other still refers to.
        o.owns_dir = false;
    }
    return *this;
}

Result::~Result() {
    // Setting VELK_KEEP_E2E, even to an empty value, keeps the directories for a look after a
    // failure. The error_code form reports a failed removal instead of throwing, which a
    // destructor must not do.
    if (owns_dir && !dir.empty() && !getenv("VELK_KEEP_E2E")) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

std::string Result::Path(const std::string &name) const {
    return dir + "/" + name;
}
std::string Result::File(const std::string &name) const {
    return ReadFile(Path(name));
}
bool Result::HasFile(const std::string &name) const {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0;
}

int Result::Count(const std::string &text) const {
    // An empty text would be found at the same position again and again, and the loop below would
    // not end. Matches don't overlap: "aa" counts twice in "aaaa", not three times.
    if (text.empty()) return 0;
    int n = 0;
    for (size_t pos = out.find(text); pos != std::string::npos;
         pos = out.find(text, pos + text.size()))
        n++;
    return n;
}

TempDir::TempDir() : path_(MakeTempDir()) {}
TempDir::~TempDir() {
    if (!path_.empty() && !getenv("VELK_KEEP_E2E")) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}
void TempDir::Write(const std::string &name, const std::string &contents) const {
    WriteFile(path_ + "/" + name, contents);
}
std::string TempDir::Read(const std::string &name) const {
    return ReadFile(path_ + "/" + name);
}

static Result RunChild(const std::vector<std::string> &argv, const Options &opt) {
    // Writing to a child that has closed its input would otherwise end the test program with
    // SIGPIPE. Ignored, the write fails with an error instead, which the loop handles. The setting
    // stays for the whole process.
    signal(SIGPIPE, SIG_IGN);
    Result r;
    if (opt.dir.empty()) {
        r.dir = MakeTempDir();
        r.owns_dir = true;
    } else {
        r.dir = opt.dir;
    }
    for (const auto &[name, contents] : opt.files)
        WriteFile(r.dir + "/" + name, contents);

    Child c = Spawn(argv, r.dir);
    if (c.pid < 0) return r;

    // The initial input becomes the pending text, and steps start only when nothing is pending, so
    // the first step waits until all of it is written.
    Feeder feed{opt, opt.input};
    long long start = NowMs();
    long long deadline = start + opt.timeout_ms;
    bool out_open = true, err_open = true, in_open = true;
    int status = 0;
    bool exited = false;

    while (!exited) {
        // Advance the steps whose conditions are met.
        while (!feed.finished() && feed.pending.empty()) {
            const Step &s = opt.steps[feed.step];
            if (feed.step_ready_at < 0) {
                if (!s.wait_for.empty()) {
                    size_t pos = r.out.find(s.wait_for, feed.search_from);
                    if (pos == std::string::npos) break;
                    feed.search_from = pos + s.wait_for.size();
                }
                // The delay runs from the moment the awaited text was seen. The time is stored
                // because the loop leaves here and comes back on later passes until the delay is
                // over.
                feed.step_ready_at = NowMs();
            }
            if (NowMs() < feed.step_ready_at + s.delay_ms) break;
            if (s.signal) kill(c.pid, s.signal);
            // The signal goes out before the text, and a reply function takes the place of send.
            feed.pending += s.reply ? s.reply(r.out) : s.send;
            feed.step++;
            feed.step_ready_at = -1;
        }
        if (feed.finished()) r.steps_done = true;

        if (in_open && !feed.pending.empty()) {
            ssize_t n = write(c.in, feed.pending.data(), feed.pending.size());
            // A pipe may accept only part of the text; the rest stays pending for the next pass.
            if (n > 0) {
                feed.pending.erase(0, static_cast<size_t>(n));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                close(c.in); // the child closed its input or died
                in_open = false;
                feed.pending.clear();
            }
        }
        // Closing the pipe is what gives the child end of file, so it waits until the last step is
        // done and its text written.
        if (in_open && opt.close_input && feed.finished() && feed.pending.empty()) {
            close(c.in);
            in_open = false;
        }

        pollfd fds[3];
        int nfds = 0;
        if (out_open) fds[nfds++] = {c.out, POLLIN, 0};
        if (err_open) fds[nfds++] = {c.err, POLLIN, 0};
        // Asked for only while there is text to write: an idle pipe is writable nearly all the
        // time, and poll would return at once and keep the loop spinning.
        if (in_open && !feed.pending.empty()) fds[nfds++] = {c.in, POLLOUT, 0};
        // The 10 ms limit lets delays, the child's exit and the deadline be checked even when
        // nothing is printed.
        poll(fds, static_cast<nfds_t>(nfds), 10);
        if (out_open) out_open = Drain(c.out, &r.out);
        if (err_open) err_open = Drain(c.err, &r.err);

        // The child may print between the reads above and its exit, which is why the pipes are
        // read again after the loop.
        pid_t w = waitpid(c.pid, &status, WNOHANG);
        if (w == c.pid) exited = true;
        if (!exited && NowMs() > deadline) {
            r.timed_out = true;
            // The negative pid reaches the whole group; the second call covers a child that hasn't
            // yet set up its group.
            kill(-c.pid, SIGKILL);
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            exited = true;
        }
    }
    // Collect what is still in the pipes; a left-over grandchild may hold them open, so do not wait
    // long.
    for (long long until = NowMs() + 500; (out_open || err_open) && NowMs() < until;) {
        pollfd fds[2];
        int nfds = 0;
        if (out_open) fds[nfds++] = {c.out, POLLIN, 0};
        if (err_open) fds[nfds++] = {c.err, POLLIN, 0};
        poll(fds, static_cast<nfds_t>(nfds), 20);
        if (out_open) out_open = Drain(c.out, &r.out);
        if (err_open) err_open = Drain(c.err, &r.err);
    }
    if (in_open) close(c.in);
    close(c.out);
    close(c.err);
    if (WIFEXITED(status)) {
        r.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.term_signal = WTERMSIG(status);
    }
    // The child may have exited by itself just before the kill, so the fields are set outright and
    // a timeout reads the same in either case.
    if (r.timed_out) {
        r.exit_code = -1;
        r.term_signal = SIGKILL;
    }
    return r;
}

Result RunVelk(const Options &options) {
    // execv doesn't search PATH and runs after the change of directory, so a relative path would
    // be looked up from the run's directory.
    std::vector<std::string> argv{VELK_BINARY};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    return RunChild(argv, options);
}

Result RunVelk(const std::string &input, const std::vector<std::string> &args) {
    Options o;
    o.input = input;
    o.args = args;
    return RunVelk(o);
}

Result RunVelkIn(const TempDir &dir, const std::string &input) {
    Options o;
    o.dir = dir.path();
    o.input = input;
    return RunVelk(o);
}

int RunShell(const std::string &command, int timeout_s, std::string *output) {
    Options o;
    o.timeout_ms = timeout_s * 1000;
    // Naming the current directory keeps RunChild from making a fresh one, and the Result doesn't
    // own it, so nothing is removed afterwards.
    o.dir = ".";
    Result r = RunChild({"/bin/sh", "-c", command}, o);
    // Standard error follows all of standard output; the order in which the two were printed is
    // lost.
    if (output) *output = r.out + r.err;
    return r.exit_code;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // "a\nb" and "a\nb\n" both give two lines. A carriage return before the line feed stays in the
    // line.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

size_t FindAnnouncement(const std::string &out, const std::string &text, size_t from) {
    // A text ending in ": " leaves the move open. In "White(1): Black(1): e5\n" the text
    // "Black(1): " is found at 10, right after a prompt, and "e5" runs from 20 to the line feed at
    // 22, so 10 is returned.
    const bool any_move = text.size() >= 2 && text.compare(text.size() - 2, 2, ": ") == 0;
    for (size_t at = out.find(text, from); at != std::string::npos; at = out.find(text, at + 1)) {
        const bool placed = at == 0 || out[at - 1] == '\n' || out[at - 1] == '\r' ||
                            (at >= 2 && out.compare(at - 2, 2, ": ") == 0);
        if (!placed) continue;
        const size_t rest = at + text.size();
        const size_t end = out.find('\n', rest);
        // Without a line feed the line isn't finished, and what follows may still turn out to be
        // more than one word.
        if (end == std::string::npos) continue;
        // An open move needs a non-empty word with no blank or colon before the line feed; a named
        // move must end the line exactly, so "e5" doesn't match a longer move that starts with it.
        if (any_move ? end > rest && out.find_first_of(" :", rest) > end : end == rest) return at;
    }
    return std::string::npos;
}

bool StartsWith(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<Post> PostLines(const std::string &out) {
    std::vector<Post> posts;
    for (const std::string &l : Lines(out)) {
        Post p;
        int used = 0;
        // %n stores how many characters were read but isn't counted in the result, hence the 4. "5
        // 32 12 3456 e4 e5" gives used 13 and the text "e4 e5".
        if (sscanf(l.c_str(), "%d %d %u %u %n", &p.depth, &p.score, &p.time, &p.nodes, &used) ==
                4 &&
            used > 0) {
            p.text = l.substr(used);
            posts.push_back(p);
        }
    }
    return posts;
}

} // namespace e2e
