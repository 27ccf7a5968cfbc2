/*
 * Carries out XBoard commands by changing the engine's shared globals, such as the current
 * position, the depth limit and the mode flags, and replies through Protocol. Handlers that need a
 * value treat a null argument like a bad one and leave the state as it was.
 */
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
#include "driver/state_machine.h"
#include "driver/version.h"
#include "search/clock.h"
#include "search/hashtable.h"
#include "search/ponder.h"
#include "search/search.h"
#include "search/search_io.h"

namespace {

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

// LegalMove does not settle whether the mover's king is left in check, so the move is played,
// tested and taken back; the position ends as it began. A zero move is refused first.
bool PossibleMove(Position *p, move_t move) {
    if (!move || !LegalMove(p, move)) return false;
    DoMove(p, move);
    bool safe = KingSafeAfterMove(p);
    UndoMove(p, move);
    return safe;
}

} // namespace

void RejectWord(const char *word, bool as_move) {
    if (!XBoardMode) return;
    if (as_move || LooksLikeMove(word))
        ProtocolNoLog("Illegal move: %s\n", word);
    else
        ProtocolNoLog("Error (unknown command): %s\n", word);
}

void Protover(char *args) {
    if (!args || atoi(args) < 2) return;
    if (!XBoardMode) SetXBoard(nullptr);
    // Only what works is announced; done=1 ends the negotiation (again, after the first reply).
    Protocol("feature ping=1 setboard=1 usermove=1 playother=1 draw=1 sigint=0 sigterm=1 "
             "analyze=1 colors=0 time=1 reuse=1 memory=1 debug=1 done=1\n");
}

void Ping(char *args) {
    Protocol("pong %s\n", args ? args : "");
}

void SetBoard(char *args) {
    Position *p = args ? CreatePositionFromEPD(args) : nullptr;
    if (!p) {
        Protocol("tellusererror Illegal position\n");
        return;
    }
    // The old position is freed only once the new one exists, so a rejected one leaves the game
    // untouched.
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

void SetMemory(char *args) {
    int mb = args ? atoi(args) : 0;
    if (mb < 1) {
        Protocol("Error (bad size): memory %s\n", args ? args : "");
        return;
    }
    char size[24];
    snprintf(size, sizeof size, "%dm", mb);
    // "memory 64" is passed on as "64m"; the sizes must be set before the tables are allocated.
    GuessHTSizes(size);
    AllocateHT();
}

void Remove(char *) {
    // Two plies give the move back to the same side; at ply 1 only one is undone.
    for (int i = 0; i < 2 && CurrentPosition->ply > 0; i++)
        Undo(nullptr);
}

void Hint(char *) {
    move_t move = SearchMode == Pondering ? PBActMove : PBMove;
    // The stored move may not fit the current position, so it is checked before SAN formats it;
    // otherwise no hint is sent.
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
