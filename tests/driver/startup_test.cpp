// The configuration file's key and value rules and the command-line options.
#include "driver/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/print.h"
#include "search/hashtable.h"

namespace {

class Config : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() / ("velk-cfg-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        strcpy(EGTBPath, "TB");
        AutoSave = false;
        saved_verbosity_ = Verbosity;
        Verbosity = 0;
        ht_ = HT_Bits;
        pt_ = PT_Bits;
        st_ = ST_Bits;
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        strcpy(EGTBPath, "TB");
        AutoSave = false;
        Verbosity = saved_verbosity_;
        HT_Bits = ht_;
        PT_Bits = pt_;
        ST_Bits = st_;
    }
    static void Write(const char *name, const std::string &text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    std::filesystem::path old_, dir_;
    int saved_verbosity_ = 9, ht_ = 0, pt_ = 0, st_ = 0;
};

TEST_F(Config, MissingFileChangesNothing) {
    ProcessRCFile();
    EXPECT_STREQ(EGTBPath, "TB");
    EXPECT_FALSE(AutoSave);
}

TEST_F(Config, KeyAndValueRules) {
    struct Case {
        const char *text;
        bool before, after; // a line that is ignored leaves the flag as it was
    };
    const Case cases[] = {
        {"autosave=true\n", false, true},      {"autosave=true", false, true},
        {"autosave=true\r\n", false, true},    {"autosave=TRUE\n", true, false},
        {"autosave=true \n", true, false},     {"autosave =true\n", true, true},
        {" autosave=true\n", false, false},    {"#autosave=true\n", false, false},
        {"autosave=\n", true, true},           {"\tautosave=true\n", false, true},
        {"autosave\ttrue\n", false, true},     {"Autosave=true\n", false, false},
        {"x=1\nautosave=true\n", false, true}, {"  #x\nautosave=true\n", false, true},
    };
    for (const Case &c : cases) {
        AutoSave = c.before;
        Write(".velkrc", c.text);
        ProcessRCFile();
        EXPECT_EQ(AutoSave, c.after) << c.text;
    }
}

TEST_F(Config, ValuesKeepBlanksAndEqualsSigns) {
    Write(".velkrc",
          "# comment line\ntbpath=/data/tb one;./TB=x  \nautosave=true\ncpu=4\nunknown=1\n");
    ProcessRCFile();
    EXPECT_STREQ(EGTBPath, "/data/tb one;./TB=x  ");
    EXPECT_TRUE(AutoSave);

    Write(".velkrc", "autosave=false\n");
    ProcessRCFile();
    EXPECT_FALSE(AutoSave);
}

TEST_F(Config, FirstFileFoundIsTheOnlyOneRead) {
    Write("Velk.ini", "tbpath=from-ini\n");
    ProcessRCFile();
    EXPECT_STREQ(EGTBPath, "from-ini");
    Write(".velkrc", "cpu=1\n");
    strcpy(EGTBPath, "TB");
    ProcessRCFile();
    EXPECT_STREQ(EGTBPath, "TB");
}

TEST_F(Config, OverlongLinesArriveInPieces) {
    std::string piece(1022, 'x');
    Write(".velkrc", piece + "tbpath=tail\n"); // the second piece reads as a line of its own
    ProcessRCFile();
    EXPECT_STREQ(EGTBPath, "tail");
}

TEST_F(Config, CommandLineHashSizeComesAfterTheFile) {
    Write(".velkrc", "ht=64m\n");
    ProcessRCFile();
    int file_bits = HT_Bits;
    char prog[] = "velk", opt[] = "-ht", size[] = "1m", other[] = "ignored";
    char *argv[] = {prog, other, opt, size};
    ProcessOptions(4, argv);
    EXPECT_LT(HT_Bits, file_bits);
    EXPECT_EQ(HT_Bits, 15); // 16 * 2^15 fits in four fifths of 1 MB

    char *last[] = {prog, opt}; // "-ht" as the last argument is ignored
    ProcessOptions(2, last);
    EXPECT_EQ(HT_Bits, 15);
}

} // namespace
