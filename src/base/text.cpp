/*
 * Turns numbers into short display text and cuts strings into tokens. Each formatter picks a
 * layout by the size of the value and lets snprintf cut the result at the buffer's capacity. No
 * state is kept here: the tokenizer's place lives in the caller's pointer.
 */
#include "base/text.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/scores.h"

char *FormatTime(unsigned int t, char *buffer, size_t len) {
    // Tenths are cut, not rounded: 5999 gives 59.9. The padding keeps the width at six characters
    // up to 999:59.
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
    // Mates count full moves, not plies: Infinity - 5 gives 5 / 2 + 1 = +M3, and 4 - Infinity
    // gives -M2.
    if (s > MateBound)
        snprintf(buffer, len, "+M%d", (Infinity - s) / 2 + 1);
    else if (s < -MateBound)
        snprintf(buffer, len, "-M%d", (Infinity + s) / 2);
    else if (s == MateBound)
        snprintf(buffer, len, "+Mate");
    else if (s == -MateBound)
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
    // Tested before the divisor, so 0 of 0 gives 0 and not INT_MAX.
    if (dividend == 0) return 0;
    if (divisor == 0) return INT_MAX;
    // Adding 0.5 makes the cast round to nearest: 2 of 3 gives 67.17, cut to 67.
    double p = static_cast<double>(dividend) / static_cast<double>(divisor) * 100.0 + 0.5;
    return p >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(p);
}

char *NextToken(char **string, const char *delim) {
    if (!*string) return nullptr;
    char *start = *string + strspn(*string, delim);
    if (*start == '\0') return nullptr;
    char *end = start + strcspn(start, delim);
    // The last token leaves *string on the terminator, so the next call returns nullptr.
    if (*end) {
        *end = '\0';
        *string = end + 1;
    } else {
        *string = end;
    }
    return start;
}
