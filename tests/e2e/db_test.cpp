// Dialogues with the built program around its databases: the shipped book and ECO database,
// building and listing a book, flattening, preferences, book learning, saving and loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "e2e_support.h"

namespace {

struct Game {
    int value; // +1 White won, -1 Black won, 0 draw
    int white_elo, black_elo;
    std::vector<std::string> moves;
};

// The collection used by the book dialogues; no position is reached by two move orders.
const std::vector<Game> Collection = {
    {+1, 2400, 2200, {"e4", "e5", "Nf3"}},
    {-1, 0, 0, {"e4", "c5"}},
    {+1, 2000, 0, {"d4", "d5"}},
    {+1, 1800, 1600, {"e4", "e5", "Nc3"}},
};

std::string Pgn(const std::vector<Game> &games) {
    std::string text;
    for (const Game &g : games) {
        const char *result = g.value > 0 ? "1-0" : g.value < 0 ? "0-1" : "1/2-1/2";
        text += std::string("[Event \"e2e\"]\n[Result \"") + result + "\"]\n";
        if (g.white_elo) text += "[WhiteElo \"" + std::to_string(g.white_elo) + "\"]\n";
        if (g.black_elo) text += "[BlackElo \"" + std::to_string(g.black_elo) + "\"]\n";
        text += "\n";
        for (size_t i = 0; i < g.moves.size(); i++)
            text += (i % 2 ? "" : std::to_string(i / 2 + 1) + ". ") + g.moves[i] + " ";
        text += std::string(result) + "\n\n";
    }
    // An unfinished game adds nothing.
    return text + "[Event \"open\"]\n[Result \"*\"]\n\n1. c4 *\n\n";
}

struct Stats {
    unsigned win = 0, loss = 0, draw = 0, sum_elo = 0, n_elo = 0;
    unsigned count() const { return win + loss + draw; }
};

// The book listing after `line`, computed from the games and the documented formulas; moves
// in `order` (the generation order of the engine's legal moves, which ties keep).
std::string ExpectedListing(const std::vector<Game> &games, const std::vector<std::string> &line,
                            const std::map<std::string, char> &marks) {
    std::vector<std::string> order;
    std::map<std::string, Stats> next;
    for (const Game &g : games) {
        if (g.moves.size() <= line.size()) continue;
        if (!std::equal(line.begin(), line.end(), g.moves.begin())) continue;
        const std::string &m = g.moves[line.size()];
        bool white = line.size() % 2 == 0;
        int outcome = white ? g.value : -g.value;
        int elo = white ? g.white_elo : g.black_elo;
        if (!next.count(m)) order.push_back(m);
        Stats &s = next[m];
        (outcome > 0 ? s.win : outcome < 0 ? s.loss : s.draw)++;
        if (elo) {
            s.sum_elo += elo;
            s.n_elo++;
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](const std::string &a, const std::string &b) {
        return next[a].count() > next[b].count();
    });
    unsigned total = 0;
    for (auto &kv : next)
        total += kv.second.count();
    std::map<std::string, double> weight;
    double sum = 0;
    for (const std::string &m : order) {
        const Stats &s = next[m];
        char mark = marks.count(m) ? marks.at(m) : ' ';
        double w = 0;
        if (s.count() > total / 16 && s.win > 0 && mark != '?')
            w = (2.0 * s.win + s.draw) * (s.n_elo ? s.sum_elo / s.n_elo : 2000) *
                (mark == '!' ? 2 : 1);
        weight[m] = w;
        sum += w;
    }
    std::string out = "\tmove    count  win loss draw av. elo prop\n";
    for (const std::string &m : order) {
        const Stats &s = next[m];
        char row[128];
        char mark = marks.count(m) ? marks.at(m) : ' ';
        snprintf(row, sizeof row, "\t%5s%c %6d %3d%% %3d%% %3d%% %5d %3.f\n", m.c_str(), mark,
                 s.count(), s.win * 100 / s.count(), s.loss * 100 / s.count(),
                 s.draw * 100 / s.count(), s.n_elo ? s.sum_elo / s.n_elo : 0,
                 sum ? weight[m] / sum * 100 : 0.0);
        out += row;
    }
    return out + "\n";
}

// Builds Book.db from the collection in dir and returns the file.
std::string BuildSmallBook(const e2e::TempDir &dir) {
    dir.Write("small.pgn", Pgn(Collection));
    e2e::RunVelkIn(dir, "bookup small.pgn\nquit\n");
    return dir.Read("Book.db");
}

TEST(DbDialogue, FreshBuildPlaysABookMoveAndNamesTheOpening) {
    e2e::Result r = e2e::RunVelk("e\neasy\ne4\ne\nbook\nquit\n");
    EXPECT_EQ(r.exit_code, 0);
    // Before the first move nothing is classified, and that is said.
    EXPECT_EQ(r.Count("No ECO code applies to this game\n"), 1) << r.out;
    EXPECT_FALSE(r.Has("Can't open database")) << r.out;
    EXPECT_TRUE(r.Has("Book move found: 1... ")) << r.out;
    size_t eco = r.out.find("Eco code is ");
    ASSERT_NE(eco, std::string::npos) << r.out;
    std::string code = r.out.substr(eco + 12, 4);
    EXPECT_TRUE(code[0] >= 'A' && code[0] <= 'E' && isdigit(code[1]) && isdigit(code[2]) &&
                code[3] == ' ')
        << code;
}

TEST(DbDialogue, BookBuiltFromAPgnFileListsTheFormulasWeights) {
    e2e::Options o;
    o.files = {{"small.pgn", Pgn(Collection)}};
    o.input = "force\nbookup small.pgn\nbook\ne4\nbk\nquit\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.Has("   Parsing PGN file small.pgn. '.'= 100 Games\n(4)\n")) << r.out;
    ASSERT_TRUE(r.HasFile("Book.db"));
    std::string first = ExpectedListing(Collection, {}, {});
    std::string second = ExpectedListing(Collection, {"e4"}, {});
    size_t at = r.out.find(first);
    ASSERT_NE(at, std::string::npos) << r.out << "\nwanted\n" << first;
    EXPECT_NE(r.out.find(second, at + first.size()), std::string::npos) << r.out << "\nwanted\n"
                                                                        << second;
}

TEST(DbDialogue, FlattenKeepsPositionsOfTwoOrMoreGames) {
    e2e::TempDir dir;
    dir.Write("small.pgn", Pgn(Collection));
    e2e::Result r = e2e::RunVelkIn(dir, "bookup small.pgn\nflatten 1\nquit\n");
    // Positions: e4, e4 e5, e4 e5 Nf3, e4 e5 Nc3, e4 c5, d4, d4 d5; in two games: e4, e4 e5.
    EXPECT_TRUE(r.Has("Read 7 entries, wrote 2 entries\n")) << r.out;
    ASSERT_FALSE(dir.Read("Book2.db").empty());

    // Used as the book, the reduced file lists only the frequent moves.
    dir.Write("Book.db", dir.Read("Book2.db"));
    r = e2e::RunVelkIn(dir, "force\nbook\ne4\nbook\nquit\n");
    EXPECT_TRUE(r.Has("\tmove    count  win loss draw av. elo prop\n\t   e4       3  66%  33%   0% "
                      " 2100 100\n\n"))
        << r.out;
    EXPECT_TRUE(r.Has("\tmove    count  win loss draw av. elo prop\n\t   e5       2   0% 100%   0% "
                      " 1900   0\n\n"))
        << r.out;
}

TEST(DbDialogue, PreferencesChangeTheMarksAndTheChoice) {
    e2e::TempDir dir;
    dir.Write("small.pgn", Pgn(Collection));
    dir.Write("prefs.txt", "# avoid the king's pawn\ne4?\n");
    e2e::Result r =
        e2e::RunVelkIn(dir, "force\nbookup small.pgn\nbook\nprefs prefs.txt\nbook\nquit\n");
    std::string plain = ExpectedListing(Collection, {}, {});
    std::string avoided = ExpectedListing(Collection, {}, {{"e4", '?'}});
    size_t at = r.out.find(plain);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(avoided, at + plain.size()), std::string::npos) << r.out;
    EXPECT_FALSE(dir.Read("Learn.db").empty());

    // The engine, playing White from the book, never chooses the avoided move.
    for (int run = 0; run < 3; run++) {
        r = e2e::RunVelkIn(dir, "easy\ngo\nquit\n");
        EXPECT_TRUE(r.Has("Book move found: 1. d4")) << r.out;
    }

    // Preferred: double weight and the "!" mark.
    dir.Write("prefs.txt", "e4!\n");
    r = e2e::RunVelkIn(dir, "force\nprefs prefs.txt\nbook\nquit\n");
    EXPECT_TRUE(r.Has(ExpectedListing(Collection, {}, {{"e4", '!'}}))) << r.out;
}

TEST(DbDialogue, AutosavedGameIsLearntAtTheNextStartAndTheBookKeepsItsPositions) {
    e2e::TempDir dir;
    dir.Write("small.pgn", Pgn(Collection));
    dir.Write(".velkrc", "autosave=true\n");
    e2e::Result r = e2e::RunVelkIn(dir, "force\nbookup small.pgn\nf3\ne5\ng4\nQh4\nquit\n");
    EXPECT_TRUE(r.Has("0-1 {Black mates}")) << r.out;
    std::string saved = dir.Read("save_000.pgn");
    EXPECT_NE(saved.find("[Result \"0-1\"]"), std::string::npos) << saved;

    dir.Write(".velkrc", "autosave=false\n");
    r = e2e::RunVelkIn(dir, "force\nbook\nf3\nbook\nquit\n");
    EXPECT_TRUE(r.Has("Book learning with save file save_000.pgn\n")) << r.out;
    EXPECT_FALSE(r.HasFile("save_000.pgn"));
    std::vector<Game> learnt = Collection;
    learnt.push_back({-1, 0, 0, {"f3", "e5", "g4", "Qh4#"}});
    EXPECT_TRUE(r.Has(ExpectedListing(learnt, {}, {}))) << r.out;
    EXPECT_TRUE(r.Has(ExpectedListing(learnt, {"f3"}, {}))) << r.out;
}

TEST(DbDialogue, SavedGameLoadsBackToTheSamePosition) {
    e2e::TempDir dir;
    e2e::Result r = e2e::RunVelkIn(
        dir, "verbose 10\nforce\nd4\nNf6\nc4\ne6\nNc3\nBb4\ne\nsave one.pgn\nd\n"
             "new\nload one.pgn\ne\nd\nsave two.pgn\nload missing.pgn\nd\nsave\nload\nquit\n");
    std::string one = dir.Read("one.pgn"), two = dir.Read("two.pgn");
    ASSERT_FALSE(one.empty());
    EXPECT_NE(one.find("[ECO \"E"), std::string::npos) << one;
    EXPECT_NE(one.find("\n1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 \n*\n\n"), std::string::npos) << one;
    // The same game, apart from the clock time of the save.
    auto without_time = [](std::string s) {
        size_t t = s.find("[Time ");
        return t == std::string::npos ? s : s.erase(t, s.find('\n', t) - t);
    };
    EXPECT_EQ(without_time(one), without_time(two));
    // Both displays of the loaded game show the same key as before saving.
    size_t k1 = r.out.find("Hashkey: ");
    size_t k2 = r.out.find("Hashkey: ", k1 + 1);
    size_t k3 = r.out.find("Hashkey: ", k2 + 1);
    ASSERT_NE(k3, std::string::npos);
    EXPECT_EQ(r.out.substr(k1, 25), r.out.substr(k2, 25));
    // A missing file is reported and leaves the game in play.
    EXPECT_TRUE(r.Has("Can't open missing.pgn: No such file or directory\n")) << r.out;
    EXPECT_EQ(r.out.substr(k1, 25), r.out.substr(k3, 25));
    EXPECT_EQ(r.Count("Eco code is E"), 2) << r.out;
    EXPECT_TRUE(r.Has("Usage: save <filename>\n"));
    EXPECT_TRUE(r.Has("Usage: load <filename>\n"));
}

// An unfinished game cannot be learnt: its save file is kept under another name, and says so,
// instead of being deleted at the next start.
TEST(DbDialogue, AutosavedUnfinishedGameIsKeptAtTheNextStart) {
    e2e::TempDir dir;
    dir.Write(".velkrc", "autosave=true\n");
    e2e::RunVelkIn(dir, "force\ne4\ne5\nNf3\nquit\n");
    std::string saved = dir.Read("save_000.pgn");
    ASSERT_NE(saved.find("[Result \"*\"]"), std::string::npos) << saved;

    dir.Write(".velkrc", "autosave=false\n");
    e2e::Result r = e2e::RunVelkIn(dir, "quit\n");
    EXPECT_TRUE(r.Has("Save file save_000.pgn holds games that cannot be learnt: kept as "
                      "unlearned_000.pgn\n"))
        << r.out;
    EXPECT_FALSE(r.HasFile("save_000.pgn"));
    EXPECT_EQ(dir.Read("unlearned_000.pgn"), saved);
    EXPECT_FALSE(r.HasFile("Book.db")); // nothing was added to the book
}

// A source without games, or none at all, leaves the book and the ECO database as they were.
TEST(DbDialogue, SourcesWithoutGamesLeaveTheDatabasesAlone) {
    e2e::TempDir dir;
    dir.Write("small.pgn", Pgn(Collection));
    dir.Write("eco.txt", "[B00 King's Pawn]\n1. e4\n[A40 Queen's Pawn]\n1. d4\n");
    e2e::RunVelkIn(dir, "eco eco.txt\nbookup small.pgn\nquit\n");
    const std::string book = dir.Read("Book.db"), eco = dir.Read("Eco.db");
    ASSERT_GT(book.size(), 4u);
    ASSERT_GT(eco.size(), 4u);

    dir.Write("empty.pgn", "");
    dir.Write("text.pgn", "nothing\nbut words\n");
    e2e::Result r = e2e::RunVelkIn(
        dir, "bookup /\nbookup empty.pgn\nbookup text.pgn\neco /\neco empty.pgn\nforce\nbook\n"
             "quit\n");
    EXPECT_EQ(r.Count("Can't open /: Is a directory\n"), 2) << r.out;
    for (const char *name : {"empty.pgn", "text.pgn"})
        EXPECT_EQ(r.Count(std::string("No games found in ") + name + "\n"), name[0] == 't' ? 1 : 2)
            << r.out;
    EXPECT_FALSE(r.Has("ECO database created")) << r.out;
    EXPECT_EQ(dir.Read("Book.db"), book);
    EXPECT_EQ(dir.Read("Eco.db"), eco);
    EXPECT_TRUE(r.Has(ExpectedListing(Collection, {}, {}))) << r.out; // still in use
}

// A damaged Eco.db in the working directory gives way to the shipped one: a book build still
// keeps the classified positions, and the opening is named.
TEST(DbDialogue, DamagedEcoDatabaseGivesWayToTheShippedOne) {
    e2e::TempDir dir;
    dir.Write("small.pgn", Pgn(Collection));
    dir.Write("Eco.db", "ETRA");
    e2e::Result r = e2e::RunVelkIn(dir, "bookup small.pgn\nforce\nbook\ne4\ne\nquit\n");
    EXPECT_EQ(r.Count("Eco.db is damaged"), 1) << r.out;
    EXPECT_EQ(r.Count("Using the shipped Eco.db instead: "), 1) << r.out;
    EXPECT_FALSE(r.Has("Can't build a book")) << r.out;
    EXPECT_TRUE(r.Has(ExpectedListing(Collection, {}, {}))) << r.out;
    EXPECT_TRUE(r.Has("Eco code is B00")) << r.out;
    EXPECT_EQ(dir.Read("Eco.db"), "ETRA");
}

// A cut book file is used as far as it goes, and said to be damaged.
TEST(DbDialogue, DamagedBookIsReportedWithWhatWasRead) {
    e2e::TempDir dir;
    std::string book = BuildSmallBook(dir);
    ASSERT_GT(book.size(), 4u);
    dir.Write("Book.db", book + "\x10\x01\x02");
    e2e::Result r = e2e::RunVelkIn(dir, "force\nbook\ne4\nbook\nquit\n");
    EXPECT_EQ(r.Count(" is damaged"), 1) << r.out;
    EXPECT_TRUE(r.Has("Book.db is damaged: only 7 entries could be read (the file has " +
                      std::to_string(book.size() + 3) + " bytes, 3 of them unreadable)\n"))
        << r.out;
    EXPECT_TRUE(r.Has(ExpectedListing(Collection, {}, {}))) << r.out;
}

// A save that cannot be written says why, and the file that was there stays whole.
TEST(DbDialogue, FailedSaveSaysWhyAndKeepsTheOldFile) {
    e2e::TempDir dir;
    const std::string old_game = std::string(4000, 'x') + "\n";
    dir.Write("game.pgn", old_game);
    e2e::Result r = e2e::RunVelkIn(dir, "force\ne4\nsave /dev/full\nquit\n");
    EXPECT_TRUE(r.Has("Can't save game to /dev/full: No space left on device\n")) << r.out;

    // A full disk in the middle of the game: here a file-size limit of one block, which the long
    // opponent name in the tags passes.
    std::string input = "name " + std::string(1000, 'n') + "\nforce\ne4\nsave game.pgn\nquit\n";
    dir.Write("input.txt", input);
    std::string out;
    int status = e2e::RunShell("cd '" + dir.path() + "' && trap '' XFSZ && ulimit -f 1 && '" +
                                   VELK_BINARY + "' < input.txt",
                               30, &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Can't save game to game.pgn: File too large\n"), std::string::npos) << out;
    EXPECT_EQ(dir.Read("game.pgn"), old_game);
    EXPECT_FALSE(r.HasFile("game.pgn.tmp"));

    // Autosave is written the same way: a blocked temporary name is reported, not hidden.
    e2e::TempDir autosave;
    autosave.Write(".velkrc", "autosave=true\n");
    ASSERT_EQ(mkdir((autosave.path() + "/save_000.pgn.tmp").c_str(), 0755), 0);
    r = e2e::RunVelkIn(autosave, "force\ne4\nquit\n");
    EXPECT_TRUE(r.Has("Can't save game to save_000.pgn: Is a directory\n")) << r.out;
}

// Start-up learning with a damaged book: the book is not rewritten from what could be read of
// it, the save file waits for the next start, and both are said.
TEST(DbDialogue, StartUpLearningLeavesADamagedBookAlone) {
    e2e::TempDir dir;
    std::string book = BuildSmallBook(dir);
    ASSERT_GT(book.size(), 40u);
    // Scattered bit flips, one of them in a record's size.
    book[4] = char(book[4] ^ 0x08);
    book[book.size() / 2] = char(book[book.size() / 2] ^ 0x20);
    dir.Write("Book.db", book);
    const std::string game = "[Event \"x\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n\n";
    dir.Write("save_000.pgn", game);
    e2e::Result r = e2e::RunVelkIn(dir, "quit\n");
    EXPECT_TRUE(r.Has("Book.db is damaged: only ")) << r.out;
    EXPECT_TRUE(r.Has("Book.db is damaged: the games of save_000.pgn are not learnt and the file "
                      "stays for the next start (bookup builds a new book)\n"))
        << r.out;
    EXPECT_EQ(dir.Read("Book.db"), book);
    EXPECT_EQ(dir.Read("save_000.pgn"), game);
}

// A loaded game saved again keeps its players and its result.
TEST(DbDialogue, LoadThenSaveKeepsThePlayersAndTheResult) {
    const std::string resigned = "[Event \"match\"]\n[White \"Anna Alpha\"]\n[Black \"Bert "
                                 "Beta\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n";
    const std::string mated = "[White \"A\"]\n[Black \"B\"]\n[Result \"*\"]\n\n1. f3 e5 2. g4 "
                              "Qh4# *\n";
    struct Case {
        const char *what;
        std::string game, after; // commands after the load
        std::vector<std::string> want, unwanted;
    };
    const Case cases[] = {
        {"as loaded",
         resigned,
         "",
         {"[White \"Anna Alpha\"]\n", "[Black \"Bert Beta\"]\n", "[Result \"1-0\"]\n", "\n1-0\n\n"},
         {"Opponent", "*"}},
        {"the board's result wins",
         mated,
         "",
         {"[White \"A\"]\n", "[Result \"0-1\"]\n", "\n0-1 {Black mates}\n"},
         {"*"}},
        {"played on", resigned, "force\nNc6\n", {"[Result \"*\"]\n"}, {"1-0", "Anna"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Options o;
        o.files = {{"in.pgn", c.game}};
        o.input = "force\nload in.pgn\n" + c.after + "save out.pgn\nquit\n";
        e2e::Result r = e2e::RunVelk(o);
        const std::string out = r.File("out.pgn");
        ASSERT_FALSE(out.empty()) << r.out;
        for (const std::string &w : c.want)
            EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out;
        for (const std::string &u : c.unwanted)
            EXPECT_EQ(out.find(u), std::string::npos) << u << "\n" << out;
    }
}

// A write that fails on a full disk says why: the error of the write itself, not a guess.
TEST(DbDialogue, FullDiskIsReportedWithItsReason) {
    // Enough games for a book of several disk blocks.
    std::ifstream in(std::string(VELK_SOURCE_DIR) + "/data/games.pgn");
    std::string line, pgn;
    for (int results = 0; std::getline(in, line) && results < 40;) {
        pgn += line + "\n";
        if (line.rfind("[Result ", 0) == 0) results++;
    }
    e2e::TempDir sources;
    sources.Write("games.pgn", pgn);
    const std::string source = sources.path() + "/games.pgn";
    struct Case {
        const char *what;
        std::string command, target;
    };
    const Case cases[] = {
        {"book", "bookup " + source + "\n", "Book.db"},
        {"Polyglot book", "bookup " + source + " out.bin\n", "out.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        e2e::TempDir dir;
        ASSERT_EQ(symlink("/dev/full", (dir.path() + "/" + c.target).c_str()), 0);
        e2e::Result r = e2e::RunVelkIn(dir, c.command + "quit\n");
        EXPECT_TRUE(r.Has(": No space left on device\n")) << r.out;
        EXPECT_FALSE(r.Has("Input/output error")) << r.out;
    }

    // A real file system that fills up, where one can be mounted.
    e2e::TempDir full;
    if (mount("tmpfs", full.path().c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "no small file system to fill: " << strerror(errno);
    e2e::Result r = e2e::RunVelkIn(full, "bookup " + source + "\nquit\n");
    umount(full.path().c_str());
    EXPECT_TRUE(r.Has("Can't write database: No space left on device\n")) << r.out;
}

} // namespace
