/*
 * Lends the search tests a piped standard input and a fixed-depth search. PipedInput saves
 * descriptor 0 and the globals it disturbs, and puts them back when destroyed. SearchToDepth runs
 * IterateInt on the searcher from FixedDepthSearcher and copies the results out before that
 * searcher is freed.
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
        // Descriptor 0 now holds the read end, so the pipe's own copy can go.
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
    // End of input sticks in both stdin and InputEnded; left set, it would reach the next test.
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
    // The -1 turns the destructor's second call into a no-op.
    fds_[1] = -1;
}

SearchDataPtr FixedDepthSearcher(Position *p, int depth) {
    AbortSearch = 0;
    InitScore(p);
    AgeHashTable();
    SearchDataPtr sd(CreateSearchData(p));
    sd->limits.mode = Analyzing;
    sd->limits.max_iterations = depth + 1;
    sd->limits.start = sd->progress.now = GetTime();
    sd->master = false;
    return sd;
}

FixedDepthResult SearchToDepth(Position *p, int depth) {
    Quiet quiet;
    SearchDataPtr sd = FixedDepthSearcher(p, depth);
    IterateInt(sd.get());
    FixedDepthResult r;
    r.best = sd->root.best_move;
    r.score = sd->root.score;
    r.nodes = sd->nodes_cnt;
    r.qnodes = sd->qnodes_cnt;
    const SearchStats &st = sd->stats;
    // This order fixes the meaning of each index in extensions.
    const uint32_t ext[7] = {st.check_ext,        st.double_check_ext, st.discovered_check_ext,
                             st.single_reply_ext, st.recapture_ext,    st.passed_pawn_ext,
                             st.zugzwang_ext};
    for (int i = 0; i < 7; i++)
        r.extensions[i] = ext[i];
    return r;
}

} // namespace search_test
