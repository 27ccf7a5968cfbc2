// Tablebases through the program: the tbpath key, the start-up line and the hits line of a search.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e_support.h"

namespace {

const std::string TableDir = "/usr/share/gaviotatb/gtb4";

bool TablesInstalled() {
#if VELK_HAVE_GAVIOTA
    return std::ifstream(TableDir + "/krk.gtb.cp4").good();
#else
    return false;
#endif
}

e2e::Options KrkSearch(const std::string &rc) {
    e2e::Options o;
    o.files = {{".velkrc", rc}};
    o.input = "verbose 10\nlevel fixed/1\nepd 8/8/8/3k4/8/8/8/R3K3 w - -\ngo\n";
    o.steps = {{"quit\n", "White(1): ", 0, 0}};
    return o;
}

TEST(Tablebases, FoundAtStartAndProbedByTheSearch) {
    if (!TablesInstalled()) GTEST_SKIP() << "Gaviota 3-men tables or libgaviotatb not installed";
    e2e::Result r = e2e::RunVelk(KrkSearch("tbpath=" + TableDir + "\n"));
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_EQ(r.Count("Found 3-men endgame table bases.\n"), 1) << r.out;
    EXPECT_TRUE(r.Has("EGTB Hits/Probes = ")) << r.out;
    // The tables see the mate at once.
    EXPECT_TRUE(r.Has("+M")) << r.out;
}

TEST(Tablebases, WrongPathIsSilent) {
    e2e::Result r = e2e::RunVelk(KrkSearch("tbpath=no-such-directory\n"));
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_FALSE(r.Has("endgame table bases")) << r.out;
    EXPECT_FALSE(r.Has("EGTB")) << r.out;
}

} // namespace
