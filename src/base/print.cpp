#include "base/print.h"

#include <cstdarg>

int Verbosity = 9;
FILE *LogFile = nullptr;
bool XBoardMode = false;

void OpenLogFile(const char *name) {
    if (LogFile) fclose(LogFile);
    LogFile = fopen(name, "w");
}

void Print(int vb, const char *fmt, ...) {
    va_list args;
    if (vb < Verbosity) {
        va_start(args, fmt);
        vprintf(fmt, args);
        va_end(args);
        fflush(stdout);
    }
    if (LogFile) {
        va_start(args, fmt);
        vfprintf(LogFile, fmt, args);
        va_end(args);
        fflush(LogFile);
    }
}

void PrintNoLog(int vb, const char *fmt, ...) {
    if (vb >= Verbosity) return;
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    fflush(stdout);
}
