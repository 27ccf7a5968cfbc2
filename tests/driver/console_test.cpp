// Console utilities: save-file names.
#include "driver/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs a body in a fresh temporary working directory.
class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        // The process id keeps parallel runs out of each other's directory.
        dir_ = std::filesystem::temp_directory_path() / ("velk-drv-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Leaves the directory before deleting it, so that the process does not stand in one that
        // is gone.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    static void Touch(const char *name) { std::ofstream(name) << "x"; }
    std::filesystem::path old_, dir_;
};

using TmpFileName = InTempDir;

TEST_F(TmpFileName, FirstFreeName) {
    char name[64];
    GetTmpFileName(name, sizeof name);
    EXPECT_STREQ(name, "save_000.pgn");
    Touch("save_000.pgn");
    // With 000 and 002 taken, the gap at 001 must be used, not the number after the highest.
    Touch("save_002.pgn");
    GetTmpFileName(name, sizeof name);
    EXPECT_STREQ(name, "save_001.pgn");
}

} // namespace
