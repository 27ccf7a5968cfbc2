#include "search/search_io.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/clock.h"
#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/draw.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "endgame/probe.h"
#include "eval/score.h"
#include "search/clock.h"
#include "search/hashtable.h"
#include "search/next.h"
#include "search/search.h"
#include "search/thinking.h"
#include "search/threads.h"

int MaxSearchDepth = PlyLimit;
int SearchDepthLimit = 0;
move_t SearchMoves[MaxSearchMoves];
int SearchMovesCount = 0;
bool SearchSingleMove = false;
int MultiPV = 1;
unsigned int WallTimeStart;
unsigned int LastFailHighTime = 0;
int RootScore = 0;
bool PostMode = false;
char PonderPrefix[32] = "";

// The reply the principal variation expects after its first move (0: none found); kept from one
// search to the next until a search finds one or a root fail high drops it.
static move_t ExpectedReply = 0;

namespace {

constexpr int Gaps[] = {57, 23, 10, 4, 1};
constexpr int MaxRootMoves = 256;
// Centiseconds at most for the score of a move played because it is the only one.
constexpr unsigned int SingleMoveTime = 5;

// Appends text to the principal variation's line; false (nothing appended) once it would not fit.
bool AppendLine(RootResult *root, const char *text) {
    size_t used = strlen(root->line);
    size_t add = strlen(text);
    if (used + add >= BestLineSize) return false;
    memcpy(root->line + used, text, add + 1);
    return true;
}

// The searcher's own nodes.
inline uint32_t NodesVisited(const SearchData *sd) {
    return sd->nodes_cnt + sd->qnodes_cnt;
}

// The nodes the search reports: the main searcher's with those of its helper threads.
inline uint32_t TotalVisited(const SearchData *sd) {
    return NodesVisited(sd) + (sd->master ? HelperNodes() : 0);
}

inline unsigned int Elapsed(const SearchData *sd) {
    return sd->progress.now - sd->limits.start;
}

// Full-width nodes since the count `start` was taken, correct across the 32-bit wrap.
inline int NodesSince(const SearchData *sd, int start) {
    return static_cast<int>(sd->nodes_cnt - static_cast<uint32_t>(start));
}

// `score` is the root side to move's; `depth` is the iteration the line comes from (0: the
// current one).
void PrintPVLine(const SearchData *sd, int score, int depth = 0) {
    if (!depth) depth = sd->depth;
    if (Dialect == UciDialect) {
        UciInfo(depth, sd->seldepth, score, ExactBound, Elapsed(sd), TotalVisited(sd), sd->root.pv,
                sd->root.pv_length, sd->limits.multipv > 1 ? 1 : 0);
        return;
    }
    SearchOutput(depth, Elapsed(sd), score, sd->position->turn, sd->root.line, TotalVisited(sd),
                 sd->limits.mode);
}

// While the engine thinks on the opponent's time, the opponent's move may be waiting already: it
// is read before a line goes out, so that no line of the search it ends follows it. True when the
// search ends now and the line stays unsent. (A move that was predicted makes the search the
// engine's own, and the line then goes out from the board the interface shows.)
bool InputEndsSearchFirst(SearchData *sd) {
    if (sd->limits.mode != Pondering && sd->limits.mode != Puzzling) return false;
    if (!sd->master || !SearchInputHook || Dialect == UciDialect) return false;
    sd->progress.now = GetTime();
    if (SearchInputHook(sd, sd->progress.now)) AbortSearch = 1;
    return AbortSearch != 0;
}

void PrintProgress(SearchData *sd, move_t m) {
    if (Dialect == UciDialect) {
        char text[8];
        ProtocolNoLog("info currmove %s currmovenumber %d\n", UciMoveText(m, text),
                      sd->movenum + 1);
        return;
    }
    char time[16], text[32];
    PrintNoLog(2, "%2d  %s   %2d/%2d  %s      \r", sd->depth,
               FormatTime(Elapsed(sd), time, sizeof time), sd->movenum + 1, sd->nrootmoves,
               NumberedSAN(sd->position, m, text, sizeof text));
}

// `score` is the bound the move's search returned (root side to move's view).
void PrintFailHighLow(SearchData *sd, move_t m, bool isfailhigh, int score) {
    if (InputEndsSearchFirst(sd)) return;
    if (Dialect == UciDialect) {
        UciInfo(sd->depth, sd->seldepth, score, isfailhigh ? LowerScoreBound : UpperScoreBound,
                Elapsed(sd), TotalVisited(sd), &m, 1);
        return;
    }
    char text[32];
    SearchOutputFailHighLow(sd->depth, Elapsed(sd), isfailhigh, score,
                            NumberedSAN(sd->position, m, text, sizeof text), TotalVisited(sd));
}

void PrintStatistics(const SearchData *sd) {
    char a[16], b[16], c[16], d[16], e[16], f[16], g[16];
    const SearchStats &st = sd->stats;
    const uint32_t nodes = TotalVisited(sd);
    double secs = Elapsed(sd) / 100.0;
    Print(DebugLevel, "Nodes = %s, QPerc: %d %%, time = %g secs, %s nodes/s\n",
          FormatCount(nodes, a, sizeof a), Percentage(sd->qnodes_cnt, nodes), secs,
          FormatCount(static_cast<unsigned long>(nodes / secs), b, sizeof b));
    Print(DebugLevel,
          "Extensions: Check: %s  DblChk: %s  DiscChk: %s  SingReply: %s\n"
          "            Recapture: %s   Passed Pawn: %s   Zugzwang: %s\n",
          FormatCount(st.check_ext, a, sizeof a), FormatCount(st.double_check_ext, b, sizeof b),
          FormatCount(st.discovered_check_ext, c, sizeof c),
          FormatCount(st.single_reply_ext, d, sizeof d), FormatCount(st.recapture_ext, e, sizeof e),
          FormatCount(st.passed_pawn_ext, f, sizeof f), FormatCount(st.zugzwang_ext, g, sizeof g));
    Print(DebugLevel,
          "Hashing: Trans: %s/%s = %d %%   Pawn: %s/%s = %d %%\n         Eval: %s/%s = %d %%\n",
          FormatCount(st.hash_hits, a, sizeof a), FormatCount(st.hash_probes, b, sizeof b),
          Percentage(st.hash_hits, st.hash_probes), FormatCount(PHit, c, sizeof c),
          FormatCount(PTry, d, sizeof d), Percentage(PHit, PTry), FormatCount(SHit, e, sizeof e),
          FormatCount(STry, f, sizeof f), Percentage(SHit, STry));
    if (EGTBProbe != 0)
        Print(DebugLevel, "EGTB Hits/Probes = %s/%s\n", FormatCount(EGTBProbeSucc, a, sizeof a),
              FormatCount(EGTBProbe, b, sizeof b));
}

// One root move searched with the window (alpha, beta); nd < 0 goes straight to quiescence.
int SearchRootMove(SearchData *sd, move_t m, int nd, int alpha, int beta, int node_type) {
    Position *p = sd->position;
    DoMove(p, m);
    int score = -(nd < 0 ? Quies(sd, -beta, -alpha) : Negascout(sd, -beta, -alpha, nd, node_type));
    UndoMove(p, m);
    return score;
}

// The state of one iterative-deepening run.
struct RootSearch {
    SearchData *sd;
    move_t moves[MaxRootMoves];
    int counts[MaxRootMoves];
    int cnt;
    int last; // current best score, side to move's view
    int alpha, beta;
    bool is_pv;
    bool pv_stable;
    int mate_seen;    // latest mate score seen at the end of an iteration
    move_t prev_best; // best move and score at the end of the previous iteration
    int prev_score;
    int stable;          // iterations in a row that ended with the same best move
    unsigned int target; // soft deadline after the stability adjustment
    bool any_pv_printed;
    bool pv_printed_this_iteration; // a new best move was posted during this iteration
    bool pv_posted;                 // the last line posted is the current principal variation
    bool posted_pondering;          // ... posted while pondering, from the board before the move
    int pv_depth;                   // the iteration that gave the principal variation
    bool pv_valid;
    move_t pv_move;      // the move the principal variation begins with
    int fail_high_score; // lower bound of the latest root fail high
    bool need_time;      // the first move failed low in this iteration: it must finish
};

// Posts the current principal variation with `score` (from iteration `depth`, 0: the current one).
void PostPV(RootSearch &rs, int score, int depth = 0) {
    if (InputEndsSearchFirst(rs.sd)) return;
    PrintPVLine(rs.sd, score, depth);
    rs.any_pv_printed = true;
    rs.pv_posted = true;
    rs.posted_pondering = rs.sd->limits.mode == Pondering;
}

void UpdatePV(RootSearch &rs, move_t m, int s) {
    if (move_t reply = AnalyzeHT(rs.sd->position, m, &rs.sd->root)) rs.sd->root.ponder_move = reply;
    rs.pv_move = m;
    rs.pv_depth = rs.sd->depth;
    rs.pv_posted = false;
    if (rs.sd->progress.posting) {
        PostPV(rs, s);
        rs.pv_printed_this_iteration = rs.pv_posted;
    }
    rs.pv_valid = true;
    rs.last = s;
    rs.alpha = s;
    rs.beta = s + 1;
    rs.is_pv = false;
}

// Stops the search in the modes that obey the clock and the mate rule; while pondering it only
// notes that the search could stop. Returns true when the search ends now.
bool StopOrNote(SearchData *sd) {
    if (sd->limits.mode == Searching) {
        AbortSearch = 1;
        return true;
    }
    if (sd->limits.mode == Pondering) sd->progress.done_at_root = true;
    return false;
}

// The soft deadline scaled by how settled the search is: a best move that survived several
// iterations needs less time, a new best move or a falling score more (never past the hard limit).
void AdjustTarget(RootSearch &rs) {
    const SearchData *sd = rs.sd;
    move_t best = rs.moves[0];
    if (sd->depth > 1 && best == rs.prev_best)
        rs.stable++;
    else
        rs.stable = 0;
    int percent = rs.stable >= 6 ? 65 : rs.stable >= 3 ? 80 : rs.stable >= 1 ? 95 : 130;
    if (sd->depth > 4 && rs.last < rs.prev_score - 300) percent += 50;
    if (sd->depth <= 4) percent = 100;
    rs.prev_best = best;
    rs.prev_score = rs.last;
    const SearchLimits &limits = sd->limits;
    unsigned int soft = limits.soft > limits.clock_start ? limits.soft - limits.clock_start : 0;
    unsigned int target = limits.clock_start + soft * percent / 100;
    rs.target = target < limits.hard ? target : limits.hard;
}

// Returns true when the search must stop after this iteration.
bool EndOfIteration(RootSearch &rs) {
    SearchData *sd = rs.sd;
    if (sd->helper) {
        // A helper thread goes on until the main thread stops it.
        ResortMovesList(rs.cnt, rs.moves, rs.counts);
        return AbortSearch != 0;
    }
    // The line of the iteration's best move was already posted when it was found. A UCI
    // interface gets every iteration from the start.
    bool wanted =
        sd->progress.posting || Dialect == UciDialect || (sd->depth > 3 && IsMateScore(rs.last));
    if (!rs.pv_printed_this_iteration && wanted) PostPV(rs, rs.last);
    if (AbortSearch) return true;
    bool stop = false;
    const SearchLimits &limits = sd->limits;
    if (IsMateScore(rs.last)) {
        int &M = rs.mate_seen;
        if (M > MateBound && rs.last >= M) {
            if (sd->depth <= 3) {
                M = rs.last;
            } else if (limits.mode == Searching) {
                stop = true;
            } else {
                sd->progress.done_at_root = true;
                M = rs.last;
            }
        } else if (limits.mode == Searching && M < -MateBound && rs.last <= M && sd->depth > 3) {
            // A loss counts as confirmed only when an earlier iteration already ended in one.
            stop = true;
        } else {
            M = rs.last;
        }
    }
    rs.need_time = false;
    ResortMovesList(rs.cnt, rs.moves, rs.counts);

    const unsigned int now = sd->progress.now = GetTime();
    if (sd->depth > 3) {
        double secs = Elapsed(sd) / 100.0;
        sd->progress.nodes_per_check =
            secs == 0 ? 1000 : static_cast<int>(NodesVisited(sd) / secs / 10);
    }
    if (stop) return true;
    if (limits.mode == Puzzling) return sd->depth > 3 && sd->depth != 4;
    if (limits.fixed_time) {
        // A fixed time per move is used to its end.
        if (now > limits.soft || (rs.pv_stable && now > limits.soft2)) return StopOrNote(sd);
        return false;
    }
    AdjustTarget(rs);
    // An iteration takes longer than all before it together: past 60 % of the target, the next
    // one would not finish.
    if (now >= limits.clock_start + (rs.target - limits.clock_start) * 6 / 10)
        return StopOrNote(sd);
    return false;
}

// The result of a search that input ended is not used: the opponent played another move than the
// predicted one, thinking on the opponent's time was switched off, or a command replaced the
// position.
bool ResultDropped(const SearchData *sd) {
    const int mode = sd->limits.mode;
    if (mode == Interrupted) return true;
    return (mode == Pondering || mode == Puzzling) && AbortSearch;
}

// Analysis that has come to the end of its iterations (quickly in a mate, a table position or a
// dead draw) stays on its result, posting nothing, until input changes the position or ends the
// analysis; the status request is still answered. Starting again from the first iteration would
// post the same lines over and over.
void AwaitInput(SearchData *sd) {
    if (!SearchInputHook) return;
    sd->movenum = static_cast<uint16_t>(sd->nrootmoves ? sd->nrootmoves - 1 : 0);
    const timespec pause = {0, 10 * 1000 * 1000};
    while (!AbortSearch) {
        sd->progress.now = GetTime();
        if (SearchInputHook(sd, sd->progress.now)) break;
        nanosleep(&pause, nullptr);
    }
    AbortSearch = 1;
}

// Keeps the root moves the interface restricted the search to, in their order; all of them when
// none of those is among them.
int KeepSearchMoves(const SearchLimits &limits, move_t *moves, int cnt) {
    if (limits.search_moves_count <= 0) return cnt;
    int kept = 0;
    for (int i = 0; i < cnt; i++)
        for (int j = 0; j < limits.search_moves_count; j++)
            if (moves[i] == limits.search_moves[j]) {
                moves[kept++] = moves[i];
                break;
            }
    if (kept == 0) return cnt;
    return kept;
}

// A depth limit ("sd", UCI "go depth") ends a search for a move; analysis and puzzling ignore it.
bool DepthLimitReached(const SearchLimits &limits, int depth) {
    return limits.depth_limit > 0 && depth >= limits.depth_limit &&
           (limits.mode == Searching || limits.mode == Pondering);
}

// Moves the root move at index i to the front, keeping the order of those before it.
void MoveToFront(RootSearch &rs, int i) {
    move_t m = rs.moves[i];
    int c = rs.counts[i];
    for (int j = i; j > 0; j--) {
        rs.moves[j] = rs.moves[j - 1];
        rs.counts[j] = rs.counts[j - 1];
    }
    rs.moves[0] = m;
    rs.counts[0] = c;
}

// Searches every root move of one iteration; false when the search was aborted.
bool SearchRootMoves(RootSearch &rs) {
    SearchData *sd = rs.sd;
    Position *p = sd->position;
    for (int i = 0; i < rs.cnt; i++) {
        sd->movenum = static_cast<uint16_t>(i);
        move_t m = rs.moves[i];
        int nd = (sd->depth - 2) * OnePly;
        rs.counts[i] = static_cast<int>(sd->nodes_cnt);
        if (sd->progress.posting) PrintProgress(sd, m);
        DoMove(p, m);
        if (InCheck(p, p->turn)) nd += ExtendInCheck;
        UndoMove(p, m);

        int score = SearchRootMove(sd, m, nd, rs.alpha, rs.beta, rs.is_pv ? PVNode : CutNode);
        if (AbortSearch) return false;

        if (rs.is_pv && score <= rs.alpha) {
            if (sd->progress.posting) {
                PrintFailHighLow(sd, m, false, score);
                rs.pv_posted = false;
                if (AbortSearch) return false;
            }
            rs.need_time = true;
            int s = SearchRootMove(sd, m, nd, score - ResearchWindow, score, PVNode);
            if (AbortSearch) return false;
            if (s <= score - ResearchWindow) {
                s = SearchRootMove(sd, m, nd, -Infinity, s, PVNode);
                if (AbortSearch) return false;
            }
            rs.counts[i] = NodesSince(sd, rs.counts[i]);
            rs.pv_stable = false;
            UpdatePV(rs, m, s);
        } else if (score >= rs.beta) {
            if (i > 0) {
                MoveToFront(rs, i);
                if (!(m & TacticalMoves)) PutKiller(sd, m);
                sd->root.ponder_move = 0;
                sd->stats.fail_high_time = Elapsed(sd) / 100;
                rs.is_pv = true;
            }
            rs.fail_high_score = score;
            if (sd->progress.posting) {
                PrintFailHighLow(sd, m, true, score);
                rs.pv_posted = false;
                if (AbortSearch) return false;
            }
            int s = SearchRootMove(sd, m, nd, score, score + ResearchWindow, PVNode);
            if (AbortSearch) return false;
            if (s >= score + ResearchWindow) {
                s = SearchRootMove(sd, m, nd, s, Infinity, PVNode);
                if (AbortSearch) return false;
            }
            rs.counts[0] = NodesSince(sd, rs.counts[0]);
            rs.pv_stable = false;
            UpdatePV(rs, m, s);
        } else {
            rs.counts[i] = NodesSince(sd, rs.counts[i]);
            if (rs.is_pv) UpdatePV(rs, m, score);
        }
        if (AbortSearch) return false; // input read before a line went out

        if (i == 0 && !rs.need_time && sd->progress.now > rs.target && StopOrNote(sd)) return false;
    }
    return true;
}

// Several principal variations: each iteration searches the root moves once per line, each time
// without the moves of the lines already found, so that line k is the best of what the lines
// before it leave. Kept apart from the single-line loop, whose search it leaves as it is.
struct MultiLine {
    move_t move;
    int score;
    RootResult result; // its principal variation
};

// The best of the root moves not yet among `found` lines, searched with a full window; false when
// the search was aborted.
bool SearchNextLine(RootSearch &rs, std::vector<MultiLine> &lines, int found) {
    SearchData *sd = rs.sd;
    Position *p = sd->position;
    move_t best = 0;
    int alpha = -Infinity;
    for (int i = 0; i < rs.cnt; i++) {
        move_t m = rs.moves[i];
        bool taken = false;
        for (int k = 0; k < found; k++)
            taken = taken || lines[k].move == m;
        if (taken) continue;
        sd->movenum = static_cast<uint16_t>(i);
        if (sd->progress.posting) PrintProgress(sd, m);
        int nd = (sd->depth - 2) * OnePly;
        DoMove(p, m);
        if (InCheck(p, p->turn)) nd += ExtendInCheck;
        UndoMove(p, m);
        const int start = static_cast<int>(sd->nodes_cnt);
        int score;
        if (!best) {
            score = SearchRootMove(sd, m, nd, -Infinity, Infinity, PVNode);
        } else {
            score = SearchRootMove(sd, m, nd, alpha, alpha + 1, CutNode);
            if (!AbortSearch && score > alpha)
                score = SearchRootMove(sd, m, nd, alpha, Infinity, PVNode);
        }
        if (AbortSearch) return false;
        rs.counts[i] += NodesSince(sd, start);
        if (!best || score > alpha) {
            best = m;
            alpha = score;
        }
    }
    lines[found].move = best;
    lines[found].score = alpha;
    AnalyzeHT(p, best, &lines[found].result);
    return true;
}

// Posts the lines of the iteration just ended, best first.
void PostLines(RootSearch &rs, const std::vector<MultiLine> &lines, int count) {
    SearchData *sd = rs.sd;
    if (InputEndsSearchFirst(sd)) return;
    for (int k = 0; k < count; k++) {
        const RootResult &r = lines[k].result;
        if (Dialect == UciDialect)
            UciInfo(sd->depth, sd->seldepth, lines[k].score, ExactBound, Elapsed(sd),
                    TotalVisited(sd), r.pv, r.pv_length, k + 1);
        else
            SearchOutput(sd->depth, Elapsed(sd), lines[k].score, sd->position->turn, r.line,
                         TotalVisited(sd), sd->limits.mode);
    }
    rs.any_pv_printed = true;
    rs.pv_posted = true;
    rs.posted_pondering = sd->limits.mode == Pondering;
}

// One iteration of `count` lines; false when the search was aborted (the previous iteration's
// lines stand). The lines' moves end up first among the root moves, in their order.
bool SearchLines(RootSearch &rs, std::vector<MultiLine> &lines, int count) {
    SearchData *sd = rs.sd;
    for (int i = 0; i < rs.cnt; i++)
        rs.counts[i] = 0;
    for (int k = 0; k < count; k++) {
        if (!SearchNextLine(rs, lines, k)) return false;
        if (k == 0 && sd->progress.now > rs.target && StopOrNote(sd)) return false;
    }
    // A later line may score above an earlier one (the search of a move depends on the window):
    // the lines go out ordered by score.
    std::stable_sort(lines.begin(), lines.begin() + count,
                     [](const MultiLine &a, const MultiLine &b) { return a.score > b.score; });
    for (int k = count - 1; k >= 0; k--)
        for (int i = 0; i < rs.cnt; i++)
            if (rs.moves[i] == lines[k].move) {
                MoveToFront(rs, i);
                break;
            }
    // The lines keep their order through the resorting by node counts at the iteration's end.
    for (int k = 0; k < count; k++)
        rs.counts[k] = INT_MAX - k;
    RootResult &root = sd->root;
    const RootResult &first = lines[0].result;
    memcpy(root.line, first.line, sizeof root.line);
    memcpy(root.pv, first.pv, sizeof root.pv);
    root.pv_length = first.pv_length;
    root.ponder_move = first.pv_length > 1 ? first.pv[1] : 0;
    rs.last = lines[0].score;
    rs.pv_move = lines[0].move;
    rs.pv_depth = sd->depth;
    rs.pv_valid = true;
    rs.pv_stable = rs.prev_best == lines[0].move;
    if (sd->progress.posting || Dialect == UciDialect) PostLines(rs, lines, count);
    rs.pv_printed_this_iteration = true;
    return true;
}

} // namespace

void PonderHitLimits(SearchLimits *limits, unsigned int now) {
    // The engine's clock did not run while it pondered, so the limits computed at the start still
    // fit it; they now count from the hit. Part of the pondering counts as thinking done.
    unsigned int soft = limits->soft - limits->start, hard = limits->hard - limits->start;
    unsigned int pondered = now - limits->start;
    unsigned int credit = pondered < soft / 2 ? pondered : soft / 2;
    limits->clock_start = now - credit;
    limits->soft = limits->clock_start + soft;
    limits->soft2 = limits->clock_start + soft * 85 / 100;
    limits->hard = now + hard;
}

void SearchHeader() {
    Print(1, "It    Time   Score  principal Variation\n");
}

void PrintPV(const char *pv) {
    char copy[512];
    snprintf(copy, sizeof copy, "%s", pv);
    int column = 21;
    char *cursor = copy;
    while (char *word = NextToken(&cursor, " ")) {
        int len = static_cast<int>(strlen(word));
        column += len;
        if (column > 78) {
            Print(1, "\n                    ");
            Print(1, "%s ", word);
            column = len + 22;
        } else {
            Print(1, "%s ", word);
            column += 1;
        }
    }
    Print(1, "\n");
}

// The engine's side: the root side to move, except while puzzling over the opponent's reply.
static int EngineView(int score, int mode) {
    return mode == Puzzling ? -score : score;
}

// The interface shows the board before the predicted move while the engine ponders on it, so
// the posted line starts with that move.
static const char *PostedText(const char *text, int mode, char *buffer, size_t len) {
    if (mode != Pondering || !PonderPrefix[0]) return text;
    snprintf(buffer, len, "%s %s", PonderPrefix, text);
    return buffer;
}

void SearchOutput(int depth, unsigned int time, int score, int side, const char *line,
                  uint32_t nodes, int mode) {
    char t[16], s[16];
    // The console shows White's point of view.
    Print(1, "%2d  %s %7s  ", depth, FormatTime(time, t, sizeof t),
          FormatScore(side == White ? score : -score, s, sizeof s));
    PrintPV(line);
    if (!PostMode) return;
    char text[BestLineSize + 40];
    PostLine(depth, EngineView(score, mode), time, nodes, PostedText(line, mode, text, sizeof text),
             0);
}

void SearchOutputFailHighLow(int depth, unsigned int time, bool isfailhigh,
                             [[maybe_unused]] int score, const char *move,
                             [[maybe_unused]] uint32_t nodes) {
    char t[16];
    Print(1, isfailhigh ? "%2d  %s     +++  %s\n" : "%2d  %s     ---  %s\n", depth,
          FormatTime(time, t, sizeof t), move);
    // The interface gets exact lines only: its thinking output has no mark for a bound, so a
    // client would take the bound for the move's score (and after a fail low show the move about
    // to be replaced). The line of the re-search follows.
}

char *NumberedSAN(Position *p, move_t move, char *buffer, int len) {
    char san[16];
    SAN(p, move, san);
    if (p->turn == White)
        snprintf(buffer, len, "%d. %s", MoveNumber(p), san);
    else
        snprintf(buffer, len, "%d... %s", MoveNumber(p), san);
    return buffer;
}

void ResortMovesList(int cnt, move_t *mvs, int *nodes) {
    for (int gap : Gaps) {
        if (gap >= cnt - 1) continue;
        for (int j = gap + 1; j < cnt; j++) {
            move_t m = mvs[j];
            int n = nodes[j];
            int i = j;
            while (i - gap >= 1 && nodes[i - gap] < n) {
                mvs[i] = mvs[i - gap];
                nodes[i] = nodes[i - gap];
                i -= gap;
            }
            mvs[i] = m;
            nodes[i] = n;
        }
    }
}

namespace {

// The principal variation after the root move, read from the table entries until one is missing,
// illegal or repeats; `depth` counts the plies after the root move.
void ReadPVFromTable(Position *p, int depth, RootResult *root, move_t *reply) {
    int score;
    move_t move = 0;
    bool threat = false;
    if (ProbeHT(p->hkey, &score, 0, &move, &threat, 0) == Useless) return;
    if (Repeated(p, 1) > 1) return;
    if (!LegalMove(p, move)) return;
    DoMove(p, move);
    bool illegal = !KingSafeAfterMove(p);
    UndoMove(p, move);
    char text[32];
    if (p->turn == White) {
        snprintf(text, sizeof text, "%d. ", MoveNumber(p));
        if (!AppendLine(root, text)) return;
    }
    if (illegal) {
        AppendLine(root, "<ill>");
        return;
    }
    char san[16];
    snprintf(text, sizeof text, "%s ", SAN(p, move, san));
    if (!AppendLine(root, text)) return;
    if (root->pv_length < MaxPVMoves) root->pv[root->pv_length++] = move;
    if (depth == 1) *reply = move;
    DoMove(p, move);
    ReadPVFromTable(p, depth + 1, root, reply);
    UndoMove(p, move);
}

} // namespace

move_t AnalyzeHT(Position *p, move_t move, RootResult *root) {
    char text[32];
    NumberedSAN(p, move, text, sizeof text);
    snprintf(root->line, sizeof root->line, "%s ", text);
    root->pv[0] = move;
    root->pv_length = 1;
    move_t reply = 0;
    DoMove(p, move);
    ReadPVFromTable(p, 1, root, &reply);
    UndoMove(p, move);
    return reply;
}

namespace {

// The root moves the driver restricts the next search to (SearchMoves).
void SetRequestedSearchMoves(SearchLimits *limits) {
    const int count = SearchMovesCount < MaxSearchMoves ? SearchMovesCount : MaxSearchMoves;
    limits->search_moves_count = count;
    for (int i = 0; i < count; i++)
        limits->search_moves[i] = SearchMoves[i];
}

} // namespace

void InitSearch(SearchData *sd) {
    sd->ply = 0;
    sd->nodes_cnt = sd->qnodes_cnt = sd->check_nodes_cnt = 0;
    sd->seldepth = 0;
    sd->stats = SearchStats{};
    sd->progress.posting = sd->limits.mode == Analyzing && !sd->helper;
    sd->progress.done_at_root = false;
    sd->limits.clock_start = sd->limits.start;
    PTry = PHit = STry = SHit = 0;
    if (sd->helper) return;
    EGTBProbe = EGTBProbeSucc = 0;
}

FixedDepthOutcome SearchFixedDepth(Position *p, int depth) {
    AbortSearch = 0;
    InitScore(p);
    AgeHashTable();
    SearchData *sd = CreateSearchData(p);
    sd->limits.mode = Analyzing; // no clock-driven stops
    sd->limits.max_iterations = depth + 1;
    sd->limits.start = sd->progress.now = GetTime();
    SetRequestedSearchMoves(&sd->limits);
    sd->master = false; // no clock reads or input polling: the count stays reproducible
    IterateInt(sd);
    FixedDepthOutcome o{sd->root.best_move, sd->root.score,
                        uint64_t(sd->nodes_cnt) + sd->qnodes_cnt, sd->stats};
    FreeSearchData(sd);
    return o;
}

void IterateInt(SearchData *sd) {
    Position *p = sd->position;
    const SearchLimits &limits = sd->limits;
    InitSearch(sd);

    RootSearch rs{};
    rs.sd = sd;
    rs.target = limits.soft;
    unsigned int first = sd->heap->current_section->start;
    rs.cnt = LegalMoves(p, sd->heap);
    if (rs.cnt > MaxRootMoves) rs.cnt = MaxRootMoves;
    for (int i = 0; i < rs.cnt; i++)
        rs.moves[i] = sd->heap->data[first + i];
    rs.cnt = KeepSearchMoves(limits, rs.moves, rs.cnt);
    sd->nrootmoves = static_cast<uint16_t>(rs.cnt);
    rs.last = p->material[p->turn] - p->material[OPP(p->turn)];
    if (rs.cnt > 0 && !(rs.moves[0] & TacticalMoves)) PutKiller(sd, rs.moves[0]);

    if (sd->master && rs.cnt > 0) StartHelpers(sd);
    bool cut_short = false; // stopped inside an iteration
    const int lines_count = limits.multipv < rs.cnt ? limits.multipv : rs.cnt;
    std::vector<MultiLine> lines(lines_count > 1 ? lines_count : 0);
    if (rs.cnt > 0) {
        // Helper threads start on every other one at depth 2, so that not all search the same
        // iteration at the same time.
        sd->depth = static_cast<uint16_t>(sd->helper && sd->thread_index % 2 ? 2 : 1);
        for (; sd->depth < limits.max_iterations; sd->depth++) {
            rs.alpha = rs.last - PVWindow;
            rs.beta = rs.last + PVWindow;
            rs.is_pv = true;
            rs.pv_stable = true;
            rs.pv_printed_this_iteration = false;
            const bool done =
                lines_count > 1 ? SearchLines(rs, lines, lines_count) : SearchRootMoves(rs);
            if (!done) {
                cut_short = true;
                break;
            }
            if (EndOfIteration(rs)) break;
            if (DepthLimitReached(limits, sd->depth)) break;
        }
    }
    if (sd->master) StopHelpers();
    if (sd->helper) {
        sd->root.best_move = rs.cnt > 0 ? rs.moves[0] : 0;
        sd->root.score = rs.last;
        sd->root.depth = rs.pv_depth;
        return;
    }

    if (sd->limits.start >= sd->progress.now) sd->limits.start = sd->progress.now - 1;
    // The last line posted must show the result the search ends with: the move played and its
    // score, not an earlier best move (found before the lines began) nor a bound. A move that
    // failed high and was cut short in its re-search is played.
    bool replaced = rs.pv_valid && rs.cnt > 0 && rs.pv_move != rs.moves[0];
    if (replaced) {
        if (move_t reply = AnalyzeHT(p, rs.moves[0], &sd->root)) sd->root.ponder_move = reply;
        rs.last = rs.fail_high_score;
        rs.pv_move = rs.moves[0];
        rs.pv_depth = sd->depth;
        rs.pv_posted = false;
    }
    // A search whose result input has dropped (a move other than the one pondered on, "force",
    // "new" ...) posts nothing more: its line would come after the interface's next move.
    const bool dropped = Dialect != UciDialect && ResultDropped(sd);
    // After a ponder hit the lines posted while pondering start with the opponent's move, which
    // the interface has made meanwhile: the result goes out once more from its board.
    const bool hit_since = Dialect != UciDialect && rs.posted_pondering && limits.mode == Searching;
    if (rs.pv_valid && !dropped) {
        if (!rs.pv_posted || hit_since)
            PostPV(rs, rs.last, rs.pv_depth);
        else if (cut_short && Dialect == UciDialect)
            PrintPVLine(sd, rs.last, rs.pv_depth); // the interface reads the totals from it
    }
    PrintStatistics(sd);
    ShowHashStatistics();
    sd->root.best_move = rs.cnt > 0 ? rs.moves[0] : 0;
    sd->root.score = rs.last;
    sd->root.depth = rs.pv_depth;
    if (limits.mode == Analyzing && !cut_short && !AbortSearch && sd->master &&
        Dialect != UciDialect) {
        sd->depth = static_cast<uint16_t>(rs.pv_depth);
        AwaitInput(sd);
    }
}

namespace {

// The limits the driver asks for (the request globals and the clock), from `now`, for a search
// of p with `legal` legal moves.
void SetRequestedLimits(SearchLimits *limits, const Position *p, int legal, unsigned int now) {
    limits->mode = SearchMode;
    limits->max_iterations = MaxSearchDepth;
    limits->depth_limit = SearchDepthLimit;
    limits->node_limit = SearchNodeLimit;
    limits->single_move = SearchSingleMove;
    limits->multipv = MultiPV < 1 ? 1 : MultiPV > MaxMultiPV ? MaxMultiPV : MultiPV;
    SetRequestedSearchMoves(limits);
    limits->fixed_time = TMoves < 0;

    float soft = 0, hard = 0;
    CalcTime(p, &soft, &hard);
    limits->start = now;
    limits->soft = now + static_cast<unsigned int>(soft * 100);
    limits->soft2 = now + static_cast<unsigned int>(soft * 85);
    limits->hard = now + static_cast<unsigned int>(hard * 100);
    // The only move is played at once, after a short search for the score line an interface shows.
    if (legal == 1 && limits->mode != Analyzing && !limits->single_move) {
        unsigned int limit = (limits->hard - now) / 4;
        if (limit > SingleMoveTime) limit = SingleMoveTime;
        limits->soft = limits->soft2 = limits->hard = now + limit;
    }
}

// What a search that did not run gives: the move (or none), the last expectations.
SearchResult NoSearchResult(move_t move) {
    return SearchResult{move, ExpectedReply, RootScore, 0, 0, 0, 0};
}

} // namespace

SearchResult Iterate(Position *p) {
    LastFailHighTime = 0;
    const unsigned int start = WallTimeStart = GetTime();
    heap_t legal = AllocateHeap();
    int cnt = LegalMoves(p, legal);
    move_t only = cnt > 0 ? legal->data[legal->current_section->start] : 0;
    FreeHeap(legal);
    AbortSearch = 0;
    TotalNodes = 0;
    if (cnt == 0) return NoSearchResult(0);
    // The only move is played at once when the engine plays a game, but an interface that shows
    // the engine's thinking still gets a line with its score, from a search of a few hundredths
    // of a second. Analysis and a search asked for a depth or a time search it like any other.
    const bool only_move = cnt == 1 && SearchMode != Analyzing && !SearchSingleMove;
    if (only_move && (SearchMode != Searching || !(PostMode || Dialect == UciDialect)))
        return NoSearchResult(only);

    // The clock is consulted (and reports its limits) only when there is something to search.
    SearchData *sd = CreateSearchData(p);
    SetRequestedLimits(&sd->limits, p, cnt, start);
    sd->progress.now = start;
    sd->root.ponder_move = ExpectedReply;
    sd->progress.nodes_per_check = MeasuredNodesPerCheck;
    sd->master = true;

    InitScore(p);
    AgeHashTable();
    SearchHeader();
    IterateInt(sd);

    // What the driver reads of the search that ended.
    TotalNodes = TotalVisited(sd);
    MeasuredNodesPerCheck = sd->progress.nodes_per_check;
    LastFailHighTime = sd->stats.fail_high_time;
    RootScore = sd->root.score;
    ExpectedReply = sd->root.ponder_move;
    const unsigned int end = sd->progress.now;
    const SearchResult result{sd->root.best_move, sd->root.ponder_move, sd->root.score,
                              sd->depth,          TotalVisited(sd),     end - sd->limits.start,
                              end - WallTimeStart};
    FreeSearchData(sd);
    return result;
}
