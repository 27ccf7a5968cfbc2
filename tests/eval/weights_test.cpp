// The weight table: the compiled defaults are what the table writes, weight files round-trip,
// and a bad weight file changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "eval/weights.h"

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Flattens the table in entry order, then value order. TearDown walks the table the same way with
// one running index, so the two loops must stay in step.
std::vector<int> Snapshot() {
    std::vector<int> all;
    for (int i = 0; i < WeightTableSize; i++)
        for (int j = 0; j < WeightTable[i].count; j++)
            all.push_back(WeightTable[i].values[j]);
    return all;
}

// The tests change the program's global weights in place, so each one starts with a snapshot and
// ends by writing it back.
class Weights : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = Snapshot(); }
    void TearDown() override {
        size_t k = 0;
        for (int i = 0; i < WeightTableSize; i++)
            for (int j = 0; j < WeightTable[i].count; j++)
                WeightTable[i].values[j] = saved_[k++];
        std::remove(file_.c_str());
    }
    std::string Write(const std::string &text) {
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before a caller loads it.
        std::ofstream(file_, std::ios::binary) << text;
        return file_;
    }
    const std::string file_ = "weights_test.txt";
    std::vector<int> saved_;
};

TEST_F(Weights, CompiledDefaultsAreGeneratedFromTheTable) {
    const std::string out = "weights_default_test.cpp";
    ASSERT_TRUE(WriteWeightsSource(out.c_str()));
    const std::string generated = ReadAll(out);
    std::remove(out.c_str());
    // Both files are read in binary mode and compared whole, so a difference in spacing or line
    // ends fails as well as a changed number.
    EXPECT_EQ(generated, ReadAll(std::string(VELK_SOURCE_DIR) + "/src/eval/weights_default.cpp"))
        << "regenerate src/eval/weights_default.cpp with velk_tune --write-source";
}

TEST_F(Weights, NamesAreUniqueAndCoverTheTerms) {
    std::set<std::string> names;
    for (int i = 0; i < WeightTableSize; i++) {
        EXPECT_TRUE(names.insert(WeightTable[i].name).second) << WeightTable[i].name;
        // FindWeight must return the address of the entry in WeightTable itself; an equal copy
        // would not pass.
        EXPECT_EQ(FindWeight(WeightTable[i].name), &WeightTable[i]);
        // A single number has count 1 and the flag clear; a list, even one with no values, has it
        // set.
        EXPECT_EQ(WeightTable[i].table, WeightTable[i].count > 1 || WeightTable[i].count == 0)
            << WeightTable[i].name;
    }
    EXPECT_EQ(FindWeight("Value")->values, Value);
    EXPECT_EQ(FindWeight("RookMobility")->values, &RookMobility);
    EXPECT_EQ(FindWeight("KnightPos")->count, 64);
    EXPECT_EQ(FindWeight("NoSuchWeight"), nullptr);
}

TEST_F(Weights, FilesRoundTrip) {
    ASSERT_TRUE(SaveWeights(file_.c_str()));
    // One single weight and one list entry are changed after saving, so the load has something to
    // put back.
    RookMobility += 3;
    KnightPos[27] = -1;
    EXPECT_EQ(LoadWeights(file_.c_str()), WeightTableSize);
    EXPECT_EQ(Snapshot(), saved_);

    // A partial file with comments and blank lines sets only what it names.
    Write("# tuned\n\nRookMobility 12\nPassedPawn 0 1 2 3 4 5 6 7\n");
    // The result counts the weights set: two here, with the comment and the blank line left out.
    EXPECT_EQ(LoadWeights(file_.c_str()), 2);
    EXPECT_EQ(RookMobility, 12);
    EXPECT_EQ(PassedPawn[6], 6);
}

TEST_F(Weights, BadFilesChangeNothing) {
    // Each text opens with a valid line, so a loader that stored values while still reading would
    // leave 12 in RookMobility and differ from the snapshot.
    const char *const bad[] = {
        "RookMobility 12\nNoSuchWeight 1\n",            // unknown name
        "RookMobility 12\nPassedPawn 0 1 2\n",          // too few values
        "RookMobility 12 13\n",                         // too many
        "RookMobility 12\nBishopMobility 2x\n",         // not a number
        "RookMobility 12\nBishopMobility 9999999999\n", // out of range
    };
    for (const char *text : bad) {
        EXPECT_EQ(LoadWeights(Write(text).c_str()), -1) << text;
        EXPECT_EQ(Snapshot(), saved_) << text;
    }
    EXPECT_EQ(LoadWeights("no/such/dir/weights.txt"), -1);
    EXPECT_FALSE(SaveWeights("no/such/dir/weights.txt"));
}

} // namespace

// Renaming a finished temporary file over a device would replace the device itself.
TEST_F(Weights, DevicesAreWrittenInPlace) {
    EXPECT_TRUE(SaveWeights("/dev/null"));
    EXPECT_TRUE(WriteWeightsSource("/dev/null"));
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // On Linux this device can be opened but refuses the data for lack of space, so the failure
    // has to be noticed when writing or closing. No temporary file may be left beside it.
    EXPECT_FALSE(SaveWeights("/dev/full"));
    EXPECT_NE(access("/dev/full.tmp", F_OK), 0);
}
