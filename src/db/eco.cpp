#include "db/eco.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/input_file.h"
#include "db/tree.h"

TreeNode *EcoDB = nullptr;

namespace {

constexpr char EcoFileName[] = "Eco.db";

// Reading on to the line feed keeps the next call at the start of a real line; otherwise the tail
// of a long line would be taken for the other half of an entry. A last line without a line feed
// still counts as read.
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

bool IsBlankLine(const char *line) {
    return line[strspn(line, " \t\r\n")] == '\0';
}

// The tests run left to right and stop at the first mismatch, so a string shorter than four
// characters is not read past its zero byte. "B20]" passes, "B200" does not.
bool StartsWithEcoCode(const char *s) {
    return s[0] >= 'A' && s[0] <= 'E' && isdigit(static_cast<unsigned char>(s[1])) &&
           isdigit(static_cast<unsigned char>(s[2])) &&
           (s[3] == ' ' || s[3] == '\t' || s[3] == ']');
}

// "[A00 Amar Opening]" keeps its code: the text is what the brackets hold. Any other line
// gives what follows its first word. The text ends at "]" or the line's end.
void EntryText(const char *line, char *text) {
    // The code test also applies without a bracket, so "A00 Amar" stays whole, while "1. A00 Amar"
    // loses "1." and the one blank behind it.
    const char *s = line[0] == '[' ? line + 1 : line;
    if (!StartsWithEcoCode(s)) {
        s = line + strcspn(line, " \t");
        if (*s) s++;
    }
    size_t len = strcspn(s, "]\n\r");
    if (len > MaxEcoText) len = MaxEcoText;
    memcpy(text, s, len);
    text[len] = '\0';
}

// The position reached by the SAN moves of the line; tokens that are no legal move are skipped.
Position *PlayLine(char *moves) {
    Position *p = InitialPosition();
    char *cursor = moves;
    while (char *token = NextToken(&cursor, " \n\r\t")) {
        move_t move = ParseSAN(p, token);
        if (move) DoMove(p, move);
    }
    return p;
}

// Outlives a failed load, so that later attempts know the damage was already reported; CloseEco
// clears it.
bool damage_printed = false;

// A text with its terminating zero, as the builder writes it.
bool EcoValueOk(const unsigned char *value, size_t len) {
    return value[len - 1] == 0 && value[0] >= 0x20;
}
const RecordShape EcoShape = {sizeof(KeyBytes), 2, MaxEcoText + 1, EcoValueOk};

bool LoadEcoDB(bool report_missing) {
    if (EcoDB) return true;
    FILE *f = OpenDatabaseFile(EcoFileName);
    if (!f) {
        if (report_missing) PrintMissingDatabase(errno);
        return false;
    }
    bool damaged = false;
    EcoDB = LoadDatabaseFile(f, EcoFileName, EcoShape, &damage_printed, &damaged);
    // A damaged classification of the user's own gives way to the shipped one.
    char path[4096];
    FILE *shipped = damaged ? OpenShippedDatabaseFile(EcoFileName, f, path, sizeof path) : nullptr;
    fclose(f);
    if (shipped) {
        TreeLoad report;
        TreeNode *tree = LoadTree(shipped, &report, &EcoShape);
        fclose(shipped);
        if (report.whole && tree) {
            FreeNode(EcoDB);
            EcoDB = tree;
            Print(XBoardMode ? 1 : 0, "Using the shipped %s instead: %s\n", EcoFileName, path);
        } else {
            FreeNode(tree);
        }
    }
    return EcoDB != nullptr;
}

const TreeNode *FindEcoNode(hash_t hkey) {
    if (!LoadEcoDB(true)) return nullptr;
    KeyBytes key(hkey);
    return FindNode(EcoDB, key.bytes, sizeof key.bytes);
}

// The stored text is meant to end in a zero byte; a damaged file must not make us read past it.
size_t EcoTextLength(const TreeNode *node) {
    const void *zero = memchr(node->value_data, 0, node->value_len);
    size_t len =
        zero ? static_cast<const unsigned char *>(zero) - node->value_data : node->value_len;
    return len > MaxEcoText ? MaxEcoText : len;
}

} // namespace

void ParseEcoPgn(const char *fname) {
    FILE *fin = OpenInputFile(fname);
    if (!fin) return;
    TreeNode *tree = nullptr;
    int entries = 0;
    char line[1023];
    char moves[1024];
    for (;;) {
        bool have_line;
        while ((have_line = ReadLineDroppingRest(fin, line, sizeof line)) && IsBlankLine(line)) {
        }
        if (!have_line) break;
        char text[MaxEcoText + 1];
        EntryText(line, text);
        Print(0, ".");
        if (!ReadLineDroppingRest(fin, moves, sizeof moves)) break;
        if (!text[0]) continue; // nothing to name the position with
        Position *p = PlayLine(moves);
        KeyBytes key(p->hkey);
        tree = AddNode(tree, key.bytes, sizeof key.bytes, text, strlen(text) + 1);
        entries++;
        FreePosition(p);
    }
    fclose(fin);
    // An empty classification would replace a working one with nothing.
    if (entries == 0) {
        Print(0, "\nNo games found in %s\n", fname);
        return;
    }
    if (WriteDatabaseFile(tree, EcoFileName))
        Print(0, "\nECO database created.\n");
    else
        Print(0, "\nCannot save ECO database to %s: %s\n", EcoFileName, strerror(errno));
    FreeNode(tree);
}

char *GetEcoCode(hash_t hkey) {
    const TreeNode *node = FindEcoNode(hkey);
    if (!node) return nullptr;
    size_t len = EcoTextLength(node);
    char *copy = static_cast<char *>(malloc(len + 1));
    if (!copy) return nullptr;
    memcpy(copy, node->value_data, len);
    copy[len] = '\0';
    return copy;
}

void CloseEco() {
    FreeNode(EcoDB);
    EcoDB = nullptr;
    damage_printed = false;
}

bool EcoDatabaseReady() {
    return LoadEcoDB(false);
}

bool IsEcoPosition(hash_t hkey) {
    return FindEcoNode(hkey) != nullptr;
}

bool FindEcoCode(const Position *p, char *result) {
    bool found = false;
    for (int i = 0; i <= p->ply; i++) {
        hash_t key = i < p->ply ? p->game_log[i].hash_key : p->hkey;
        const TreeNode *node = FindEcoNode(key);
        if (!node) continue;
        size_t len = EcoTextLength(node);
        memcpy(result, node->value_data, len);
        result[len] = '\0';
        found = true;
    }
    return found;
}
