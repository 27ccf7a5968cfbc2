// The one output channel: standard output filtered by verbosity, everything copied to the log file.
#pragma once

#include <cstdio>

// A message printed at level vb reaches standard output only when vb < Verbosity.
extern int Verbosity;
extern FILE *LogFile;
// Output goes to a graphical interface (set by "xboard"): no prompt, the protocol's texts.
extern bool XBoardMode;

void OpenLogFile(const char *name);
void Print(int vb, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void PrintNoLog(int vb, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
