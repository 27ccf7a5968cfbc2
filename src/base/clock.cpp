/*
 * Turns seconds and microseconds into centiseconds: 12 s and 345678 us give 1234.
 */
#include "base/clock.h"

#include <sys/time.h>

unsigned int GetTime() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<unsigned int>(static_cast<unsigned long>(tv.tv_sec) * 100 +
                                     static_cast<unsigned long>(tv.tv_usec) / 10000);
}
