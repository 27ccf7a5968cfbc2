#include "base/print.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

int Verbosity = DefaultVerbosity;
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

static bool Holding = false;
static std::string Held;

// The last character of the escape sequence starting at c: ESC [ parameters letter, or ESC and
// the character after it.
static const char *EscapeEnd(const char *c) {
    if (c[1] != '[') return c[1] ? c + 1 : c;
    c += 2;
    while (*c && !((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z')))
        c++;
    return *c ? c : c - 1;
}

// Writes text to f without its escape sequences; false when a write failed.
static bool PutPlain(const char *text, FILE *f) {
    for (const char *s = text; *s;) {
        const char *esc = strchr(s, '\033');
        if (!esc) return fputs(s, f) >= 0;
        const size_t n = static_cast<size_t>(esc - s);
        if (fwrite(s, 1, n, f) != n) return false;
        s = EscapeEnd(esc) + 1;
    }
    return true;
}

static bool StdoutIsTerminal() {
    static const bool terminal = isatty(fileno(stdout)) != 0;
    return terminal;
}

// Writes console text as comment lines of the current dialect: each line gets the dialect's
// prefix, escape sequences and carriage returns are dropped, blank lines are left out.
static void WriteComment(const char *text) {
    const char *prefix = Dialect == UciDialect ? "info string " : "# ";
    for (const char *c = text; *c; c++) {
        if (*c == '\033') {
            c = EscapeEnd(c);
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

static void WriteConsole(const char *text) {
    if (StdoutIsTerminal())
        fputs(text, stdout);
    else
        PutPlain(text, stdout);
    // A console line in progress (a prompt) is ended before the first protocol line.
    if (*text) AtLineStart = text[strlen(text) - 1] == '\n';
}

// The formatted text, in buffer when it fits and in big otherwise; null when nothing came out.
static const char *Format(char *buffer, size_t len, std::string &big, const char *fmt,
                          va_list args) {
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(buffer, len, fmt, args);
    const char *text = n > 0 ? buffer : nullptr;
    if (n > 0 && static_cast<size_t>(n) >= len) {
        big.resize(static_cast<size_t>(n) + 1);
        vsnprintf(big.data(), big.size(), fmt, again);
        text = big.c_str();
    }
    va_end(again);
    return text;
}

static void WriteOut(const char *fmt, va_list args) {
    char buffer[4096];
    std::string big;
    const char *text = Format(buffer, sizeof buffer, big, fmt, args);
    if (!text) return;
    if (Holding && Dialect == ConsoleDialect) {
        Held += text;
        return;
    }
    ReleaseOutput();
    if (Dialect == ConsoleDialect)
        WriteConsole(text);
    else
        WriteComment(text);
    fflush(stdout);
}

// False when the log could not be written.
static bool WriteLog(const char *fmt, va_list args) {
    char buffer[4096];
    std::string big;
    const char *text = Format(buffer, sizeof buffer, big, fmt, args);
    return !text || PutPlain(text, LogFile);
}

bool OutputAtLineStart() {
    return AtLineStart;
}

static void ReleaseAtExit() {
    ReleaseOutput();
    fflush(stdout);
}

void HoldOutput() {
    static bool registered = false;
    if (!registered) atexit(ReleaseAtExit); // a start-up failure's message still comes out
    registered = true;
    Holding = true;
}

bool OutputHeld() {
    return Holding;
}

void ReleaseOutput() {
    if (!Holding) return;
    Holding = false;
    if (Dialect == ConsoleDialect) {
        WriteConsole(Held.c_str());
    } else if (Dialect == XBoardDialect) {
        size_t end = Held.rfind('\n');
        Held.resize(end == std::string::npos ? 0 : end + 1);
        WriteComment(Held.c_str());
    }
    Held.clear();
    Held.shrink_to_fit();
}

static void WriteProtocol(const char *fmt, va_list args) {
    ReleaseOutput();
    // A comment line in progress ends before the protocol line. At the console the open line is
    // a prompt, answered like every other reply: on its line.
    if (!AtLineStart && Dialect != ConsoleDialect) putchar('\n');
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
        bool failed = !WriteLog(fmt, args);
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
