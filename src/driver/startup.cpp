#include "driver/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include <unistd.h>

#include "base/clock.h"
#include "base/print.h"
#include "base/replace_file.h"
#include "base/text.h"
#include "board/random.h"
#include "db/learn.h"
#include "db/polyglot.h"
#include "driver/bench.h"
#include "driver/datagen.h"
#include "driver/search_input.h"
#include "driver/state_machine.h"
#include "driver/uci.h"
#include "driver/verdicts.h"
#include "driver/version.h"
#include "endgame/probe.h"
#include "eval/cache.h"
#include "eval/nnue.h"
#include "eval/test_yaml.h"
#include "search/hashtable.h"
#include "search/search_io.h"
#include "search/start.h"
#include "search/threads.h"

char EGTBPath[1024] = "TB";
bool AutoSave = false;
char AutoSaveFileName[64];
int64_t HashRequest = DefaultHashBytes;

namespace {

bool NetworkFileNamed = false; // "evalfile=" given: a file that cannot be loaded is reported

// What a configuration line did. A known key with a value it cannot take keeps the setting the
// value gives by the file's old rules (anything but "true" is false, and so on), and is reported.
enum class ConfigLine { Applied, NotUnderstood, BadValue };

bool IsPositiveNumber(const char *text) {
    char *end;
    long v = strtol(text, &end, 10);
    return end != text && *end == '\0' && v > 0;
}

ConfigLine ApplyConfigLine(char *line, const char **expected) {
    char *cursor = line;
    char *key = NextToken(&cursor, "=\t\n\r");
    if (!key) return ConfigLine::NotUnderstood; // "=" and nothing else
    char *value = NextToken(&cursor, "\n\r");
    if (!value) return ConfigLine::NotUnderstood;

    auto is = [value](const char *word) { return strcmp(value, word) == 0; };
    if (strcmp(key, "ht") == 0) {
        ReadHashSize(value, &HashRequest); // reports a value it cannot read
    } else if (strcmp(key, "tbpath") == 0) {
        snprintf(EGTBPath, sizeof EGTBPath, "%s", value);
    } else if (strcmp(key, "cpu") == 0) {
        // Search threads; more than the machine has cores are capped (the banner says how many).
        *expected = "a number of processors, such as 1";
        if (!IsPositiveNumber(value)) return ConfigLine::BadValue;
        const long n = strtol(value, nullptr, 10);
        SetSearchThreads(n > MaxSearchThreads() ? MaxSearchThreads() : static_cast<int>(n));
    } else if (strcmp(key, "autosave") == 0) {
        AutoSave = is("true");
        *expected = "true or false";
        if (!is("true") && !is("false")) return ConfigLine::BadValue;
    } else if (strcmp(key, "resign") == 0) {
        ResignEnabled = !(is("false") || is("off"));
        *expected = "true, false, on or off";
        if (!is("true") && !is("false") && !is("on") && !is("off")) return ConfigLine::BadValue;
    } else if (strcmp(key, "polybook") == 0) {
        SetPolyglotBook(value);
    } else if (strcmp(key, "evalfile") == 0) {
        ChooseNetworkFile(value);
        NetworkFileNamed = true;
    } else if (strcmp(key, "nnue") == 0) {
        ChooseNetwork(is("on"));
        *expected = "on or off";
        if (!is("on") && !is("off")) return ConfigLine::BadValue;
    } else {
        return ConfigLine::NotUnderstood;
    }
    return ConfigLine::Applied;
}

bool IgnoredConfigLine(const char *line) {
    return line[0] == '#' || line[strspn(line, " \t\r\n")] == '\0';
}

} // namespace

void ProcessRCFile() {
    const char *name = ".velkrc";
    FILE *f = fopen(name, "r");
    if (!f) f = fopen(name = "Velk.ini", "r");
    if (!f) return;
    char line[1024];
    // A longer line arrives in pieces of 1022 characters, each taken as a line of its own.
    int number = 1, reported = 0;
    while (fgets(line, 1023, f)) {
        int at = number;
        if (strchr(line, '\n')) number++;
        if (IgnoredConfigLine(line)) continue;
        char shown[1024];
        snprintf(shown, sizeof shown, "%.*s", int(strcspn(line, "\r\n")), line);
        // A mistyped line would otherwise leave its setting at the default without a word;
        // the pieces of an overlong line share one report.
        const char *expected = "";
        ConfigLine done = ApplyConfigLine(line, &expected);
        if (done == ConfigLine::Applied || at == reported) continue;
        if (done == ConfigLine::NotUnderstood)
            Print(0, "%s line %d not understood (lines are key=value): %s\n", name, at, shown);
        else
            Print(0, "%s line %d: value not understood (%s): %s\n", name, at, expected, shown);
        reported = at;
    }
    fclose(f);
}

// A write killed half-way leaves its temporary file: the files the program writes in the working
// directory get theirs removed at the next start (another one's name is reused by its next write).
static void RemoveInterruptedWrites() {
    static const char *const fixed_names[] = {"Book.db", "Book2.db",     "Learn.db",
                                              "Eco.db",  "BookCheck.db", "nsolved.epd"};
    for (const char *name : fixed_names)
        RemoveLeftoverTemporary(name);
    DIR *dir = opendir(".");
    if (!dir) return;
    while (struct dirent *entry = readdir(dir)) {
        unsigned n;
        char rest[8];
        // The autosaved games, "save_NNN.pgn".
        if (sscanf(entry->d_name, "save_%3u.pgn%7s", &n, rest) == 2 && strcmp(rest, ".tmp") == 0 &&
            strlen(entry->d_name) == strlen("save_000.pgn.tmp")) {
            char target[32];
            snprintf(target, sizeof target, "save_%03u.pgn", n);
            RemoveLeftoverTemporary(target);
        }
    }
    closedir(dir);
}

void ProcessOptions(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        bool known = false;
        if (strcmp(argv[i], "-ht") == 0) {
            known = true;
            if (i + 1 < argc) {
                i++; // the size; compared with "--test" below like any other argument
                ReadHashSize(argv[i], &HashRequest);
            } else {
                Print(0, "Option -ht needs a size (such as 64m)\n");
            }
        }
        if (strcmp(argv[i], "--test") == 0)
            RunAllTests();
        else if (!known)
            Print(0, "Unknown option %s (velk --help lists the options)\n", argv[i]);
    }
}

void ShowVersion() {
    Print(0, "\n");
    Print(0, "%s", BannerText);
    long long kb = HashTableBytes() >> 10;
    if (kb >= 1024)
        Print(0, "    Hash tables: %lld MB in total; change them with \"ht <size>\".\n", kb >> 10);
    else
        Print(0, "    Hash tables: %lld kB in total; change them with \"ht <size>\".\n", kb);
    PrintEvaluationChoice("    ");
    if (SearchThreads == 1)
        Print(0, "    Searching on 1 thread of %d cores; change it with \"cpu <n>\".\n\n",
              MaxSearchThreads());
    else
        Print(0, "    Searching on %d threads of %d cores; change them with \"cpu <n>\".\n\n",
              SearchThreads, MaxSearchThreads());
}

void PrintEvaluationChoice(const char *indent) {
    if (NetworkOn())
        Print(0, "%sEvaluation: network %s (\"nnue off\" for the classical one).\n", indent,
              NetworkSummary().c_str());
    else
        Print(0, "%sEvaluation: classical (\"nnue on\" for the network).\n", indent);
}

// The network is read once at start-up (the default file quietly stays unread when it is not
// there and not asked for), so that the banner can say which evaluation runs.
static void StartNetwork() {
    const std::string error = ApplyNetworkChoice();
    if (!error.empty() && (NetworkChosen() || NetworkFileNamed))
        Print(0, "Network %s; the evaluation is classical.\n", error.c_str());
}

// "--bench": the search signature on the hash size it was recorded with, without log, configuration
// file, tablebases or book, so that nothing outside the program changes the count.
static int BenchStartUp(int argc, char **argv, int at) {
    InitEngine(BenchLayout);
    return BenchFromCommandLine(argc, argv, at);
}

int StartUp(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--bench") == 0) return BenchStartUp(argc, argv, i);
        if (strcmp(argv[i], "--datagen") == 0) return DatagenFromCommandLine(argc, argv, i);
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            Print(0, "%s", UsageText);
            Print(0, "This machine has %d cores: a search runs on 1 to %d threads.\n",
                  MaxSearchThreads(), MaxSearchThreads());
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            Print(0, "%s\n", VelkName);
            return 0;
        }
    }
    // Unbuffered, so that a line that has arrived is never hidden from input polling.
    setvbuf(stdin, nullptr, _IONBF, 0);
    // Input from a pipe may be an interface, which must not read the banner as protocol: the
    // start-up text waits for the first line, which says who is reading.
    if (!isatty(fileno(stdin))) HoldOutput();
    OpenLogFile("Velk.log");
    InstallSearchInput();
    // The configuration and the options only set what the engine is then built with.
    ProcessRCFile();
    ProcessOptions(argc, argv);
    // The banner states the size allocated, which may be less than the size asked for.
    InitEngine(HashRequest);
    StartNetwork(); // the banner names the evaluation
    ShowVersion();
    ShowHashSizes();
    InitEGTB(EGTBPath);
    RemoveInterruptedWrites();
    DoBookLearning();
    Print(0, "\n");
    InitRandom(GetTime()); // book choices differ between runs; the keys are already drawn
    StateMachine();
    if (UciRequested) UciLoop(); // "uci" ended the state machine and hands over to the driver
    return 0;
}
