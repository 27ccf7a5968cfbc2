#include "driver/state_machine.h"

#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "board/draw.h"
#include "board/position.h"
#include "db/pgn.h"
#include "driver/commands.h"
#include "driver/console.h"
#include "driver/startup.h"
#include "search/ponder.h"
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

static void RunLine() {
    Command *command = ParseInput(InputBuffer);
    if (!command) return;
    bool is_move = command->move != 0;
    ExecuteCommand(command);
    if (is_move && !ForceMode) State = StateThinking;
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

// An interface has the game over once its result is known: no move of it may come out any more.
static bool GameOverForInterface() {
    if (!XBoardMode || !GameEnd(CurrentPosition)) return false;
    State = StateInput;
    return true;
}

static void ThinkingStep() {
    if (GameOverForInterface()) return;
    ComputerSide = CurrentPosition->turn;
    SearchRoot(CurrentPosition);
    if (Resigned) ForceMode = true; // nothing more to play or ponder in this game
    if (EasyMode || ForceMode)
        State = StateInput;
    else if (!SelfPlayMode)
        State = StatePondering;
}

static void PonderingStep() {
    switch (PermanentBrain(CurrentPosition)) {
    case 1: // the opponent's move was not the predicted one and has been played
        State = ForceMode ? StateInput : StateThinking;
        break;
    case 2: // the prediction came true and the answer has been played (or the engine resigned)
        if (Resigned) ForceMode = true;
        if (EasyMode || ForceMode) State = StateInput;
        break;
    default:
        State = StateInput;
        break;
    }
}

// The result is announced once per finished position: commands that leave it as it is do not
// repeat it. A finished game is neither pondered on nor analysed.
static void AnnounceGameEnd() {
    static hash_t announced_key = 0;
    static int announced_ply = -1;
    const char *result = GameEnd(CurrentPosition);
    if (!result) {
        announced_ply = -1;
        return;
    }
    if (announced_ply != CurrentPosition->ply || announced_key != CurrentPosition->hkey) {
        if (XBoardMode)
            Protocol("%s\n", result); // the interface takes it as the engine's claim
        else
            Print(0, "%s\n", result);
        announced_ply = CurrentPosition->ply;
        announced_key = CurrentPosition->hkey;
    }
    if (State == StatePondering || State == StateAnalyzing) State = StateInput;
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
            AnalysisMode(CurrentPosition); // restarted here until a command changes the state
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
