// The one output channel: standard output filtered by verbosity, everything copied to the log file.
#pragma once

#include <cstdio>

// A message printed at level vb reaches standard output only when vb < Verbosity.
extern int Verbosity;
extern FILE *LogFile;
// Output goes to a graphical interface (set by "xboard"): no prompt, the protocol's texts.
extern bool XBoardMode;

// The levels: 0 results, prompts, moves, errors and command output; 1 search and clock chatter;
// 2 help and notes; DebugLevel the engine's own figures (search statistics, keys), which the
// console shows only once its verbosity is raised above DefaultVerbosity. The log gets them all.
constexpr int DefaultVerbosity = 9;
constexpr int DebugLevel = 9;

void OpenLogFile(const char *name);

// Verbosity set to `level` for the object's life (DebugLevel + 1 by default: the engine's own
// figures too), and with `log` false nothing written to the log either; then both as they were.
class ScopedVerbosity {
  public:
    explicit ScopedVerbosity(int level = DebugLevel + 1, bool log = true)
        : saved_level_(Verbosity), saved_log_(LogFile) {
        Verbosity = level;
        if (!log) LogFile = nullptr;
    }
    ~ScopedVerbosity() {
        Verbosity = saved_level_;
        LogFile = saved_log_;
    }
    ScopedVerbosity(const ScopedVerbosity &) = delete;
    ScopedVerbosity &operator=(const ScopedVerbosity &) = delete;

  private:
    int saved_level_;
    FILE *saved_log_;
};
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

// Escape sequences (the reverse video of the engine's move) reach standard output only when it is
// a terminal; the log never gets them.

// Until the program knows who reads standard output (an interface announces itself with its first
// line), console text is held back instead of written; the log gets it at once.
void HoldOutput();
// Writes the held text in the dialect now in force: as it is on the console, as comment lines
// without the unfinished last line (a prompt) under XBoard, not at all under UCI. Any write under
// an interface's dialect releases it first; without holding this does nothing.
void ReleaseOutput();
bool OutputHeld();
