#include "driver/book_check.h"

#include <cstdio>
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

struct Walk {
    int depth;        // of the verdict
    int screen_depth; // of the first look at every move
    std::unordered_set<hash_t> seen;
    std::vector<std::string> line;    // SAN moves from the start, for the listing
    std::vector<std::string> refuted; // listed once the searches are done
    BookCheckReport report;
};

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
    for (int i = 0; i < cnt; i++) {
        wanted[i] = props[i] > 0;
        if (wanted[i]) w.report.moves_checked++;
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
    w.screen_depth = w.depth < BookCheckScreenDepth ? w.depth : BookCheckScreenDepth;
    unsigned int began = GetTime();
    {
        // Thousands of searches: their iteration lines would flood the log.
        ScopedVerbosity quiet(0, false);
        // Every search scans the transposition table and clears the caches: for these short ones
        // small tables do, and large ones would cost more than the searches.
        ScopedHashSize small(1 << 20);
        Position *p = InitialPosition();
        WalkBook(w, p);
        FreePosition(p);
    }
    w.report.centiseconds = GetTime() - began;
    for (const std::string &r : w.refuted)
        Print(9, "unplayable: %s\n", r.c_str());
    *report = w.report;
    return SaveBookCheck();
}
