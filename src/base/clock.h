// The wall clock every floor reads.
#pragma once

// Wall clock in centiseconds, wrapping modulo 2^32; differences are taken unsigned.
unsigned int GetTime();
