// Shared entry point of every test program: builds the engine's start-up tables once.
#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    InitEngineForTests();
    return RUN_ALL_TESTS();
}
