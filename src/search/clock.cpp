#include "search/clock.h"

#include "base/print.h"
#include "base/text.h"
#include "board/position.h"

TimeControl globalTimeControl = {{60, 300, 0}, {0, 0, 0}, false};

int TMoves = 60, TTime = 300;
float Increment = 0;
int TMoves2 = 0, TTime2 = 0;
int TwoTimeControls = 0;
int Moves[3] = {60, 60, 0};
int Time[3] = {300, 300, 0};
float FixedMoveTime = 0;

bool SetFixedMoveTime(double seconds) {
    if (!(seconds > 0)) return false;
    if (seconds > 1000000) seconds = 1000000;
    globalTimeControl.first = {-1, static_cast<int>(seconds), 0, static_cast<float>(seconds)};
    globalTimeControl.has_second_time_control = false;
    ResetTimeControl(false);
    return true;
}

void SetClockForSearch(int side, double seconds, double increment, int moves_to_go) {
    auto whole = [](double v) { return v < 0 ? 0 : v > 1000000 ? 1000000 : static_cast<int>(v); };
    int left = whole(seconds);
    int moves = moves_to_go > 0 ? (moves_to_go > 1000 ? 1000 : moves_to_go) : 0;
    const float inc = increment > 0 ? static_cast<float>(increment < 1000 ? increment : 1000) : 0;
    globalTimeControl.first = {moves, left, inc};
    globalTimeControl.has_second_time_control = false;
    ResetTimeControl(false);
    Time[side] = left;
}

void ResetTimeControl(bool verbose) {
    const TimeControl &tc = globalTimeControl;
    FixedMoveTime =
        tc.first.per_move > 0 ? tc.first.per_move : static_cast<float>(tc.first.total_time);
    Increment = tc.first.increment;
    TMoves = tc.first.moves;
    TTime = tc.first.total_time;
    TwoTimeControls = tc.has_second_time_control;
    TMoves2 = tc.second.moves;
    TTime2 = tc.second.total_time;
    Moves[White] = Moves[Black] = tc.first.moves;
    Time[White] = Time[Black] = tc.first.total_time;
    if (!verbose) return;

    Print(0, "Timecontrol is ");
    if (tc.first.moves < 0) {
        Print(0, "%.7g seconds/move fixed time\n", static_cast<double>(FixedMoveTime));
    } else {
        if (tc.first.moves == 0)
            Print(0, "all ");
        else
            Print(0, "%d ", tc.first.moves);
        if (tc.first.increment)
            Print(0, "moves in %d mins + %g secs Increment\n", tc.first.total_time / 60,
                  static_cast<double>(tc.first.increment));
        else
            Print(0, "moves in %d mins\n", tc.first.total_time / 60);
    }
    if (tc.has_second_time_control) {
        Print(0, "Second Timecontrol is ");
        if (tc.second.moves == 0)
            Print(0, "all ");
        else
            Print(0, "%d ", tc.second.moves);
        Print(0, "moves in %d mins\n", tc.second.total_time / 60);
    }
}

void CalcTimeForSide(int s, float *soft, float *hard) {
    if (TMoves < 0) {
        // The interface's clock runs from sending the move request to reading the answer, and
        // the search notices its deadline up to a check interval late: a fixed time is met with
        // a margin of a tenth of it, at most a quarter of a second.
        float margin = FixedMoveTime * 0.1f;
        if (margin > 0.25f) margin = 0.25f;
        *soft = *hard = FixedMoveTime - margin;
        return;
    }
    int T = Time[s], M = Moves[s];
    float I = Increment;
    char text[16];
    float clock = static_cast<float>(T > 0 ? T : 0);
    if (M > 0) {
        Print(1, "TC: %d moves in %s\n", M,
              FormatTime(static_cast<unsigned>(T > 0 ? T : 0) * 100, text, sizeof text));
        // The clock must last the moves to go plus a margin: the last move of a period never
        // takes the whole remainder.
        *soft = static_cast<float>(clock / (M + 1.5) + I * 0.85);
        if (TwoTimeControls && M <= 5) {
            int m2 = TMoves2 ? TMoves2 : 60;
            *soft = static_cast<float>((TTime2 / m2 + *soft) * 0.5);
            Print(1, "Adjusted timing to %.4f secs\n", *soft);
        }
        *hard = *soft * 4;
        if (*hard > clock * 0.5f + I * 0.5f) *hard = clock * 0.5f + I * 0.5f;
    } else {
        Print(1, "TC: all moves in %s\n",
              FormatTime(static_cast<unsigned>(T > 0 ? T : 0) * 100, text, sizeof text));
        // Sudden death: plan for about 20 more moves whatever the game's length, so the clock
        // shrinks geometrically; the increment is nearly all spent on the move that earns it.
        *soft = static_cast<float>(clock / 20 + I * 0.9);
        *hard = *soft * 5;
        if (*hard > clock * 0.35f + I * 0.5f) *hard = clock * 0.35f + I * 0.5f;
    }
    if (*hard > clock * 0.5f + I * 0.5f) *hard = clock * 0.5f + I * 0.5f;
    if (*soft > *hard) *soft = static_cast<float>(*hard * 0.67);
    // An overdrawn clock would give negative limits, i.e. deadlines before the search starts.
    if (*hard < 0) *hard = 0;
    if (*soft < 0) *soft = 0;
    Print(1, "TL: %.2f/%.2f\n", *soft, *hard);
}

void CalcTime(const Position *p, float *soft, float *hard) {
    CalcTimeForSide(p->turn, soft, hard);
}

void DoTCForSide(int s, int mtime) {
    Time[s] = static_cast<int>(static_cast<float>(Time[s] - mtime) + Increment);
    if (Moves[s] > 0) {
        Moves[s]--;
        if (Moves[s] == 0) {
            if (TwoTimeControls) {
                Print(0, "Switching to second time control.\n");
                TMoves = TMoves2;
                TTime = TTime2;
                TwoTimeControls = 0;
            }
            Moves[s] = TMoves;
            Time[s] = Time[s] + TTime;
        }
    }
}

void DoTC(const Position *p, int mtime) {
    DoTCForSide(p->turn, mtime);
}
