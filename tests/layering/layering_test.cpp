// The folders of src/ are floors: a file includes only its own folder and the floors below it,
// and the modules of a folder include each other without loops. Reads every #include line of
// the sources, so that the layering stays true by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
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

// Folders whose modules still include each other in a loop. A folder leaves the list once its
// loop is broken (the test below then asks for that), and none joins it.
const std::set<std::string> FoldersWithLoops = {"db", "driver", "eval", "search"};

// A module is a header with its source file: "board/position" for both.
std::string ModuleOf(const std::string &path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

// A loop of includes among the modules of one folder, as "a -> b -> a", or an empty text.
std::string IncludeLoop(const std::vector<Include> &includes, const std::string &folder) {
    std::map<std::string, std::set<std::string>> uses;
    for (const Include &inc : includes) {
        const std::string from = ModuleOf(inc.file), to = ModuleOf(inc.target);
        if (FirstComponent(inc.file) == folder && FirstComponent(inc.target) == folder &&
            from != to)
            uses[from].insert(to);
    }
    std::map<std::string, int> state; // absent: not seen, 1: on the path, 2: done
    std::vector<std::string> path;
    std::string loop;
    std::function<bool(const std::string &)> visit = [&](const std::string &m) {
        state[m] = 1;
        path.push_back(m);
        for (const std::string &next : uses[m]) {
            if (state[next] == 1) {
                auto start = std::find(path.begin(), path.end(), next);
                for (auto it = start; it != path.end(); ++it)
                    loop += *it + " -> ";
                loop += next;
                return true;
            }
            if (state[next] == 0 && visit(next)) return true;
        }
        path.pop_back();
        state[m] = 2;
        return false;
    };
    for (const auto &entry : uses)
        if (state[entry.first] == 0 && visit(entry.first)) break;
    return loop;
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

TEST(Layering, ModulesOfAFolderIncludeEachOtherWithoutLoops) {
    const std::filesystem::path src = std::filesystem::path(VELK_SOURCE_DIR) / "src";
    const std::vector<Include> includes = ProjectIncludes(src);
    for (const Floor &f : Floors) {
        const std::string loop = IncludeLoop(includes, f.folder);
        if (FoldersWithLoops.count(f.folder))
            EXPECT_NE(loop, "") << "src/" << f.folder
                                << " has no include loop any more: take it off FoldersWithLoops";
        else
            EXPECT_EQ(loop, "") << "src/" << f.folder << ": include loop " << loop;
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

// The loop finder on made-up include lines.
TEST(Layering, IncludeLoopOnSampleIncludes) {
    const std::vector<Include> loop = {
        {"board/a.cpp", 1, "board/a.h"}, // a module's own header is no loop
        {"board/a.cpp", 2, "board/b.h"}, {"board/b.h", 1, "board/c.h"},
        {"board/c.cpp", 1, "board/a.h"}, {"db/x.cpp", 1, "board/a.h"},
    };
    EXPECT_EQ(IncludeLoop(loop, "board"), "board/a -> board/b -> board/c -> board/a");
    EXPECT_EQ(IncludeLoop(loop, "db"), "");
    const std::vector<Include> chain = {
        {"board/a.cpp", 1, "board/b.h"},
        {"board/a.cpp", 2, "board/c.h"},
        {"board/b.cpp", 1, "board/c.h"},
        {"db/c.cpp", 1, "board/a.h"}, // another folder's module of the same name
    };
    EXPECT_EQ(IncludeLoop(chain, "board"), "");
}

} // namespace
