#include "driver/state_machine.h"

#include "driver/commands.h"
#include "driver/utils.h"

int State = StateInput;
Position *CurrentPosition = nullptr;
int ComputerSide = Black;
bool ForceMode = false;
bool EasyMode = false;
bool PostMode = false;
bool SelfPlayMode = false;
bool XBoardMode = false;
char InputBuffer[1024];

bool PollingScriptedInput() { return State == StatePondering || State == StateAnalyzing; }

static void InputStep() {
    if (!XBoardMode) Print(0, "%s(%d): ", "White", 1);
    if (!ReadLine(InputBuffer, 1023)) {
        State = StateQuit;
        return;
    }
    Command *command = ParseInput(InputBuffer);
    if (command) ExecuteCommand(command);
}

void StateMachine() {
    State = StateInput;
    ComputerSide = Black;
    while (State != StateQuit) {
        switch (State) {
        case StateInput:
            InputStep();
            break;
        default:
            break;
        }
    }
}
