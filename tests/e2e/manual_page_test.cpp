// The manual page docs/velk.6 describes every option and start-up key that "velk --help" lists.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// The page's text as a reader sees it: font changes gone, "\-" a plain minus.
std::string PageText() {
    std::ifstream in(std::string(VELK_SOURCE_DIR) + "/docs/velk.6");
    std::stringstream raw;
    raw << in.rdbuf();
    std::string text = std::regex_replace(raw.str(), std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// "-ht", "--bench", "-h" ... at the start of the help's option lines, and "ht=", "tbpath=" ... of
// its start-up key lines.
std::vector<std::string> HelpWords(const std::string &help) {
    std::vector<std::string> words;
    std::istringstream lines(help);
    const std::regex option(R"(^  (-[-\w]+)(, (-[-\w]+))?)"), key(R"(^  (\w+=))");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, m, option)) {
            words.push_back(m[1]);
            if (m[3].matched) words.push_back(m[3]);
        } else if (std::regex_search(line, m, key)) {
            words.push_back(m[1]);
        }
    }
    return words;
}

TEST(ManualPage, DescribesEveryOptionAndKeyOfTheHelp) {
    const std::string page = PageText();
    ASSERT_NE(page.find(".TH VELK 6"), std::string::npos) << "docs/velk.6 missing or not a page";
    e2e::Result help = e2e::RunVelk("", {"--help"});
    const std::vector<std::string> words = HelpWords(help.out);
    EXPECT_GE(words.size(), 12u) << help.out; // the reader above still reads the help
    for (const std::string &word : words) {
        // The whole word: "-h" is not found in "-ht"; a key's value may follow its "=".
        const std::string escaped = std::regex_replace(word, std::regex(R"([-=])"), "\\$&");
        const std::regex item("(^|[^-\\w])" + escaped + (word.back() == '=' ? "" : "(?![-\\w])"));
        EXPECT_TRUE(std::regex_search(page, item)) << word << " is not described in docs/velk.6";
    }
}

} // namespace
