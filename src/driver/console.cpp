#include "driver/console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/print.h"
#include "driver/state_machine.h"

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

void GetTmpFileName(char *file_name, size_t len) {
    struct stat st;
    for (unsigned n = 0;; n++) {
        snprintf(file_name, len, "save_%03u.pgn", n);
        if (stat(file_name, &st) != 0) return;
    }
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
    if (!XBoardMode && Dialect != UciDialect) {
        // A terminal is polled as usual. Scripted (non-terminal) input is polled only while the
        // engine thinks on the opponent's time or analyses: those searches never end by
        // themselves, so they must see the next line; its own move's search stays deaf to it so
        // that no scripted line is dropped.
        if (!isatty(0) && !PollingScriptedInput()) return 0;
    }
    return PollStdin();
}

bool InputAtEnd() {
    if (InputEnded) return true;
    struct stat st;
    if (fstat(0, &st) != 0) return false;
    if (S_ISREG(st.st_mode)) {
        // Standard input is unbuffered, so the file offset is where reading has got to.
        const off_t at = lseek(0, 0, SEEK_CUR);
        return at >= 0 && at >= st.st_size;
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) return false;
    pollfd pfd{0, POLLIN, 0};
    int n;
    do {
        n = poll(&pfd, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 || !(pfd.revents & (POLLHUP | POLLERR))) return false; // the writer is still there
    int waiting = 0;
    return ioctl(0, FIONREAD, &waiting) == 0 && waiting == 0;
}
