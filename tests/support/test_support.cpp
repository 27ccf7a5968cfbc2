#include "test_support.h"

void InitEngineForTests() {
    // Start-up tables are added here as their modules are built.
}

std::string SharedData(const std::string &name) {
    return std::string(VELK_SHARED_DIR) + "/data/" + name;
}
