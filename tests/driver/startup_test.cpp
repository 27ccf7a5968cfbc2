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

// Runs the configuration reader and the option parser on small files in a temporary directory.
// ProcessRCFile takes no path, so the fixture makes that directory the current one, and a test
// writes .velkrc or Velk.ini there before calling it. Results are read back from globals and from
// captured output. The fixture therefore sets known values before each test and puts settings back
// afterwards, with reports silenced unless a test raises Verbosity to count them.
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
        hash_request_ = HashRequest;
    }
    // The directory is left before it is removed, so the process never stands in a deleted one.
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        strcpy(EGTBPath, "TB");
        AutoSave = false;
        Verbosity = saved_verbosity_;
        HashRequest = hash_request_;
    }
    // Binary mode keeps "\r\n" and a missing final line feed exactly as given. An existing file is
    // replaced, and the temporary stream closes at the end of the statement, so the text is on
    // disk before the reader opens it.
    static void Write(const char *name, const std::string &text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    std::filesystem::path old_, dir_;
    int saved_verbosity_ = 9;
    int64_t hash_request_ = 0;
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
        int warnings;       // lines reported as not understood
    };
    // A tab may lead a line or separate key from value, a space may do neither. "#" marks a
    // comment only in the first column, so "  #x" is reported. A value other than exact "true",
    // such as "TRUE" or "true ", switches the flag off and is reported, while an empty value
    // leaves it on.
    const Case cases[] = {
        {"autosave=true\n", false, true, 0},      {"autosave=true", false, true, 0},
        {"autosave=true\r\n", false, true, 0},    {"autosave=TRUE\n", true, false, 1},
        {"autosave=true \n", true, false, 1},     {"autosave =true\n", true, true, 1},
        {" autosave=true\n", false, false, 1},    {"#autosave=true\n", false, false, 0},
        {"autosave=\n", true, true, 1},           {"\tautosave=true\n", false, true, 0},
        {"autosave\ttrue\n", false, true, 0},     {"Autosave=true\n", false, false, 1},
        {"x=1\nautosave=true\n", false, true, 1}, {"  #x\nautosave=true\n", false, true, 1},
        {"autosave true\n", false, false, 1},     {"\n  \n\t\r\nautosave=true\n", false, true, 0},
    };
    Verbosity = 1; // the reports are printed at level 0
    for (const Case &c : cases) {
        AutoSave = c.before;
        Write(".velkrc", c.text);
        testing::internal::CaptureStdout();
        ProcessRCFile();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(AutoSave, c.after) << c.text;
        int warnings = 0;
        // Stepping one past each hit makes the next search find the following report, so this
        // counts all of them.
        for (size_t at = 0; (at = out.find("not understood", at)) != std::string::npos; at++)
            warnings++;
        EXPECT_EQ(warnings, c.warnings) << c.text << out;
    }
}

TEST_F(Config, WarningNamesTheFileTheLineAndTheText) {
    Write("Velk.ini", "cpu=2\n" + std::string(1030, 'x') + "\ntbpath /tb\n");
    Verbosity = 1;
    testing::internal::CaptureStdout();
    ProcessRCFile();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Velk.ini line 2 not understood (lines are key=value): xxx"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("line 2", out.find("line 2") + 1), std::string::npos) << out;
    EXPECT_NE(out.find("Velk.ini line 3 not understood (lines are key=value): tbpath /tb\n"),
              std::string::npos)
        << out;
    EXPECT_STREQ(EGTBPath, "TB");
}

TEST_F(Config, ValuesKeepBlanksAndEqualsSigns) {
    // Only the first "=" separates, so the path keeps its blank, its own "=" and its trailing
    // blanks. The unknown key does not stop the lines before it from taking effect.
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
    // Now both files exist and .velkrc wins. It does not mention tbpath, so the path staying at
    // "TB" shows that Velk.ini was not read to fill the gap.
    Write(".velkrc", "cpu=1\n");
    strcpy(EGTBPath, "TB");
    ProcessRCFile();
    EXPECT_STREQ(EGTBPath, "TB");
}

TEST_F(Config, OverlongLinesArriveInPieces) {
    // Exactly one full piece of filler, so the text after it starts the next piece and is parsed
    // as a key and value.
    std::string piece(1022, 'x');
    Write(".velkrc", piece + "tbpath=tail\n"); // the second piece reads as a line of its own
    ProcessRCFile();
    EXPECT_STREQ(EGTBPath, "tail");
}

TEST_F(Config, CommandLineHashSizeComesAfterTheFile) {
    Write(".velkrc", "ht=64m\n");
    ProcessRCFile();
    EXPECT_EQ(HashRequest, 64 << 20);
    // The unknown argument before "-ht" checks that options are found at any position. The file
    // asked for 64 << 20 bytes and the later option lowers that to 1 << 20.
    char prog[] = "velk", opt[] = "-ht", size[] = "1m", other[] = "ignored";
    char *argv[] = {prog, other, opt, size};
    ProcessOptions(4, argv);
    EXPECT_EQ(HashRequest, 1 << 20);

    char *last[] = {prog, opt}; // "-ht" as the last argument is ignored
    ProcessOptions(2, last);
    EXPECT_EQ(HashRequest, 1 << 20);
}

} // namespace
