#include "driver/level.h"

#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "base/text.h"
#include "search/clock.h"

static const char sudden_death[] = "sd";
static const char fixed[] = "fixed";

// Largest number of moves, minutes or seconds the console form takes: products of clock values
// stay far from overflow, and times stay plain numbers when shown.
static const long MaxClockNumber = 1000000;
// The console form's number that was too large, for the message (null: none).
static const char *TooLarge = nullptr;

// Integer value of text; false when it does not start with a number. Values beyond the limit are
// cut to it (the interface form) or refused (the console form, with_limit).
static bool ParseInt(const char *text, int *value, bool with_limit = false) {
    if (!text) return false;
    char *end;
    long v = strtol(text, &end, 10);
    if (end == text) return false;
    if (with_limit && v > MaxClockNumber) {
        TooLarge = text;
        return false;
    }
    if (v > MaxClockNumber) v = MaxClockNumber;
    if (v < -MaxClockNumber) v = -MaxClockNumber;
    *value = static_cast<int>(v);
    return true;
}

static bool ParseTimecontrolXboard(char *args[3], TimeControl *tc) {
    int moves, minutes, seconds = 0;
    if (!args[0] || !args[1] || !args[2]) return false;
    if (!ParseInt(args[0], &moves) || moves < 0) return false;
    if (!ParseInt(args[1], &minutes)) return false;
    const char *colon = strchr(args[1], ':');
    if (colon && !ParseInt(colon + 1, &seconds)) return false;
    // Interfaces send fractional increments ("level 0 0:10 0.1"); a word that is no number is 0.
    char *end = nullptr;
    double increment = strtod(args[2], &end);
    if (end == args[2] || !(increment > 0)) increment = 0;
    if (increment > 1000000) increment = 1000000;
    tc->first = {moves, minutes * 60 + seconds, static_cast<float>(increment)};
    tc->second = {0, 0, 0};
    tc->has_second_time_control = false;
    return true;
}

static bool ParseTimecontrol(char *args[3], TimeControl *tc) {
    char *cursor = args[0];
    char *token = NextToken(&cursor, "/+ \t\n\r");
    if (!token) return true; // nothing given: unchanged
    int moves;
    if (strcmp(token, sudden_death) == 0)
        moves = 0;
    else if (strcmp(token, fixed) == 0)
        moves = -1;
    else if (!ParseInt(token, &moves, true))
        return false;

    token = NextToken(&cursor, "/ \t\n\r");
    if (!token) return true; // no time part: unchanged
    int time_value, increment = 0;
    if (!ParseInt(token, &time_value, true)) return false;
    // A fixed time per move may be a fraction of a second ("fixed/0.5").
    double per_move = moves < 0 ? strtod(token, nullptr) : 0;
    if (moves < 0 && !(per_move > 0)) return false;
    if (per_move > double(MaxClockNumber)) {
        TooLarge = token;
        return false;
    }
    const char *plus = strchr(token + 1, '+');
    if (plus && !ParseInt(plus + 1, &increment, true)) return false;

    int moves2 = -1, time2 = -1;
    if (args[1]) {
        char *cursor2 = args[1];
        token = NextToken(&cursor2, " /\n\t\r");
        if (token) {
            if (strcmp(token, sudden_death) == 0)
                moves2 = 0;
            else if (!ParseInt(token, &moves2, true))
                moves2 = -1;
            token = NextToken(&cursor2, " /\n\t\r");
            if (token && !ParseInt(token, &time2, true)) time2 = -1;
        }
    }

    if (moves < 0)
        tc->first = {-1, time_value, 0, static_cast<float>(per_move)};
    else
        tc->first = {moves, time_value * 60, static_cast<float>(increment)};
    if (moves2 >= 0 && time2 > 0) {
        tc->second = {moves2, time2 * 60, 0};
        tc->has_second_time_control = true;
    } else {
        tc->has_second_time_control = false;
    }
    return true;
}

// A control must give the engine time to think: a period or a fixed time per move of no seconds
// (and no increment to live on) would have it move at once, every move.
static bool Playable(const TimeControl &tc) {
    const SingleTimeControl &first = tc.first;
    if (first.increment < 0) return false;
    if (first.moves < 0 && first.per_move > 0) return true; // a fraction of a second per move
    return first.total_time > 0 || (first.moves >= 0 && first.increment > 0);
}

bool SetTimeControl(char *args[3], bool xboard_flag) {
    TimeControl tc = globalTimeControl;
    TooLarge = nullptr;
    bool ok = xboard_flag ? ParseTimecontrolXboard(args, &tc) : ParseTimecontrol(args, &tc);
    if (TooLarge) {
        int len = int(strspn(TooLarge, "0123456789.-"));
        Print(0, "Illegal time control: %.*s is too large (at most %ld).\n", len, TooLarge,
              MaxClockNumber);
        return false;
    }
    if (!ok || !Playable(tc)) {
        Print(0, "Illegal time control.\n");
        return false;
    }
    globalTimeControl = tc;
    ResetTimeControl(!xboard_flag);
    return true;
}
