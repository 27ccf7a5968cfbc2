#include "driver/state_machine.h"

#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "base/text.h"
#include "board/draw.h"
#include "board/position.h"
#include "db/pgn.h"
#include "driver/commands.h"
#include "driver/console.h"
#include "driver/play.h"
#include "driver/startup.h"
#include "driver/verdicts.h"
#include "driver/xboard.h"
#include "search/search.h"
#include "search/search_io.h"

int State = StateInput;
Position *CurrentPosition = nullptr;
int ComputerSide = Black;
bool ForceMode = false;
bool EasyMode = false;
bool SelfPlayMode = false;
char InputBuffer[InputLineSize];

static char DeferredLine[InputLineSize];
static bool HasDeferredLine = false;

bool DeferLine(const char *line) {
    if (HasDeferredLine) return false;
    snprintf(DeferredLine, sizeof DeferredLine, "%s", line);
    HasDeferredLine = true;
    return true;
}

bool LineDeferred() {
    return HasDeferredLine;
}

bool PollingScriptedInput() {
    return SearchMode == Pondering || SearchMode == Puzzling || SearchMode == Analyzing;
}

// A request to play ("go", "self") in a finished game is answered with the result again.
static bool ResultAsked = false;

// The word of a line that names a move ("e2e4", or the move of "usermove e2e4").
static void MoveWord(const char *line, char *word, size_t len) {
    char copy[InputLineSize];
    snprintf(copy, sizeof copy, "%s", line);
    char *cursor = copy;
    const char *first = NextToken(&cursor, " \t\r\n");
    if (first && strcmp(first, "usermove") == 0) first = NextToken(&cursor, " \t\r\n");
    snprintf(word, len, "%s", first ? first : "");
}

static void RunLine() {
    char word[InputLineSize];
    MoveWord(InputBuffer, word, sizeof word);
    Command *command = ParseInput(InputBuffer);
    if (!command) return;
    bool is_move = command->move != 0;
    // An interface has the game over once its result is out: no move of either side follows.
    if (is_move && XBoardMode && GameEnd(CurrentPosition)) {
        RejectWord(word, true);
        return;
    }
    ExecuteCommand(command);
    if (is_move && !ForceMode) State = StateThinking;
    if (!is_move && State == StateThinking && GameEnd(CurrentPosition)) ResultAsked = true;
}

static void InputStep() {
    if (!XBoardMode)
        Print(0, "%s(%d): ", CurrentPosition->turn == White ? "White" : "Black",
              MoveNumber(CurrentPosition));
    if (!ReadLine(InputBuffer, sizeof InputBuffer)) {
        State = StateQuit;
        return;
    }
    RunLine();
}

// The line typed during the search that just returned; it runs before the state's next step.
static void DeferredStep() {
    memcpy(InputBuffer, DeferredLine, sizeof InputBuffer);
    HasDeferredLine = false;
    RunLine();
}

// The search for the engine's move under the interface's limits: a node budget, excluded root
// moves (the book knows nothing of those, so it is left out then).
static void SearchEngineMove() {
    Position *p = CurrentPosition;
    RestrictRootMoves(p);
    const bool restricted = SearchMovesCount > 0;
    SearchNodeLimit = NodeBudget(p);
    PlayEngineMove(p, !restricted);
    SearchNodeLimit = 0;
    SearchMovesCount = 0;
}

static void ThinkingStep() {
    ComputerSide = CurrentPosition->turn;
    SearchEngineMove();
    if (Resigned) ForceMode = true; // nothing more to play or ponder in this game
    // A node clock has no time of the opponent's to think in.
    if (EasyMode || ForceMode || NodeRate > 0)
        State = StateInput;
    else if (!SelfPlayMode)
        State = StatePondering;
}

// Analysis of the root moves the interface left in; with all of them excluded there is nothing
// to analyse until the next line changes that.
static void AnalysisStep() {
    if (!RestrictRootMoves(CurrentPosition)) {
        SearchMovesCount = 0;
        InputStep();
        return;
    }
    AnalysePosition(CurrentPosition); // restarted here until a command changes the state
    SearchMovesCount = 0;
}

static void PonderingStep() {
    if (NodeRate > 0) {
        State = StateInput;
        return;
    }
    switch (PonderOnOpponentsTime(CurrentPosition)) {
    case PonderOutcome::OpponentMoved:
        State = ForceMode ? StateInput : StateThinking;
        break;
    case PonderOutcome::BothMoved: // the answer has been played (or the engine resigned)
        if (Resigned) ForceMode = true;
        if (EasyMode || ForceMode) State = StateInput;
        break;
    case PonderOutcome::Nothing:
        State = StateInput;
        break;
    }
}

// The result is announced once per finished position: commands that leave it as it is do not
// repeat it, except a request to play. A finished game is neither played on, pondered on nor
// analysed.
static void AnnounceGameEnd() {
    static hash_t announced_key = 0;
    static int announced_ply = -1;
    const bool asked = ResultAsked;
    ResultAsked = false;
    const char *result = GameEnd(CurrentPosition);
    if (!result) {
        announced_ply = -1;
        return;
    }
    if (asked || announced_ply != CurrentPosition->ply || announced_key != CurrentPosition->hkey) {
        if (XBoardMode)
            Protocol("%s\n", result); // the interface takes it as the engine's claim
        else
            Print(0, "%s\n", result);
        announced_ply = CurrentPosition->ply;
        announced_key = CurrentPosition->hkey;
    }
    if (State != StateQuit) State = StateInput;
    SelfPlayMode = false;
}

void StateMachine() {
    NewGame(nullptr);
    ComputerSide = Black;
    while (State != StateQuit) {
        if (AutoSave) SaveGame(CurrentPosition, AutoSaveFileName);
        if (HasDeferredLine) {
            DeferredStep();
            AnnounceGameEnd();
            continue;
        }
        switch (State) {
        case StateInput:
            InputStep();
            break;
        case StateThinking:
            ThinkingStep();
            break;
        case StatePondering:
            PonderingStep();
            break;
        case StateAnalyzing:
            AnalysisStep();
            break;
        default:
            break;
        }
        if (InputEnded) State = StateQuit; // a search met the end of input; nothing more can come
        AnnounceGameEnd();
    }
    FreePosition(CurrentPosition);
    CurrentPosition = nullptr;
}
