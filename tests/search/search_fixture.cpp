/*
 * Feeds standard input from a pipe and runs fixed-depth searches for the tests. Both work through
 * the engine's globals, so a PipedInput must outlive whatever uses its position. SearchToDepth
 * ages the hash table without emptying it, so repeatable counts need FreshTables first.
 */
#include "search_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "driver/state_machine.h"

namespace search_test {

PipedInput::PipedInput(const char *epd)
    : saved_xboard_(XBoardMode), saved_mode_(SearchMode), saved_position_(CurrentPosition),
      position_(FromEPD(epd)) {
    // As at start-up: unbuffered, so that a line read leaves the next ones where polling sees them.
    setvbuf(stdin, nullptr, _IONBF, 0);
    saved_stdin_ = dup(0);
    if (pipe(fds_) == 0) {
        dup2(fds_[0], 0);
        close(fds_[0]);
    }
    XBoardMode = true;
    CurrentPosition = position_.get();
}

PipedInput::~PipedInput() {
    CloseWriter();
    dup2(saved_stdin_, 0);
    close(saved_stdin_);
    // The end-of-file flag is sticky in stdio and would outlast the descriptor swap.
    clearerr(stdin);
    InputEnded = false;
    XBoardMode = saved_xboard_;
    SearchMode = saved_mode_;
    CurrentPosition = saved_position_;
}

void PipedInput::Send(const char *text) {
    ssize_t n = write(fds_[1], text, strlen(text));
    (void)n;
}

void PipedInput::CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    // Lets the destructor call this again without closing a reused descriptor number.
    fds_[1] = -1;
}

FixedDepthResult SearchToDepth(Position *p, int depth) {
    Quiet quiet;
    const int saved_mode = SearchMode;
    const int saved_max = MaxSearchDepth;
    SearchMode = Analyzing; // no clock-driven stops
    // The bound is exclusive: depth 4 sets 5, and iteration 4 is the last.
    MaxSearchDepth = depth + 1;
    AbortSearch = 0;
    TotalNodes = 0;
    StartTime = CurTime = WallTimeStart = GetTime();
    SoftLimit = SoftLimit2 = HardLimit = StartTime;
    InitScore(p);
    AgeHashTable();
    SearchDataPtr sd(CreateSearchData(p));
    sd->master = false;
    IterateInt(sd.get());
    FixedDepthResult r;
    r.best = sd->best_move;
    r.score = RootScore;
    r.nodes = sd->nodes_cnt;
    r.qnodes = sd->qnodes_cnt;
    // Tests index this order: extensions[6] is ZZExt, the zugzwang count.
    const uint32_t ext[7] = {ChkExt, DblExt, DiscExt, SingExt, RCExt, PPExt, ZZExt};
    for (int i = 0; i < 7; i++)
        r.extensions[i] = ext[i];
    SearchMode = saved_mode;
    MaxSearchDepth = saved_max;
    return r;
}

} // namespace search_test
