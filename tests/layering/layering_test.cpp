// The folders of src/ are floors: a file includes only its own folder and the floors below it.
// Reads every #include line of the sources, so that the layering stays true by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Floor {
    const char *folder;
    int level;
};

// From the ground up. Folders on one level (eval, endgame) do not include each other.
constexpr Floor Floors[] = {
    {"base", 0}, {"board", 1}, {"db", 2}, {"eval", 3}, {"endgame", 3}, {"search", 4}, {"driver", 5},
};

// Level of a folder; -1 for a folder that has no floor.
int LevelOf(const std::string &folder) {
    for (const Floor &f : Floors)
        if (folder == f.folder) return f.level;
    return -1;
}

struct Include {
    std::string file; // relative to src/, e.g. "board/position.cpp"
    int line;
    std::string target; // e.g. "search/hashtable.h"
};

// The quoted name of an #include line ("x/y.h" of #include "x/y.h"); empty for any other line.
std::string QuotedInclude(const std::string &line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"') return "";
    const size_t end = line.find('"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

std::vector<Include> ProjectIncludes(const std::filesystem::path &src) {
    std::vector<Include> all;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int n = 1; std::getline(in, text); n++) {
            const std::string target = QuotedInclude(text);
            if (!target.empty())
                all.push_back(
                    {std::filesystem::relative(entry.path(), src).generic_string(), n, target});
        }
    }
    return all;
}

std::string FirstComponent(const std::string &path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Why the include breaks the layering, or an empty text when it keeps it.
std::string Violation(const Include &inc) {
    const std::string from = FirstComponent(inc.file), to = FirstComponent(inc.target);
    if (LevelOf(from) < 0) return "folder \"" + from + "\" has no floor";
    if (to.empty()) return "includes are written with their folder";
    if (LevelOf(to) < 0) return "\"" + to + "\" is no folder of the project";
    if (to == from) return "";
    if (LevelOf(to) > LevelOf(from)) return "includes the floor above (" + to + ")";
    if (LevelOf(to) == LevelOf(from)) return "includes a folder on its own floor (" + to + ")";
    return "";
}

TEST(Layering, NoFileIncludesAFloorAboveItsOwn) {
    const std::filesystem::path src = std::filesystem::path(VELK_SOURCE_DIR) / "src";
    const std::vector<Include> includes = ProjectIncludes(src);
    ASSERT_FALSE(includes.empty()) << "no sources found under " << src;
    for (const Include &inc : includes) {
        const std::string why = Violation(inc);
        EXPECT_TRUE(why.empty()) << "src/" << inc.file << ":" << inc.line << ": #include \""
                                 << inc.target << "\": " << why;
    }
}

TEST(Layering, ReadsOnlyQuotedIncludeLines) {
    EXPECT_EQ(QuotedInclude("#include \"board/types.h\""), "board/types.h");
    EXPECT_EQ(QuotedInclude("  #  include  \"search/next.h\" // why"), "search/next.h");
    EXPECT_EQ(QuotedInclude("#include <vector>"), "");
    EXPECT_EQ(QuotedInclude("// #include \"driver/commands.h\""), "");
    EXPECT_EQ(QuotedInclude("#define INCLUDE \"x/y.h\""), "");
    EXPECT_EQ(QuotedInclude("#include \"unterminated"), "");
}

// The rule itself, on made-up include lines.
TEST(Layering, RuleOnSampleIncludes) {
    struct Case {
        const char *file;
        const char *target;
        bool keeps;
    };
    const Case cases[] = {
        {"board/position.cpp", "board/types.h", true},
        {"board/position.cpp", "base/print.h", true},
        {"driver/main.cpp", "search/search.h", true},
        {"search/search.cpp", "eval/score.h", true},
        {"eval/yaml.h", "db/tree.h", true},
        {"board/position.cpp", "endgame/x.h", false},
        {"base/print.cpp", "board/types.h", false},
        {"search/search.cpp", "driver/commands.h", false},
        {"eval/score.cpp", "endgame/recog.h", false},
        {"db/pgn.cpp", "eval/score.h", false},
        {"search/next.cpp", "types.h", false},
        {"search/next.cpp", "gui/window.h", false},
        {"gui/window.cpp", "base/print.h", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Violation({c.file, 1, c.target}).empty(), c.keeps)
            << c.file << " -> " << c.target;
}

} // namespace
