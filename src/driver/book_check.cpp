#include "driver/book_check.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/clock.h"
#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/bookcheck.h"
#include "db/bookup.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_io.h"

namespace {

// Every score of the check comes from one kind of search, so that the scores compare: from p, for
// its side to move, to the same depth, on an empty transposition table, over all root moves or
// only the one given. Entries left by an earlier search (other roots, other evaluation tables,
// other game histories behind repetition draws) can make a search unstable, and a root that then
// takes a fail high inside its fail-low re-search for exact reports a score a piece off.
FixedDepthOutcome SearchFromEmptyTable(Position *p, int depth, move_t only = 0) {
    SearchMoves[0] = only;
    SearchMovesCount = only ? 1 : 0;
    ClearTranspositionTable();
    Position *clone = ClonePosition(p);
    const FixedDepthOutcome o = SearchFixedDepth(clone, depth);
    FreePosition(clone);
    SearchMovesCount = 0;
    return o;
}

// A move found to lose, with the number of the position it was found in.
struct Refutation {
    int position;
    hash_t key_after;
    BookCheckMark mark;
    std::string text; // SAN moves from the start, the move, its loss
};

// What one worker found.
struct Findings {
    int positions = 0;
    int moves_checked = 0;
    std::vector<Refutation> refuted;
};

// Positions are checked one by one, each on its own: the marks found go to the table only when
// the walk is done, so no check depends on another and any number of workers, each taking the
// positions it claims, finds what one finds alone. Every worker walks the whole book in the same
// order and numbers the positions to check alike; a shared counter hands the numbers out.
struct Walk {
    int depth;        // of the verdict
    int screen_depth; // of the first look at every move
    std::atomic<int> *counter;
    int claimed; // the number this worker checks next
    int number;  // of the next position to check that the walk reaches
    std::unordered_set<hash_t> seen;
    std::vector<move_t> line; // the moves from the start, for the listing
    Findings found;
};

// The moves from the start in SAN, each followed by a blank; written out for a refuted move only,
// as the notation of a move asks for the legal moves of its position.
std::string LineText(const std::vector<move_t> &line) {
    std::string text;
    Position *p = InitialPosition();
    for (move_t m : line) {
        char san[16];
        text += SAN(p, m, san);
        text += ' ';
        DoMove(p, m);
    }
    FreePosition(p);
    return text;
}

// Scores the moves selected by `wanted` at the given depth into scores[]; returns the best score of
// those and of the engine's own choice there. The choice is scored again like every other move.
int ScoreMoves(Position *p, int depth, const move_t *moves, const bool *wanted, int cnt,
               int *scores) {
    const move_t choice = SearchFromEmptyTable(p, depth).best;
    int best = SearchFromEmptyTable(p, depth, choice).score;
    for (int i = 0; i < cnt; i++) {
        if (!wanted[i]) continue;
        scores[i] = moves[i] == choice ? best : SearchFromEmptyTable(p, depth, moves[i]).score;
        if (scores[i] > best) best = scores[i];
    }
    return best;
}

void CheckPosition(Walk &w, Position *p, const move_t *moves, const double *props, int cnt) {
    bool wanted[MaxBookMoves];
    int scores[MaxBookMoves];
    bool suspect = false;
    w.found.positions++;
    for (int i = 0; i < cnt; i++) {
        wanted[i] = props[i] > 0;
        if (wanted[i]) w.found.moves_checked++;
    }
    int best = ScoreMoves(p, w.screen_depth, moves, wanted, cnt, scores);
    for (int i = 0; i < cnt; i++) {
        wanted[i] = wanted[i] && best - scores[i] > BookCheckMaxLoss;
        suspect = suspect || wanted[i];
    }
    if (!suspect) return;
    if (w.screen_depth < w.depth) best = ScoreMoves(p, w.depth, moves, wanted, cnt, scores);
    for (int i = 0; i < cnt; i++) {
        if (!wanted[i] || best - scores[i] <= BookCheckMaxLoss) continue;
        char san[16], loss[16];
        SAN(p, moves[i], san);
        const std::string line = LineText(w.line);
        DoMove(p, moves[i]);
        const hash_t key_after = p->hkey;
        UndoMove(p, moves[i]);
        w.found.refuted.push_back(
            {w.number,
             key_after,
             {best - scores[i], w.depth},
             line + san + "?? (loses " + FormatScore(best - scores[i], loss, sizeof loss) + ")"});
    }
}

void WalkBook(Walk &w, Position *p) {
    if (!w.seen.insert(p->hkey).second) return;
    move_t moves[MaxBookMoves];
    BookQuery entries[MaxBookMoves];
    double props[MaxBookMoves];
    int cnt = GetAllBookMoves(p, moves, entries);
    SortBook(cnt, moves, entries);
    CalculatePropabilities(cnt, entries, props);
    bool playable = false;
    for (int i = 0; i < cnt; i++)
        playable = playable || props[i] > 0;
    if (playable) {
        if (w.number == w.claimed) {
            CheckPosition(w, p, moves, props, cnt);
            w.claimed = w.counter->fetch_add(1);
        }
        w.number++;
    }
    // The opponent may play any book move, so every one leads on.
    for (int i = 0; i < cnt; i++) {
        w.line.push_back(moves[i]);
        DoMove(p, moves[i]);
        WalkBook(w, p);
        UndoMove(p, moves[i]);
        w.line.pop_back();
    }
}

Findings RunWorker(int depth, std::atomic<int> *counter) {
    Walk w{};
    w.depth = depth;
    w.screen_depth = depth < BookCheckScreenDepth ? depth : BookCheckScreenDepth;
    w.counter = counter;
    w.claimed = counter->fetch_add(1);
    Position *p = InitialPosition();
    WalkBook(w, p);
    FreePosition(p);
    return std::move(w.found);
}

// A worker's findings through a file: counts, then one refutation a line.
bool WriteFindings(FILE *f, const Findings &found) {
    fprintf(f, "%d %d %zu\n", found.positions, found.moves_checked, found.refuted.size());
    for (const Refutation &r : found.refuted)
        fprintf(f, "%d %llu %d %d %s\n", r.position, (unsigned long long)r.key_after, r.mark.loss,
                r.mark.depth, r.text.c_str());
    return fflush(f) == 0 && !ferror(f);
}

bool ReadFindings(FILE *f, Findings *found) {
    rewind(f);
    size_t n = 0;
    if (fscanf(f, "%d %d %zu\n", &found->positions, &found->moves_checked, &n) != 3) return false;
    for (size_t i = 0; i < n; i++) {
        Refutation r{};
        unsigned long long key = 0;
        char text[1024];
        if (fscanf(f, "%d %llu %d %d %1023[^\n]\n", &r.position, &key, &r.mark.loss, &r.mark.depth,
                   text) != 5)
            return false;
        r.key_after = key;
        r.text = text;
        found->refuted.push_back(std::move(r));
    }
    return true;
}

// The processors this process may run on.
int Processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

// The check in `processes` worker processes; false when one could not be started or did not
// end well (nothing of theirs is then used).
bool RunWorkers(int depth, int processes, std::vector<Findings> *all) {
    void *shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return false;
    auto *counter = new (shared) std::atomic<int>(0);
    std::vector<FILE *> files;
    std::vector<pid_t> workers;
    fflush(nullptr); // nothing buffered is written twice
    bool ok = true;
    for (int i = 0; i < processes && ok; i++) {
        FILE *f = tmpfile();
        if (!f) {
            ok = false;
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            const Findings found = RunWorker(depth, counter);
            _exit(WriteFindings(f, found) ? 0 : 1);
        }
        files.push_back(f);
        if (pid < 0) {
            ok = false;
            break;
        }
        workers.push_back(pid);
    }
    for (pid_t pid : workers) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    for (size_t i = 0; i < files.size(); i++) {
        Findings found;
        ok = ok && i < workers.size() && ReadFindings(files[i], &found);
        all->push_back(std::move(found));
        fclose(files[i]);
    }
    munmap(shared, sizeof(std::atomic<int>));
    return ok;
}

} // namespace

bool CheckBook(int depth, BookCheckReport *report, int processes) {
    // The walk starts without marks, and those it finds are made once it is done.
    ClearBookCheck();
    depth = depth < 2 ? 2 : depth;
    if (processes <= 0) processes = std::min(Processors(), BookCheckMaxProcesses);
    unsigned int began = GetTime();
    std::vector<Findings> all;
    {
        // Thousands of searches: their iteration lines would flood the log.
        ScopedVerbosity quiet(0, false);
        // Every search clears the transposition table: for these short ones a small table does,
        // and a large one would cost more than the searches.
        ScopedHashSize small(1 << 20);
        if (processes == 1 || !RunWorkers(depth, processes, &all)) {
            all.clear();
            std::atomic<int> counter(0);
            all.push_back(RunWorker(depth, &counter));
        }
    }
    BookCheckReport r{};
    std::vector<Refutation> refuted;
    for (Findings &found : all) {
        r.positions += found.positions;
        r.moves_checked += found.moves_checked;
        for (Refutation &x : found.refuted)
            refuted.push_back(std::move(x));
    }
    // In the order of the walk: the first position that finds a move losing marks it.
    std::stable_sort(refuted.begin(), refuted.end(), [](const Refutation &a, const Refutation &b) {
        return a.position < b.position;
    });
    for (const Refutation &x : refuted) {
        r.moves_refuted++;
        if (!IsRefutedBookMove(x.key_after)) MarkRefutedBookMove(x.key_after, x.mark);
        Print(9, "unplayable: %s\n", x.text.c_str());
    }
    r.centiseconds = GetTime() - began;
    *report = r;
    return SaveBookCheck();
}
