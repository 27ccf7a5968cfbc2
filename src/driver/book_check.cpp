#include "driver/book_check.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/clock.h"
#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/bookcheck.h"
#include "db/bookup.h"
#include "eval/cache.h"
#include "eval/score.h"
#include "search/hashtable.h"
#include "search/next.h"
#include "search/search.h"
#include "search/search_io.h"

namespace {

// Score of p for its side to move by a search to the given depth, with its best move.
int FixedDepthScore(Position *p, int depth, move_t *best) {
    heap_t heap = allocate_heap();
    int legal = LegalMoves(p, heap);
    free_heap(heap);
    *best = 0;
    if (legal == 0) return InCheck(p, p->turn) ? -Infinity : 0;
    Position *clone = ClonePosition(p);
    const FixedDepthOutcome o = SearchFixedDepth(clone, depth);
    FreePosition(clone);
    *best = o.best;
    return o.score;
}

struct Walk {
    int depth;
    std::unordered_set<hash_t> seen;
    std::vector<std::string> line;    // SAN moves from the start, for the listing
    std::vector<std::string> refuted; // listed once the searches are done
    BookCheckReport report;
};

void CheckPosition(Walk &w, Position *p, const move_t *moves, const double *props, int cnt) {
    move_t best_move;
    int best = FixedDepthScore(p, w.depth, &best_move);
    int scores[MaxBookMoves];
    for (int i = 0; i < cnt; i++) {
        if (props[i] <= 0) continue;
        w.report.moves_checked++;
        if (moves[i] == best_move) {
            scores[i] = best;
            continue;
        }
        DoMove(p, moves[i]);
        move_t reply;
        scores[i] = -FixedDepthScore(p, w.depth - 1, &reply);
        UndoMove(p, moves[i]);
        if (scores[i] > best) best = scores[i]; // a shallower look found more
    }
    for (int i = 0; i < cnt; i++) {
        if (props[i] <= 0 || best - scores[i] <= BookCheckMaxLoss) continue;
        w.report.moves_refuted++;
        char san[16], loss[16];
        SAN(p, moves[i], san);
        std::string line;
        for (const std::string &m : w.line)
            line += m + " ";
        w.refuted.push_back(line + san + "?? (loses " +
                            FormatScore(best - scores[i], loss, sizeof loss) + ")");
        DoMove(p, moves[i]);
        MarkRefutedBookMove(p->hkey, {best - scores[i], w.depth});
        UndoMove(p, moves[i]);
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
        w.report.positions++;
        CheckPosition(w, p, moves, props, cnt);
    }
    // The opponent may play any book move, so every one leads on.
    for (int i = 0; i < cnt; i++) {
        char san[16];
        w.line.push_back(SAN(p, moves[i], san));
        DoMove(p, moves[i]);
        WalkBook(w, p);
        UndoMove(p, moves[i]);
        w.line.pop_back();
    }
}

} // namespace

bool CheckBook(int depth, BookCheckReport *report) {
    // The walk starts without marks; those it makes count for the positions it reaches later, as
    // they will in play.
    ClearBookCheck();
    Walk w{};
    w.depth = depth < 2 ? 2 : depth;
    unsigned int began = GetTime();
    // Thousands of searches: their iteration lines would flood the log.
    FILE *log = LogFile;
    const int verbosity = Verbosity;
    LogFile = nullptr;
    Verbosity = 0;
    // Every search scans the transposition table and clears the caches: for these short ones
    // small tables do, and large ones would cost more than the searches.
    const int bits[3] = {HT_Bits, PT_Bits, ST_Bits};
    GuessHTSizes("1m");
    AllocateHT();
    Position *p = InitialPosition();
    WalkBook(w, p);
    FreePosition(p);
    HT_Bits = bits[0];
    PT_Bits = bits[1];
    ST_Bits = bits[2];
    AllocateHT();
    LogFile = log;
    Verbosity = verbosity;
    w.report.centiseconds = GetTime() - began;
    for (const std::string &r : w.refuted)
        Print(9, "unplayable: %s\n", r.c_str());
    *report = w.report;
    return SaveBookCheck();
}
