// The two grammars of the "level" command (console and interface) that set the time control.
#pragma once

// args: the first three blank-separated fields of "level" (missing ones null). The console form is
// MOVES/MINUTES[+INC] [MOVES2/MINUTES2] ("sd" for all moves, "fixed/SECONDS" per move); the
// interface form is MPS BASE INC. Returns false, after "Illegal time control.", when a field
// needed holds no number or the control gives no time to think (no seconds and no increment, or a
// fixed time per move of no seconds); the previous control then stays.
bool SetTimeControl(char *args[3], bool xboard_flag);
