#include "driver/xboard.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/bookup.h"
#include "driver/commands.h"
#include "driver/console.h"
#include "driver/engine_options.h"
#include "driver/play.h"
#include "driver/startup.h"
#include "driver/state_machine.h"
#include "driver/verdicts.h"
#include "driver/version.h"
#include "endgame/probe.h"
#include "search/clock.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_io.h"
#include "search/threads.h"

long NodeRate = 0;

namespace {

// Root moves the interface excluded, valid in the position (key and ply) they were given in.
struct ExcludedMoves {
    hash_t key = 0;
    int ply = -1;
    int count = 0;
    move_t moves[MaxSearchMoves];
};
ExcludedMoves Excluded;

const char Blanks[] = " \t\r\n";

// Square, capture or piece letter patterns: "e4", "exd5", "Nf3", "e2e4", "O-O", "e8=Q".
bool LooksLikeMove(const char *w) {
    if (strncmp(w, "O-O", 3) == 0 || strncmp(w, "0-0", 3) == 0 || strncmp(w, "o-o", 3) == 0)
        return true;
    if (strchr("KQRBN", w[0]) && w[1]) w++;
    if (w[0] < 'a' || w[0] > 'h') return false;
    // Two characters decide: "e4" passes by its rank, "exd5" by the x, and "Nbd2", already cut to
    // "bd2", by its second file letter.
    return (w[1] >= '1' && w[1] <= '8') || w[1] == 'x' || (w[1] >= 'a' && w[1] <= 'h');
}

bool ExclusionsHold(const Position *p) {
    return Excluded.count > 0 && Excluded.ply == p->ply && Excluded.key == p->hkey;
}

bool IsExcluded(move_t move) {
    for (int i = 0; i < Excluded.count; i++)
        if (Excluded.moves[i] == move) return true;
    return false;
}

// The legal moves of p into moves (room for MaxSearchMoves); their number.
int LegalMoveList(Position *p, move_t *moves) {
    heap_t heap = AllocateHeap();
    int n = LegalMoves(p, heap);
    if (n > MaxSearchMoves) n = MaxSearchMoves;
    for (int i = 0; i < n; i++)
        moves[i] = heap->data[heap->current_section->start + i];
    FreeHeap(heap);
    return n;
}

// The move an "exclude" or "include" names, in either notation; 0 (reported) for none.
move_t NamedMove(const char *command, const char *text) {
    move_t move = ParseSAN(CurrentPosition, text);
    if (!move) move = ParseGSAN(CurrentPosition, text);
    if (!PossibleMove(CurrentPosition, move)) {
        Protocol("Error (illegal move): %s %s\n", command, text);
        return 0;
    }
    return move;
}

// The word after an "exclude" or "include" ("all" or a move); null (reported) when missing.
char *ExclusionWord(const char *command, char *args) {
    char *cursor = args;
    char *word = args ? NextToken(&cursor, Blanks) : nullptr;
    if (!word) Protocol("Error (no move): %s\n", command);
    return word;
}

// A new position drops the exclusions of the old one.
void TieExclusionsTo(const Position *p) {
    if (ExclusionsHold(p)) return;
    Excluded.count = 0;
    Excluded.key = p->hkey;
    Excluded.ply = p->ply;
}

} // namespace

void RejectWord(const char *word, bool as_move) {
    const bool move = as_move || LooksLikeMove(word);
    if (!XBoardMode)
        Print(0, move ? "Illegal move: %s\n" : "Unknown command: %s\n", word);
    else if (move)
        ProtocolNoLog("Illegal move: %s\n", word);
    else
        ProtocolNoLog("Error (unknown command): %s\n", word);
}

void Protover(char *args) {
    if (!args || atoi(args) < 2) return;
    if (!XBoardMode) SetXBoard(nullptr);
    // One list with everything that works; a strict interface reads no further than done=1.
    SANMoves = false; // until the interface accepts san
    Protocol("feature myname=\"%s\" san=1 name=1 ping=1 setboard=1 usermove=1 playother=1 "
             "draw=1 sigint=0 sigterm=1 analyze=1 colors=0 time=1 reuse=1 memory=1 debug=1 "
             "nps=1 exclude=1 smp=1 egt=\"gaviota\" variants=\"normal,fischerandom\" "
             "option=\"MultiPV -spin 1 1 64\" done=1\n",
             VelkName);
}

// An interface that takes san=1 sends its moves in SAN and gets the engine's in SAN; otherwise
// both go in coordinates.
void Accepted(char *args) {
    char *cursor = args;
    const char *feature = args ? NextToken(&cursor, Blanks) : nullptr;
    if (feature && strcmp(feature, "san") == 0) SANMoves = true;
}

void Rejected(char *args) {
    char *cursor = args;
    const char *feature = args ? NextToken(&cursor, Blanks) : nullptr;
    if (feature && strcmp(feature, "san") == 0) SANMoves = false;
}

void SetNps(char *args) {
    char *end = nullptr;
    long rate = args ? strtol(args, &end, 10) : -1;
    if (!args || end == args || rate < 0) {
        Protocol("Error (bad rate): nps %s\n", args ? args : "");
        return;
    }
    // A rate of 0 asks for the processor time, which is the wall clock's for a single thread.
    NodeRate = rate;
}

uint32_t NodeBudget(const Position *p) {
    if (NodeRate <= 0) return 0;
    float soft = 0, hard = 0;
    CalcTime(p, &soft, &hard);
    const double nodes = static_cast<double>(soft) * static_cast<double>(NodeRate);
    if (nodes < 1) return 1;
    return nodes > 4e9 ? 4000000000u : static_cast<uint32_t>(nodes);
}

void Exclude(char *args) {
    char *word = ExclusionWord("exclude", args);
    if (!word) return;
    TieExclusionsTo(CurrentPosition);
    if (strcmp(word, "all") == 0) {
        Excluded.count = LegalMoveList(CurrentPosition, Excluded.moves);
        return;
    }
    move_t move = NamedMove("exclude", word);
    if (move && !IsExcluded(move) && Excluded.count < MaxSearchMoves)
        Excluded.moves[Excluded.count++] = move;
}

void Include(char *args) {
    char *word = ExclusionWord("include", args);
    if (!word) return;
    TieExclusionsTo(CurrentPosition);
    if (strcmp(word, "all") == 0) {
        Excluded.count = 0;
        return;
    }
    move_t move = NamedMove("include", word);
    for (int i = 0; move && i < Excluded.count; i++)
        if (Excluded.moves[i] == move) Excluded.moves[i] = Excluded.moves[--Excluded.count];
}

bool RootMovesExcluded(const Position *p) {
    return ExclusionsHold(p);
}

bool RestrictRootMoves(Position *p) {
    SearchMovesCount = 0;
    if (!ExclusionsHold(p)) return true;
    move_t legal[MaxSearchMoves];
    const int n = LegalMoveList(p, legal);
    for (int i = 0; i < n; i++)
        if (!IsExcluded(legal[i])) SearchMoves[SearchMovesCount++] = legal[i];
    return SearchMovesCount > 0;
}

void ForgetInterfaceLimits() {
    NodeRate = 0;
    Excluded.count = 0;
}

void EgtPath(char *args) {
    char line[InputLineSize];
    snprintf(line, sizeof line, "%s", args ? args : "");
    line[strcspn(line, "\r\n")] = '\0';
    char *cursor = args;
    const char *kind = args ? NextToken(&cursor, Blanks) : nullptr;
    char *dir = cursor ? cursor + strspn(cursor, Blanks) : nullptr;
    if (dir) dir[strcspn(dir, "\r\n")] = '\0';
    if (!kind || strcmp(kind, "gaviota") != 0 || !dir || !*dir) {
        Protocol("Error (unsupported tablebases): egtpath %s\n", line);
        return;
    }
    snprintf(EGTBPath, sizeof EGTBPath, "%s", dir);
    InitEGTB(EGTBPath);
}

void Variant(char *args) {
    char *cursor = args;
    const char *name = args ? NextToken(&cursor, Blanks) : nullptr;
    if (name && strcmp(name, "normal") == 0) {
        Chess960 = false;
    } else if (name && strcmp(name, "fischerandom") == 0) {
        Chess960 = true;
    } else {
        Protocol("Error (unsupported variant): %s\n", name ? name : "");
    }
}

void Ping(char *args) {
    Protocol("pong %s\n", args ? args : "");
}

void SetBoard(char *args) {
    if (!args && !XBoardMode) {
        Print(0, "Usage: setboard <FEN>\n");
        return;
    }
    Position *p = args ? CreatePositionFromEPD(args) : nullptr;
    if (!p) {
        // The reader has said why; an interface also gets the protocol's message for its user.
        if (XBoardMode) Protocol("tellusererror Illegal position\n");
        return;
    }
    FreePosition(CurrentPosition);
    CurrentPosition = p;
    ResetGameVerdicts();
}

void SetMoveTime(char *args) {
    if (!args || !SetFixedMoveTime(strtod(args, nullptr)))
        Protocol("Error (bad time): st %s\n", args ? args : "");
}

void SetDepth(char *args) {
    int depth = args ? atoi(args) : 0;
    if (depth < 1) {
        Protocol("Error (bad depth): sd %s\n", args ? args : "");
        return;
    }
    SearchDepthLimit = depth;
}

void XBoardOption(char *args) {
    char *value = args ? strchr(args, '=') : nullptr;
    if (value) *value++ = '\0';
    if (args && strcmp(args, "MultiPV") == 0 && SetMultiPV(value)) return;
    Protocol("Error (bad option): option %s%s%s\n", args ? args : "", value ? "=" : "",
             value ? value : "");
}

void SetMemory(char *args) {
    char *end = nullptr;
    const long long mb = args ? strtoll(args, &end, 10) : 0;
    if (!args || end == args || mb < 1) {
        Protocol("Error (bad size): memory %s\n", args ? args : "");
        return;
    }
    SetHashSize(int64_t(mb < (1LL << 40) ? mb : 1LL << 40) << 20); // more than the limit is capped
}

void SetCores(char *args) {
    char *end = nullptr;
    const long n = args ? strtol(args, &end, 10) : 0;
    while (end && (*end == ' ' || *end == '\t'))
        end++;
    if (!args || end == args || *end || n < 1) {
        Protocol("Error (bad number): cores %s\n", args ? args : "");
        return;
    }
    // More than the machine has are capped; the console says how many run.
    const int threads = SetSearchThreads(n > MaxSearchThreads() ? MaxSearchThreads() : int(n));
    if (!XBoardMode) Print(0, "Searching on %d thread%s.\n", threads, threads == 1 ? "" : "s");
}

void Remove(char *) {
    // Two plies give the move back to the same side; at ply 1 only one is undone.
    for (int i = 0; i < 2 && CurrentPosition->ply > 0; i++)
        Undo(nullptr);
}

void Hint(char *) {
    move_t move = SearchMode == Pondering ? Ponder.assumed : Ponder.prediction;
    if (!PossibleMove(CurrentPosition, move)) return;
    char san[16];
    Protocol("Hint: %s\n", SAN(CurrentPosition, move, san));
}

void Result(char *) {
    ForceMode = true;
    AbortSearch = 1;
}

void DrawOffered(char *) {
    if (EngineAcceptsDraw()) Protocol("offer draw\n");
}

void PlayOther(char *) {
    ForceMode = false;
    // With White to move the engine takes Black, so it has no move to make yet and goes to the
    // pondering state.
    ComputerSide = OPP(CurrentPosition->turn);
    State = StatePondering;
}

void XBoardBook(char *args) {
    // The protocol's book lines begin with a tab and end with a blank line, as the console's do.
    int saved = Dialect;
    // Book writes in the current dialect, so it is switched for this call only and then restored.
    Dialect = ConsoleDialect;
    Book(args);
    Dialect = saved;
}

void NoOperation(char *) {}
