#include "db/learn.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/bookup.h"
#include "db/tree.h"

TreeNode *LearnDB = nullptr;

namespace {

constexpr char LearnFileName[] = "Learn.db";
constexpr size_t LearnEntrySize = 8;

void LoadLearnDB() {
    if (LearnDB) return;
    FILE *f = fopen(LearnFileName, "rb");
    if (!f) return;
    LearnDB = load_tree(f);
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
// the position the move reaches.
void LearnLine(char *line) {
    Position *p = InitialPosition();
    char *cursor = line;
    while (char *token = nextToken(&cursor, " \n\r\t")) {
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
        if (mark) PutLearnEntry(p->hkey, 0, mark == '!' ? GoodMove : BadMove);
    }
    Print(0, "\n");
    FreePosition(p);
}

} // namespace

bool GetLearnEntry(hash_t hk, LearnEntry *entry) {
    LoadLearnDB();
    KeyBytes key(hk);
    const TreeNode *node = find_node(LearnDB, key.bytes, sizeof key.bytes);
    if (!node || node->value_len != LearnEntrySize) return false;
    entry->flags = int32_t(get_le32(node->value_data));
    entry->learn_value = int32_t(get_le32(node->value_data + 4));
    return true;
}

void PutLearnEntry(hash_t hk, int learn_value, int flags) {
    LoadLearnDB();
    KeyBytes key(hk);
    unsigned char value[LearnEntrySize];
    put_le32(value, uint32_t(flags));
    put_le32(value + 4, uint32_t(learn_value));
    LearnDB = add_node(LearnDB, key.bytes, sizeof key.bytes, value, sizeof value);
}

void CreateLearnDB(const char *file_name) {
    FILE *fin = file_name ? fopen(file_name, "r") : nullptr;
    if (!fin) {
        Print(0, "Can't open learn file %s\n", file_name ? file_name : "");
        return;
    }
    // The existing file is loaded by the first mark stored (PutLearnEntry), so the marks are
    // merged into it, and a file without marks leaves an unloaded "Learn.db" untouched.
    char line[1023];
    while (ReadLineDroppingRest(fin, line, sizeof line)) {
        if (line[0] == '#') continue;
        LearnLine(line);
    }
    fclose(fin);
    if (LearnDB && !write_database_file(LearnDB, LearnFileName))
        Print(0, "Failed to save learn file: %s\n", strerror(errno));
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
