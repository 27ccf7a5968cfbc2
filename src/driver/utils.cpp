#include "driver/utils.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

#include "driver/state_machine.h"

int Verbosity = 9;
FILE *LogFile = nullptr;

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

// Standard input is unbuffered (start-up), so every byte not yet returned here is still in the
// operating system's pipe or terminal queue where InputReady can see it.
bool InputEnded = false;

int ReadLine(char *buffer, int cnt) {
    const size_t limit = cnt > 1 ? static_cast<size_t>(cnt) - 1 : 0;
    size_t n = 0;
    bool overlong = false;
    int c;
    // Byte by byte, so that a zero byte inside a line cannot hide where the line ends.
    while ((c = getchar()) != EOF && c != '\n') {
        if (n < limit)
            buffer[n++] = static_cast<char>(c);
        else
            overlong = true;
    }
    if (c == EOF && n == 0 && !overlong) {
        if (feof(stdin)) InputEnded = true;
        return 0;
    }
    if (c == '\n' && n < limit) buffer[n++] = '\n';
    if (cnt > 0) buffer[n] = '\0';
    if (overlong) {
        Print(0, "Error (line too long): %.16s...\n", buffer);
        buffer[0] = '\0';
    }
    return 1;
}

unsigned int GetTime() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<unsigned int>(static_cast<unsigned long>(tv.tv_sec) * 100 +
                                     static_cast<unsigned long>(tv.tv_usec) / 10000);
}

char *FormatTime(unsigned int t, char *buffer, size_t len) {
    if (t <= 5999)
        snprintf(buffer, len, "  %2u.%u", t / 100, (t % 100) / 10);
    else if (t <= 59999)
        snprintf(buffer, len, "  %u:%02u", t / 6000, (t / 100) % 60);
    else if (t <= 599999)
        snprintf(buffer, len, " %u:%02u", t / 6000, (t / 100) % 60);
    else
        snprintf(buffer, len, "%u:%02u", t / 6000, (t / 100) % 60);
    return buffer;
}

char *FormatScore(int s, char *buffer, size_t len) {
    if (s > 100000)
        snprintf(buffer, len, "+M%d", (200000 - s) / 2 + 1);
    else if (s < -100000)
        snprintf(buffer, len, "-M%d", (200000 + s) / 2);
    else if (s == 100000)
        snprintf(buffer, len, "+Mate");
    else if (s == -100000)
        snprintf(buffer, len, "-Mate");
    else if (s >= 0)
        snprintf(buffer, len, "+%d.%03d", s / 1000, s % 1000);
    else
        snprintf(buffer, len, "-%d.%03d", -s / 1000, -s % 1000);
    return buffer;
}

char *FormatCount(unsigned long n, char *buffer, size_t len) {
    if (n <= 999)
        snprintf(buffer, len, "%lu", n);
    else if (n <= 9999)
        snprintf(buffer, len, "%.2fk", n * 0.001);
    else if (n <= 99999)
        snprintf(buffer, len, "%.1fk", n * 0.001);
    else if (n <= 999999)
        snprintf(buffer, len, "%dk", static_cast<int>(n * 0.001));
    else if (n <= 9999999)
        snprintf(buffer, len, "%.2fM", n * 0.000001);
    else if (n <= 99999999)
        snprintf(buffer, len, "%.1fM", n * 0.000001);
    else if (n <= 999999999)
        snprintf(buffer, len, "%dM", static_cast<int>(n * 0.000001));
    else
        snprintf(buffer, len, "%.2fG", n * 0.000000001);
    return buffer;
}

int Percentage(unsigned long dividend, unsigned long divisor) {
    if (dividend == 0) return 0;
    if (divisor == 0) return INT_MAX;
    double p = static_cast<double>(dividend) / static_cast<double>(divisor) * 100.0 + 0.5;
    return p >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(p);
}

void GetTmpFileName(char *file_name, size_t len) {
    struct stat st;
    for (unsigned n = 0;; n++) {
        snprintf(file_name, len, "save_%03u.pgn", n);
        if (stat(file_name, &st) != 0) return;
    }
}

char *nextToken(char **string, const char *delim) {
    if (!*string) return nullptr;
    char *start = *string + strspn(*string, delim);
    if (*start == '\0') return nullptr;
    char *end = start + strcspn(start, delim);
    if (*end) {
        *end = '\0';
        *string = end + 1;
    } else {
        *string = end;
    }
    return start;
}

// Zero-timeout poll on descriptor 0. A hang-up or error counts as ready, so that the next read
// sees the end of input instead of the search polling a dead pipe forever.
static int PollStdin() {
    pollfd pfd{0, POLLIN, 0};
    int n;
    do {
        n = poll(&pfd, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return 1;
    return n > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ? 1 : 0;
}

int InputReady() {
    if (!XBoardMode) {
        // A terminal is polled as usual. Scripted (non-terminal) input is polled only while the
        // engine thinks on the opponent's time or analyses: those searches never end by
        // themselves, so they must see the next line; its own move's search stays deaf to it so
        // that no scripted line is dropped.
        if (!isatty(0) && !PollingScriptedInput()) return 0;
    }
    return PollStdin();
}
