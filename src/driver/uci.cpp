#include "driver/uci.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "base/clock.h"
#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/polyglot.h"
#include "driver/bench.h"
#include "driver/console.h"
#include "driver/engine_options.h"
#include "driver/play.h"
#include "driver/startup.h"
#include "driver/state_machine.h"
#include "driver/verdicts.h"
#include "driver/version.h"
#include "endgame/probe.h"
#include "eval/nnue.h"
#include "search/clock.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_io.h"
#include "search/thinking.h"
#include "search/threads.h"

bool UciRequested = false;

namespace {

constexpr int MaxUciLine = 16384;
constexpr double NoTimeLimit = 86400; // a day: a search bounded by depth, nodes or "stop" only

bool OwnBook = true;
bool Stopped = false;            // "stop" during the current search
bool QuitAsked = false;          // "quit" during a search
bool InputGone = false;          // the end of input met during a search
std::deque<std::string> Pending; // lines that arrived during a search

const char Separators[] = " \t\r\n";

// One line from the interface, the line end removed; false at the end of input. A line longer
// than the buffer arrives empty (ReadLine drops it whole with a message).
bool ReadUciLine(char *line, int len) {
    if (!ReadLine(line, len)) return false;
    line[strcspn(line, "\r\n")] = '\0';
    return true;
}

bool NextLine(char *line, int len) {
    if (!Pending.empty()) {
        snprintf(line, len, "%s", Pending.front().c_str());
        Pending.pop_front();
        return true;
    }
    return !InputGone && ReadUciLine(line, len);
}

// The options' defaults are the values in force when the driver took over (the start-up file's
// included), so that an interface resetting them gets what the engine started with.
struct OptionDefaults {
    std::string tb_path, book_file, eval_file;
    bool own_book = true, use_nnue = false;
    long long hash_mb = 1;
};
OptionDefaults Defaults;

void TakeDefaults() {
    Defaults.hash_mb = std::max(1LL, (long long)(HashTableBytes() >> 20));
    Defaults.tb_path = EGTBPath;
    Defaults.book_file = PolyglotBookPath() ? PolyglotBookPath() : "";
    Defaults.own_book = OwnBook;
    Defaults.eval_file = ChosenNetworkFile();
    Defaults.use_nnue = NetworkChosen();
}

// The protocol's way of writing an empty string value.
const char *StringValue(const std::string &value) {
    return value.empty() ? "<empty>" : value.c_str();
}

void Identify() {
    Protocol("id name %s\n", VelkName);
    Protocol("id author The Velk developers\n");
    // The most is what the machine can give, in MB.
    Protocol("option name Hash type spin default %lld min 1 max %lld\n", Defaults.hash_mb,
             (long long)(HashSizeLimit() >> 20));
    Protocol("option name Clear Hash type button\n");
    Protocol("option name Threads type spin default 1 min 1 max %d\n", MaxSearchThreads());
    Protocol("option name Ponder type check default true\n");
    Protocol("option name OwnBook type check default %s\n", Defaults.own_book ? "true" : "false");
    Protocol("option name GaviotaTbPath type string default %s\n", StringValue(Defaults.tb_path));
    Protocol("option name BookFile type string default %s\n", StringValue(Defaults.book_file));
    Protocol("option name UCI_Chess960 type check default false\n");
    Protocol("option name EvalFile type string default %s\n", StringValue(Defaults.eval_file));
    Protocol("option name UseNNUE type check default %s\n", Defaults.use_nnue ? "true" : "false");
    Protocol("option name MultiPV type spin default 1 min 1 max %d\n", MaxMultiPV);
    Protocol("uciok\n");
}

// "position startpos|fen FEN [moves m1 m2 ...]": replaces the game position only when the whole
// line is good.
void SetPosition(char *args) {
    char *cursor = args;
    char *word = NextToken(&cursor, Separators);
    Position *p = nullptr;
    char *moves = cursor ? strstr(cursor, "moves") : nullptr;
    if (moves) *moves = '\0';
    if (word && strcmp(word, "startpos") == 0) {
        p = InitialPosition();
    } else if (word && strcmp(word, "fen") == 0) {
        p = CreatePositionFromEPD(cursor);
        if (!p) {
            Protocol("info string illegal position, the previous one is kept\n");
            return;
        }
    } else {
        Protocol("info string usage: position startpos|fen <FEN> [moves ...]\n");
        return;
    }
    if (moves) {
        char *list = moves + strlen("moves") + 1; // past the cut and the separator after it
        if (!moves[5]) list = nullptr;
        while (char *text = NextToken(&list, Separators)) {
            move_t m = ParseGSAN(p, text);
            if (!PossibleMove(p, m)) {
                Protocol("info string illegal move %s, the previous position is kept\n", text);
                FreePosition(p);
                return;
            }
            DoMove(p, m);
        }
    }
    FreePosition(CurrentPosition);
    CurrentPosition = p;
}

// "setoption name NAME [value VALUE]"
void SetOption(char *args) {
    char *name = args ? strstr(args, "name ") : nullptr;
    if (!name) {
        Protocol("info string usage: setoption name <name> [value <value>]\n");
        return;
    }
    name += 5;
    char *value = strstr(name, " value ");
    if (value) {
        *value = '\0';
        value += 7;
    }
    auto is = [name](const char *option) { return strcasecmp(name, option) == 0; };
    auto truth = [value]() { return value && strcasecmp(value, "true") == 0; };
    if (is("Hash")) {
        char *end = nullptr;
        const long long mb = value ? strtoll(value, &end, 10) : 0;
        while (end && (*end == ' ' || *end == '\t'))
            end++;
        if (!value || end == value || *end || mb < 1) {
            Protocol("info string Hash takes 1 to %lld MB\n", (long long)(HashSizeLimit() >> 20));
            return;
        }
        SetHashSize(int64_t(std::min(mb, 1LL << 40)) << 20); // more than the limit is capped
    } else if (is("Threads")) {
        char *end = nullptr;
        const long n = value ? strtol(value, &end, 10) : 0;
        while (end && (*end == ' ' || *end == '\t'))
            end++;
        if (!value || end == value || *end || n < 1 || n > MaxSearchThreads()) {
            Protocol("info string Threads takes 1 to %d\n", MaxSearchThreads());
            return;
        }
        SetSearchThreads(static_cast<int>(n));
    } else if (is("Clear Hash")) {
        AllocateHT(); // fresh, empty tables of the same size
    } else if (is("Ponder")) {
        // The interface decides when to ponder ("go ponder"); nothing to switch here.
    } else if (is("OwnBook")) {
        OwnBook = truth();
    } else if (is("UCI_Chess960")) {
        Chess960 = truth(); // set-ups and castling coordinates from the next "position" on
    } else if (is("MultiPV")) {
        if (!SetMultiPV(value)) Protocol("info string MultiPV takes 1 to %d\n", MaxMultiPV);
    } else if (is("BookFile")) {
        // A Polyglot book beside Velk's own; "<empty>" (the interfaces' empty string) closes it.
        const bool none = !value || !*value || strcmp(value, "<empty>") == 0;
        if (!SetPolyglotBook(none ? nullptr : value))
            Protocol("info string BookFile %s cannot be used\n", value);
    } else if (is("EvalFile") || is("UseNNUE")) {
        // A file is read when named, so that a bad one is reported at once.
        if (is("EvalFile")) {
            const bool none = !value || !*value || strcmp(value, "<empty>") == 0;
            ChooseNetworkFile(none ? DefaultNetworkFile : value);
        } else {
            ChooseNetwork(truth());
        }
        const std::string error = ApplyNetworkChoice();
        if (!error.empty() && (is("EvalFile") || NetworkChosen()))
            Protocol("info string network %s; the evaluation is classical\n", error.c_str());
        ClearHashTables(); // stored scores may come from another evaluation
    } else if (is("GaviotaTbPath")) {
        const bool none = !value || strcmp(value, "<empty>") == 0;
        snprintf(EGTBPath, sizeof EGTBPath, "%s", none ? "" : value);
        InitEGTB(EGTBPath);
    } else {
        Protocol("info string unknown option %s\n", name);
    }
}

struct GoParams {
    double time[2] = {-1, -1}, inc[2] = {0, 0};
    int movestogo = 0, depth = 0;
    long nodes = 0;
    double movetime = -1;
    bool infinite = false, ponder = false;
    int searchmoves = 0;
};

// The number after a "go" keyword; false (reported) when there is none.
bool GoNumber(char **cursor, const char *word, double *v) {
    char *text = NextToken(cursor, Separators);
    char *end = nullptr;
    if (text) *v = strtod(text, &end);
    if (!text || end == text || *end || !std::isfinite(*v)) {
        Protocol("info string go %s needs a number\n", word);
        return false;
    }
    return true;
}

// A limit of "go" within its range (at least `low`); false (reported) otherwise.
bool GoInRange(const char *word, double v, double low) {
    if (v >= low) return true;
    Protocol("info string go %s %g is out of range (at least %g)\n", word, v, low);
    return false;
}

// False (reported) when a value is missing, not a number or out of range: the search then does
// not run and the answer comes at once.
bool ParseGo(char *args, GoParams *g) {
    const int side = CurrentPosition->turn;
    char *cursor = args;
    char *word = NextToken(&cursor, Separators);
    while (word) {
        char *next = nullptr; // a word that ended the list of search moves
        double v = 0;
        if (strcmp(word, "infinite") == 0) {
            g->infinite = true;
        } else if (strcmp(word, "ponder") == 0) {
            g->ponder = true;
        } else if (strcmp(word, "searchmoves") == 0) {
            while (char *text = NextToken(&cursor, Separators)) {
                move_t m = ParseGSAN(CurrentPosition, text);
                if (!PossibleMove(CurrentPosition, m)) {
                    next = text;
                    break;
                }
                if (g->searchmoves < MaxSearchMoves) SearchMoves[g->searchmoves++] = m;
            }
        } else if (strcmp(word, "wtime") == 0 || strcmp(word, "btime") == 0) {
            // Only the clock of the side to move must have time on it.
            const int colour = word[0] == 'w' ? White : Black;
            if (!GoNumber(&cursor, word, &v)) return false;
            if (colour == side && !GoInRange(word, v, 1)) return false;
            g->time[colour] = v / 1000;
        } else if (strcmp(word, "winc") == 0 || strcmp(word, "binc") == 0) {
            if (!GoNumber(&cursor, word, &v) || !GoInRange(word, v, 0)) return false;
            g->inc[word[0] == 'w' ? White : Black] = v / 1000;
        } else if (strcmp(word, "movestogo") == 0) {
            if (!GoNumber(&cursor, word, &v) || !GoInRange(word, v, 1)) return false;
            g->movestogo = v > 1000 ? 1000 : static_cast<int>(v);
        } else if (strcmp(word, "depth") == 0) {
            if (!GoNumber(&cursor, word, &v) || !GoInRange(word, v, 1)) return false;
            g->depth = v > 1000 ? 1000 : static_cast<int>(v);
        } else if (strcmp(word, "nodes") == 0) {
            if (!GoNumber(&cursor, word, &v) || !GoInRange(word, v, 1)) return false;
            g->nodes = v > 4e9 ? 4000000000L : static_cast<long>(v);
        } else if (strcmp(word, "movetime") == 0) {
            if (!GoNumber(&cursor, word, &v) || !GoInRange(word, v, 1)) return false;
            g->movetime = v / 1000;
        } else if (strcmp(word, "mate") == 0) {
            if (!GoNumber(&cursor, word, &v) || !GoInRange(word, v, 1)) return false;
            g->depth = v > 500 ? 1000 : static_cast<int>(v) * 2; // a mate in n: 2n - 1 plies
        } else {
            Protocol("info string unknown go parameter %s\n", word);
        }
        word = next ? next : NextToken(&cursor, Separators);
    }
    return true;
}

// The last search's answer and the position it was for.
hash_t LastSearchedKey = 0;
move_t LastBestMove = 0;

// The answer when no search runs: the best move found so far for p (by the last search, else in
// the tables), else the first legal move (0 without one).
move_t MoveAtOnce(Position *p) {
    if (p->hkey == LastSearchedKey && PossibleMove(p, LastBestMove)) return LastBestMove;
    int score = 0;
    move_t move = 0;
    bool threat = false;
    if (ProbeHT(p->hkey, &score, 0, &move, &threat, 0) != Useless && PossibleMove(p, move))
        return move;
    heap_t heap = AllocateHeap();
    move = LegalMoves(p, heap) > 0 ? heap->data[heap->current_section->start] : 0;
    FreeHeap(heap);
    return move;
}

// Waits after a ponder or infinite search that ended by itself: the answer is due only after
// "stop" or "ponderhit".
void AwaitRelease() {
    char line[MaxUciLine];
    while (!QuitAsked && ReadUciLine(line, sizeof line)) {
        std::string whole = line;
        char *cursor = line;
        char *word = NextToken(&cursor, Separators);
        if (!word) continue;
        if (strcmp(word, "isready") == 0) {
            Protocol("readyok\n");
        } else if (strcmp(word, "stop") == 0 || strcmp(word, "ponderhit") == 0) {
            return;
        } else if (strcmp(word, "quit") == 0) {
            QuitAsked = true;
        } else {
            Pending.push_back(whole); // kept for after the answer
        }
    }
    if (InputEnded) InputGone = true;
}

// A search cut short inside an iteration posts no line for its last part: this one gives the
// interface the whole search's time and nodes.
void ReportSearchTotals() {
    unsigned long ms = static_cast<unsigned long>(GetTime() - WallTimeStart) * 10;
    unsigned long nps = ms ? static_cast<unsigned long>(TotalNodes) * 1000 / ms : 0;
    ProtocolNoLog("info time %lu nodes %u nps %lu hashfull %d\n", ms, TotalNodes, nps, HashFull());
}

// "bestmove", with the expected reply when it can be played after the move.
void ReportBest(Position *p, move_t move, move_t ponder) {
    char best[8];
    if (!move) {
        Protocol("bestmove 0000\n");
        return;
    }
    UciMoveText(move, best);
    Position *after = ClonePosition(p);
    DoMove(after, move);
    bool has_ponder = PossibleMove(after, ponder);
    FreePosition(after);
    char reply[8];
    if (has_ponder)
        Protocol("bestmove %s ponder %s\n", best, UciMoveText(ponder, reply));
    else
        Protocol("bestmove %s\n", best);
}

void Go(char *args) {
    GoParams g;
    SearchMovesCount = 0;
    Position *p = CurrentPosition;
    if (!ParseGo(args, &g)) {
        ReportBest(p, MoveAtOnce(p), 0);
        return;
    }
    const int side = p->turn;
    SearchMovesCount = g.searchmoves;

    if (g.movetime > 0)
        SetFixedMoveTime(g.movetime);
    else if (g.time[side] >= 0)
        SetClockForSearch(side, g.time[side], g.inc[side], g.movestogo);
    else
        SetFixedMoveTime(NoTimeLimit);
    SearchDepthLimit = g.depth > 0 ? g.depth : 0;
    SearchNodeLimit = g.nodes > 0 ? static_cast<uint32_t>(g.nodes) : 0;
    SearchSingleMove = g.depth > 0 || g.nodes > 0 || g.movetime > 0;
    Stopped = false;

    // The book answers only a plain search for a move: a search with limits of its own was asked
    // for what the search finds.
    const bool plain = !g.infinite && !g.ponder && !g.depth && !g.nodes && !g.searchmoves;
    SearchMode = g.infinite ? Analyzing : g.ponder ? Pondering : Searching;
    const EngineChoice choice = ChooseMove(p, OwnBook && plain);
    const move_t move = choice.result.move;
    if (!choice.booked) {
        ReportSearchTotals();
        if ((SearchMode == Pondering || SearchMode == Analyzing) && !Stopped && !QuitAsked &&
            !InputGone)
            AwaitRelease();
        SearchMode = Searching;
    }
    SearchDepthLimit = 0;
    SearchNodeLimit = 0;
    SearchMovesCount = 0;
    LastSearchedKey = p->hkey;
    LastBestMove = move;
    SearchSingleMove = false;
    ReportBest(p, move, choice.result.ponder);
}

// "bench [depth]": the search signature, printed as "velk --bench" prints it.
void Bench(char *args) {
    int depth = BenchDefaultDepth;
    char *cursor = args;
    if (const char *text = args ? NextToken(&cursor, Separators) : nullptr) {
        char *end = nullptr;
        const long d = strtol(text, &end, 10);
        depth = end == text || *end || d < 1 || d > 40 ? 0 : static_cast<int>(d);
    }
    if (!depth) {
        Protocol("info string usage: bench [depth 1..40]\n");
        return;
    }
    RunBenchInSession(depth);
}

// One command line outside a search; false when the driver must end.
bool Command(char *line) {
    char *cursor = line;
    char *word = NextToken(&cursor, Separators);
    if (!word) return true;
    char *args = cursor && *cursor ? cursor : nullptr;
    if (strcmp(word, "quit") == 0) return false;
    if (strcmp(word, "uci") == 0) {
        Identify();
    } else if (strcmp(word, "isready") == 0) {
        Protocol("readyok\n");
    } else if (strcmp(word, "ucinewgame") == 0) {
        FreePosition(CurrentPosition);
        CurrentPosition = InitialPosition();
        ResetGameVerdicts();
        ClearHashTables();
    } else if (strcmp(word, "position") == 0) {
        SetPosition(args);
    } else if (strcmp(word, "go") == 0) {
        Go(args);
    } else if (strcmp(word, "setoption") == 0) {
        SetOption(args);
    } else if (strcmp(word, "bench") == 0) {
        Bench(args);
    } else if (strcmp(word, "stop") == 0 || strcmp(word, "ponderhit") == 0 ||
               strcmp(word, "debug") == 0 || strcmp(word, "register") == 0) {
        // Nothing runs that they could change.
    } else {
        Protocol("info string unknown command %s\n", word);
    }
    return !QuitAsked;
}

} // namespace

void StartUci(char *) {
    UciRequested = true;
    State = StateQuit;
}

bool UciPollInput(SearchData *sd) {
    char line[MaxUciLine];
    while (!InputGone && InputReady()) {
        if (!ReadUciLine(line, sizeof line)) {
            // The interface has gone. A search within limits still gives its answer and the
            // lines that came before the end are still carried out (a script that pipes its
            // commands gets every answer); a search that only "stop" could end stops now.
            InputGone = true;
            return sd->limits.mode != Searching;
        }
        std::string whole = line;
        char *cursor = line;
        char *word = NextToken(&cursor, Separators);
        if (!word) continue;
        if (strcmp(word, "isready") == 0) {
            Protocol("readyok\n");
        } else if (strcmp(word, "stop") == 0) {
            Stopped = true;
            return true;
        } else if (strcmp(word, "quit") == 0) {
            QuitAsked = true;
            return true;
        } else if (strcmp(word, "ponderhit") == 0) {
            if (sd->limits.mode != Pondering) continue;
            // From now on the search is the engine's own, under the deadlines set at its start.
            SetSearchMode(sd, Searching);
            WallTimeStart = GetTime();
            if (sd->progress.now >= sd->limits.hard || sd->progress.done_at_root) return true;
        } else {
            Pending.push_back(whole); // "position", "go" ... belong to after this search
        }
    }
    return false;
}

void UciLoop() {
    Dialect = UciDialect;
    Verbosity = 1;
    signal(SIGINT, SIG_IGN);
    TakeDefaults();
    Identify();
    CurrentPosition = InitialPosition();
    char line[MaxUciLine];
    while (!QuitAsked && NextLine(line, sizeof line))
        if (!Command(line)) break;
    FreePosition(CurrentPosition);
    CurrentPosition = nullptr;
}
