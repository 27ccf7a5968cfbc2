#include "driver/search_input.h"

#include <cstring>

#include "base/print.h"
#include "driver/commands.h"
#include "driver/console.h"
#include "driver/play.h"
#include "driver/state_machine.h"
#include "driver/uci.h"
#include "search/search.h"
#include "search/search_data.h"
#include "search/search_io.h"

namespace {

// The engine's search for its own move in a game (not a test suite's or an annotation's).
bool OwnMoveSearch(const SearchData *sd) {
    return sd->limits.mode == Searching && (State == StateThinking || State == StatePondering);
}

// Thinking on the opponent's time: the searches that only input ends.
bool ThinkingOnOpponentsTime(const SearchData *sd) {
    return sd->limits.mode == Pondering || sd->limits.mode == Puzzling;
}

} // namespace

bool ReadInputDuringSearch(SearchData *sd, unsigned int now) {
    if (Dialect == UciDialect) return UciPollInput(sd);
    // Scripted console input is not read during the engine's own search (its lines are for
    // after the move), but its end is seen: nobody is left to play or to read the move.
    if (!XBoardMode && OwnMoveSearch(sd) && InputAtEnd()) {
        Print(0, "Search stopped: the input has ended\n");
        InputEnded = true;
        SetSearchMode(sd, Interrupted);
        return true;
    }
    // Every waiting line is taken now: an interface sends its clock lines just before the move,
    // and one line per check would notice that move only some tenths of a second late.
    while (!LineDeferred() && InputReady()) {
        char buffer[InputLineSize];
        if (!ReadLine(buffer, sizeof buffer)) {
            // The interface has gone: stop as if interrupted so the state machine meets the end of
            // input.
            SetSearchMode(sd, Interrupted);
            return true;
        }
        if (buffer[0] == '.')
            ProtocolNoLog("stat01: %d %ld %d %d %d\n",
                          static_cast<int>(sd->progress.now - sd->limits.start),
                          static_cast<long>(sd->nodes_cnt + sd->qnodes_cnt), sd->depth,
                          sd->nrootmoves - sd->movenum - 1, sd->nrootmoves);
        char line[InputLineSize];
        memcpy(line, buffer, sizeof line); // the parser cuts its tokens in place
        if (Command *cmd = ParseInput(buffer)) {
            if (sd->limits.mode == Pondering && cmd->move) {
                if (cmd->move == Ponder.assumed) {
                    Ponder.hit = true;
                    SetSearchMode(sd, Searching);
                    Print(1, "OK!\n");
                    WallTimeStart = now;
                    PonderHitLimits(&sd->limits, now);
                    return sd->progress.now >= sd->limits.hard || sd->progress.done_at_root;
                }
                Ponder.hit = false;
                Ponder.other = cmd->move;
                return true;
            }
            if (sd->limits.mode == Puzzling && cmd->move) {
                Ponder.other = cmd->move;
                return true;
            }
            if (sd->limits.mode == Analyzing && cmd->move) {
                ExecuteCommand(cmd);
                return true;
            }
            if (cmd->allowed_during_search) {
                ExecuteCommand(cmd);
                if (cmd->interrupts_search) {
                    SetSearchMode(sd, Interrupted);
                    return true;
                }
                // "easy" or "force": no thinking on the opponent's time any more.
                if (ThinkingOnOpponentsTime(sd) && (EasyMode || ForceMode)) return true;
                // "force" or "?": the lines after it belong to the driver, not to this search.
                if (AbortSearch) return true;
            } else if (!cmd->move) {
                // Run by the driver once the search has returned. A search that only input can
                // end stops for it; the search for the engine's own move goes on to play.
                DeferLine(line);
                if (sd->limits.mode != Searching) {
                    SetSearchMode(sd, Interrupted);
                    return true;
                }
            }
        }
    }
    return false;
}

void InstallSearchInput() {
    SearchInputHook = ReadInputDuringSearch;
}
