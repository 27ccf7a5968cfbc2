// Shared entry point of every test program: checks the test data is there, then builds the
// engine's start-up tables once.
#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Without its data a data-driven test would run on an empty list: stop before any runs.
    if (!CheckTestData()) return 1;
    InitEngineForTests();
    return RUN_ALL_TESTS();
}
