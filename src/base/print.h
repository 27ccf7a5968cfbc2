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

// What standard output speaks. Under an interface it carries only protocol lines: Print's text then
// reaches it as comments ("# " lines for XBoard, "info string " lines for UCI) without escape
// sequences or blank lines, and protocol lines go through Protocol.
enum OutputDialect : int { ConsoleDialect = 0, XBoardDialect = 1, UciDialect = 2 };
extern int Dialect;
// Complete protocol lines, written as they are (and logged).
void Protocol(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The same, kept out of the log: replies that echo input and the high-volume thinking lines.
void ProtocolNoLog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// True unless the last text written to standard output left a line unfinished (a prompt).
bool OutputAtLineStart();
