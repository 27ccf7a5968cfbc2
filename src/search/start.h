// The start-up every program built on the engine shares (the engine itself, its tools and its
// tests): the move tables, the hash keys and the endgame recognizers in the order they depend on
// each other, then the hash tables. Written once so that no program builds a different engine.
#pragma once

#include <cstdint>

#include "search/hashtable.h"

// Hash tables of `bytes`, sized as SetHashSize sizes them (without the sizes line).
void InitEngine(int64_t bytes);
// Hash tables of an exact layout: the benchmark and the tests, whose figures depend on the shape.
void InitEngine(const HashLayout &layout);
