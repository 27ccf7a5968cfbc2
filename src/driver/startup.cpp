#include "driver/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/print.h"
#include "base/text.h"
#include "board/init.h"
#include "board/random.h"
#include "db/learn.h"
#include "db/polyglot.h"
#include "driver/bench.h"
#include "driver/search_input.h"
#include "driver/state_machine.h"
#include "driver/uci.h"
#include "driver/version.h"
#include "endgame/probe.h"
#include "endgame/recog.h"
#include "eval/cache.h"
#include "eval/test_yaml.h"
#include "search/hashtable.h"
#include "search/search_io.h"

char EGTBPath[1024] = "TB";
bool AutoSave = false;
char AutoSaveFileName[64];

// False for a line that sets nothing: an unknown key, or a key without "=" and value.
static bool ApplyConfigLine(char *line) {
    char *cursor = line;
    char *key = nextToken(&cursor, "=\t\n\r");
    if (!key) return true;
    char *value = nextToken(&cursor, "\n\r");
    if (!value) return false;

    if (strcmp(key, "ht") == 0) {
        GuessHTSizes(value);
    } else if (strcmp(key, "tbpath") == 0) {
        snprintf(EGTBPath, sizeof EGTBPath, "%s", value);
    } else if (strcmp(key, "cpu") == 0) {
        // Accepted for compatibility; the engine is single-threaded.
    } else if (strcmp(key, "autosave") == 0) {
        AutoSave = strcmp(value, "true") == 0;
    } else if (strcmp(key, "resign") == 0) {
        ResignEnabled = !(strcmp(value, "false") == 0 || strcmp(value, "off") == 0);
    } else if (strcmp(key, "polybook") == 0) {
        SetPolyglotBook(value);
    } else {
        return false;
    }
    return true;
}

static bool IgnoredConfigLine(const char *line) {
    return line[0] == '#' || line[strspn(line, " \t\r\n")] == '\0';
}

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
        if (!ApplyConfigLine(line) && at != reported) {
            Print(0, "%s line %d not understood (lines are key=value): %s\n", name, at, shown);
            reported = at;
        }
    }
    fclose(f);
}

void ProcessOptions(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        bool known = false;
        if (strcmp(argv[i], "-ht") == 0) {
            known = true;
            if (i + 1 < argc) {
                i++; // the size; compared with "--test" below like any other argument
                GuessHTSizes(argv[i]);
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
    Print(0, "    No multiprocessor support.\n\n");
}

// "--bench": the search signature on the hash size it was recorded with, without log, configuration
// file, tablebases or book, so that nothing outside the program changes the count.
static int BenchStartUp(int argc, char **argv, int at) {
    InitMoves();
    InitAll();
    HashInit();
    const int verbosity = Verbosity;
    Verbosity = 0; // no table sizes line
    // The recorded signature comes from these sizes (2 MB, 1 MB, 256 kB): the default may grow,
    // the benchmark's count must not change with it.
    HT_Bits = 17;
    PT_Bits = 15;
    ST_Bits = 15;
    AllocateHT();
    Verbosity = verbosity;
    RecogInit();
    return BenchFromCommandLine(argc, argv, at);
}

int StartUp(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--bench") == 0) return BenchStartUp(argc, argv, i);
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            Print(0, "%s", UsageText);
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            Print(0, "%s\n", VelkName);
            return 0;
        }
    }
    // Unbuffered, so that a line that has arrived is never hidden from input polling.
    setvbuf(stdin, nullptr, _IONBF, 0);
    OpenLogFile("Velk.log");
    InitMoves();
    InitAll();
    HashInit();
    InstallSearchInput();
    ProcessRCFile();
    ProcessOptions(argc, argv);
    ShowVersion();
    AllocateHT();
    InitEGTB(EGTBPath);
    RecogInit();
    DoBookLearning();
    Print(0, "\n");
    InitRandom(GetTime()); // book choices differ between runs; the keys are already drawn
    StateMachine();
    if (UciRequested) UciLoop(); // "uci" ended the state machine and hands over to the driver
    return 0;
}
