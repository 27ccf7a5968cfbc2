#include "driver/engine_options.h"

#include <cstdlib>

#include "search/search_io.h"

namespace {

// The whole text as a number in [low, high] (blanks after it allowed); false otherwise.
bool ParseInRange(const char *text, long low, long high, long *n) {
    char *end = nullptr;
    *n = text ? strtol(text, &end, 10) : 0;
    while (end && (*end == ' ' || *end == '\t'))
        end++;
    return text && end != text && !*end && *n >= low && *n <= high;
}

} // namespace

bool SetMultiPV(const char *text) {
    long n = 0;
    if (!ParseInRange(text, 1, MaxMultiPV, &n)) return false;
    MultiPV = static_cast<int>(n);
    return true;
}
