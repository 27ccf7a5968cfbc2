#include "db/learn.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/bookup.h"
#include "db/input_file.h"
#include "db/tree.h"

TreeNode *LearnDB = nullptr;

namespace {

constexpr char LearnFileName[] = "Learn.db";
constexpr size_t LearnEntrySize = 8;
const RecordShape LearnShape = {sizeof(KeyBytes), LearnEntrySize, LearnEntrySize};

bool LearnLoaded = false;  // LearnDB holds the file (a missing file is looked for again)
bool LearnDamaged = false; // what LearnDB holds is what could be read of a damaged file
bool DamagePrinted = false;

void LoadLearnDB() {
    if (LearnDB || LearnLoaded) return;
    FILE *f = fopen(LearnFileName, "rb");
    if (!f) return;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        if (!DamagePrinted)
            Print(XBoardMode ? 1 : 0, "Can't open %s: %s\n", LearnFileName, strerror(EISDIR));
        DamagePrinted = true;
        return;
    }
    LearnDB = LoadDatabaseFile(f, LearnFileName, LearnShape, &DamagePrinted, &LearnDamaged);
    LearnLoaded = true;
    fclose(f);
}

bool ReadLineDroppingRest(FILE *fin, char *line, int size) {
    if (!fgets(line, size, fin)) return false;
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] != '\n') {
        int c;
        while ((c = fgetc(fin)) != EOF && c != '\n') {
        }
    }
    return true;
}

// One preference line: SAN moves from the initial position, a trailing "!" or "?" marking
// the position the move reaches. Returns the number of marks stored.
int LearnLine(char *line) {
    int marks = 0;
    Position *p = InitialPosition();
    char *cursor = line;
    while (char *token = NextToken(&cursor, " \n\r\t")) {
        size_t len = strlen(token);
        char mark = token[len - 1] == '!' || token[len - 1] == '?' ? token[len - 1] : 0;
        if (mark) token[len - 1] = '\0';
        move_t move = ParseSAN(p, token);
        if (!move) {
            Print(0, "can't parse >%s<\n", token);
            break;
        }
        char san[16];
        Print(0, "%s ", SAN(p, move, san));
        DoMove(p, move);
        if (mark) {
            PutLearnEntry(p->hkey, 0, mark == '!' ? GoodMove : BadMove);
            marks++;
        }
    }
    Print(0, "\n");
    FreePosition(p);
    return marks;
}

} // namespace

bool GetLearnEntry(hash_t hk, LearnEntry *entry) {
    LoadLearnDB();
    KeyBytes key(hk);
    const TreeNode *node = FindNode(LearnDB, key.bytes, sizeof key.bytes);
    if (!node || node->value_len != LearnEntrySize) return false;
    entry->flags = int32_t(GetLe32(node->value_data));
    entry->learn_value = int32_t(GetLe32(node->value_data + 4));
    return true;
}

void PutLearnEntry(hash_t hk, int learn_value, int flags) {
    LoadLearnDB();
    KeyBytes key(hk);
    unsigned char value[LearnEntrySize];
    PutLe32(value, uint32_t(flags));
    PutLe32(value + 4, uint32_t(learn_value));
    LearnDB = AddNode(LearnDB, key.bytes, sizeof key.bytes, value, sizeof value);
}

void CloseLearnDB() {
    FreeNode(LearnDB);
    LearnDB = nullptr;
    LearnLoaded = LearnDamaged = DamagePrinted = false;
}

void CreateLearnDB(const char *file_name) {
    FILE *fin = OpenInputFile(file_name);
    if (!fin) return;
    // The marks are merged into the existing file, loaded first. One that is damaged is not
    // rewritten from what could be read of it: the marks go to a new file, and the old one is kept.
    const bool was_loaded = LearnLoaded || LearnDB;
    LoadLearnDB();
    const bool fresh = LearnDamaged;
    TreeNode *partial = nullptr;
    if (fresh) {
        partial = LearnDB;
        LearnDB = nullptr;
    }
    int marks = 0;
    char line[1023];
    while (ReadLineDroppingRest(fin, line, sizeof line)) {
        if (line[0] == '#') continue;
        marks += LearnLine(line);
    }
    fclose(fin);
    if (fresh && marks == 0) { // nothing new: the damaged file stays as it is, in use
        FreeNode(LearnDB);
        LearnDB = partial;
        return;
    }
    char kept[4096] = "";
    bool moved = false;
    if (fresh && !KeepDamagedFile(LearnFileName, kept, sizeof kept, &moved)) {
        Print(0, "Failed to save learn file: %s is damaged and cannot be kept aside: %s\n",
              LearnFileName, strerror(errno));
        FreeNode(LearnDB);
        LearnDB = partial;
        return;
    }
    // Without new marks the file is rewritten only when it was in use already.
    if (LearnDB && (marks > 0 || was_loaded) && !WriteDatabaseFile(LearnDB, LearnFileName)) {
        int error = errno;
        if (fresh) {
            UndoKeepDamaged(LearnFileName, kept, moved);
            FreeNode(partial);
        }
        Print(0, "Failed to save learn file: %s\n", strerror(error));
        return;
    }
    if (fresh) {
        FreeNode(partial);
        LearnDamaged = false;
        Print(0, "%s was damaged: kept as %s; the new %s holds only the marks of %s\n",
              LearnFileName, kept, LearnFileName, file_name);
    }
}

namespace {

// A save file with games that cannot be learnt (unfinished, or from a set-up position) moves
// to the first free "unlearned_NNN.pgn": deleting it would lose them, and learning it again
// at every start would count its finished games twice.
void KeepUnlearned(const char *name) {
    for (int n = 0; n < 1000; n++) {
        char kept[64];
        snprintf(kept, sizeof kept, "unlearned_%03d.pgn", n);
        if (access(kept, F_OK) == 0) continue;
        if (rename(name, kept) == 0)
            Print(0, "Save file %s holds games that cannot be learnt: kept as %s\n", name, kept);
        else
            Print(0, "Save file %s holds games that cannot be learnt: %s\n", name, strerror(errno));
        return;
    }
    Print(0, "Save file %s holds games that cannot be learnt: kept\n", name);
}

} // namespace

void DoBookLearning() {
    for (int n = 0;; n++) {
        char name[64];
        snprintf(name, sizeof name, "save_%03d.pgn", n);
        if (access(name, F_OK) != 0) break;
        Print(2, "Book learning with save file %s\n", name);
        // A file whose games did not reach a written book stays for the next start.
        BookupResult learnt = BookupQuiet(name);
        if (!learnt.written) break;
        if (learnt.skipped > 0 || learnt.added == 0)
            KeepUnlearned(name);
        else
            remove(name);
    }
}
