#include "base/print.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

int Verbosity = 9;
FILE *LogFile = nullptr;
bool XBoardMode = false;

// The log's problems go to standard error, once: standard output may be an interface's channel,
// and a log that cannot be written must not take the program down with it.
static char LogName[256];

static void LogFailed(int error) {
    fprintf(stderr, "Can't write %s: %s; the log stops here.\n", LogName, strerror(error));
    FILE *f = LogFile;
    LogFile = nullptr;
    fclose(f);
}

// Checks a write to the log; stops logging with one message when it failed.
static void CheckLog(bool failed) {
    if (LogFile && (failed || ferror(LogFile))) LogFailed(errno ? errno : EIO);
}

// What is still buffered at the exit (hidden levels) is flushed here, where a failure can be told.
static void FlushLogAtExit() {
    if (!LogFile) return;
    errno = 0;
    CheckLog(fflush(LogFile) != 0);
}

void OpenLogFile(const char *name) {
    static bool at_exit = false;
    if (!at_exit) atexit(FlushLogAtExit);
    at_exit = true;
    if (LogFile) fclose(LogFile);
    snprintf(LogName, sizeof LogName, "%s", name);
    LogFile = fopen(name, "w");
    if (!LogFile) fprintf(stderr, "Can't open %s: %s; no log is kept.\n", name, strerror(errno));
}

int Dialect = ConsoleDialect;

// Comment output under an interface: true while the last text written ended a line.
static bool AtLineStart = true;

// Writes console text as comment lines of the current dialect: each line gets the dialect's
// prefix, escape sequences and carriage returns are dropped, blank lines are left out.
static void WriteComment(const char *text) {
    const char *prefix = Dialect == UciDialect ? "info string " : "# ";
    for (const char *c = text; *c; c++) {
        if (*c == '\033') {
            if (c[1] == '[') {
                c += 2;
                while (*c && !((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z')))
                    c++;
                if (!*c) break;
            }
            continue;
        }
        if (*c == '\r') continue;
        if (*c == '\n') {
            if (!AtLineStart) putchar('\n');
            AtLineStart = true;
            continue;
        }
        if (AtLineStart) fputs(prefix, stdout);
        AtLineStart = false;
        putchar(*c);
    }
}

static void WriteOut(const char *fmt, va_list args) {
    char text[4096];
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(text, sizeof text, fmt, args);
    if (n > 0 && Dialect == ConsoleDialect && n >= static_cast<int>(sizeof text))
        vprintf(fmt, again); // too long for the buffer: written as it comes
    va_end(again);
    if (n <= 0) return;
    if (Dialect == ConsoleDialect) {
        if (n < static_cast<int>(sizeof text)) fputs(text, stdout);
        // A console line in progress (a prompt) is ended before the first protocol line.
        AtLineStart = text[(n < static_cast<int>(sizeof text) ? n : sizeof text - 1) - 1] == '\n';
    } else {
        WriteComment(text);
    }
    fflush(stdout);
}

bool OutputAtLineStart() {
    return AtLineStart;
}

static void WriteProtocol(const char *fmt, va_list args) {
    if (!AtLineStart) putchar('\n'); // a comment line in progress ends before the protocol line
    AtLineStart = true;
    vprintf(fmt, args);
    fflush(stdout);
}

void ProtocolNoLog(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteProtocol(fmt, args);
    va_end(args);
}

void Protocol(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteProtocol(fmt, args);
    va_end(args);
    if (LogFile) {
        va_start(args, fmt);
        errno = 0;
        bool failed = vfprintf(LogFile, fmt, args) < 0;
        va_end(args);
        CheckLog(failed || fflush(LogFile) != 0);
    }
}

void Print(int vb, const char *fmt, ...) {
    va_list args;
    if (vb < Verbosity) {
        va_start(args, fmt);
        WriteOut(fmt, args);
        va_end(args);
    }
    if (LogFile) {
        va_start(args, fmt);
        errno = 0;
        bool failed = vfprintf(LogFile, fmt, args) < 0;
        va_end(args);
        // Hidden levels stay buffered until the next shown message (a prompt, a result, an
        // error) or the exit: a book build logs a line per position.
        if (!failed && vb < Verbosity) failed = fflush(LogFile) != 0;
        CheckLog(failed);
    }
}

void PrintNoLog(int vb, const char *fmt, ...) {
    if (vb >= Verbosity) return;
    va_list args;
    va_start(args, fmt);
    WriteOut(fmt, args);
    va_end(args);
}
