// Hash table sizes as the built program reports them at start-up.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

// Starts the program with different table sizes and reads the result from its output. One test
// covers the option, the configuration file and their precedence; the other limits address space
// so that allocation must fail first.
TEST(HashTableStartUp, SizesLineFollowsTheOptionAndTheConfigurationFile) {
    struct {
        std::vector<std::string> args;
        std::string rc; // ".velkrc" contents, "" for none
        // The total splits into a half and two quarters: 64k gives 32 k, 16 k and 16 k.
        const char *sizes;
        bool complains;
    } cases[] = {
        {{}, "", "Hashtable sizes: 32768 k, 16384 k, 16384 k (21, 19, 21 bits)\n", false},
        {{"-ht", "64k"}, "", "Hashtable sizes: 32 k, 16 k, 16 k (11, 9, 11 bits)\n", false},
        {{"-ht", "63k"}, "", "Hashtable sizes: 32 k, 16 k, 16 k (11, 9, 11 bits)\n", true},
        {{"-ht", "64M"}, "", "Hashtable sizes: 32 k, 16 k, 16 k (11, 9, 11 bits)\n", false},
        {{}, "ht=1m\n", "Hashtable sizes: 512 k, 256 k, 256 k (15, 13, 15 bits)\n", false},
        {{"-ht", "64m"},
         "ht=1m\n",
         "Hashtable sizes: 32768 k, 16384 k, 16384 k (21, 19, 21 bits)\n",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sizes);
        e2e::Options o;
        o.args = c.args;
        if (!c.rc.empty()) o.files = {{".velkrc", c.rc}};
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.Has(c.sizes)) << r.out;
        // Equality also proves that the complaint is absent in the other rows.
        EXPECT_EQ(r.Has("I need at least 64k of hashtables.\n"), c.complains);
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define VELK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested because a compiler without __has_feature could not parse the call in the same condition.
#define VELK_SANITIZED 1
#endif
#endif

TEST(HashTableStartUp, TablesThatDoNotFitAreHalvedInsteadOfCrashing) {
#ifdef VELK_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs more address space than the limit leaves";
#else
    // 600 MB of address space cannot hold a 1.6 GB transposition table.
    std::string out;
    e2e::TempDir dir;
    // The limit is in units of 1024 bytes and passes from the shell to the program; the empty
    // input lets it exit by itself.
    int status = e2e::RunShell("cd \"" + dir.path() + "\" && ulimit -v 600000 && \"" + VELK_BINARY +
                                   "\" -ht 2000m </dev/null",
                               60, &out);
    EXPECT_EQ(status, 0) << out;
    // 1048576 k alone exceeds the 600000 k limit, so this request fails whatever else is mapped.
    EXPECT_NE(out.find("Cannot allocate hashtable of 1048576 k.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Hashtable sizes: "), std::string::npos) << out;
    EXPECT_NE(out.find("White(1): "), std::string::npos) << out;
#endif
}

} // namespace
