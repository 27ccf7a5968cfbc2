#include "driver/state_machine.h"

#include "board/draw.h"
#include "board/position.h"
#include "db/pgn.h"
#include "driver/commands.h"
#include "driver/startup.h"
#include "driver/utils.h"
#include "search/ponder.h"
#include "search/search.h"
#include "search/search_io.h"

int State = StateInput;
Position *CurrentPosition = nullptr;
int ComputerSide = Black;
bool ForceMode = false;
bool EasyMode = false;
bool PostMode = false;
bool SelfPlayMode = false;
bool XBoardMode = false;
char InputBuffer[1024];

bool PollingScriptedInput() {
    return SearchMode == Pondering || SearchMode == Puzzling || SearchMode == Analyzing;
}

static void InputStep() {
    if (!XBoardMode)
        Print(0, "%s(%d): ", CurrentPosition->turn == White ? "White" : "Black",
              CurrentPosition->ply / 2 + 1);
    if (!ReadLine(InputBuffer, 1023)) {
        State = StateQuit;
        return;
    }
    Command *command = ParseInput(InputBuffer);
    if (!command) return;
    bool is_move = command->move != 0;
    ExecuteCommand(command);
    if (is_move && !ForceMode) State = StateThinking;
}

static void ThinkingStep() {
    ComputerSide = CurrentPosition->turn;
    SearchRoot(CurrentPosition);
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
    case 2: // the prediction came true and the answer has been played
        if (EasyMode) State = StateInput;
        break;
    default:
        State = StateInput;
        break;
    }
}

void StateMachine() {
    NewGame(nullptr);
    ComputerSide = Black;
    while (State != StateQuit) {
        if (AutoSave) SaveGame(CurrentPosition, AutoSaveFileName);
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
        const char *result = GameEnd(CurrentPosition);
        if (result) {
            Print(0, "%s\n", result);
            if (State == StateAnalyzing) State = StateInput;
            SelfPlayMode = false;
        }
    }
    FreePosition(CurrentPosition);
    CurrentPosition = nullptr;
}
