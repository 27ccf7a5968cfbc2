#include "eval/score_config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/types.h"
#include "db/input_file.h"
#include "eval/weights.h"
#include "eval/yaml.h"

namespace {

constexpr size_t ReadChunk = 1024;
// A scoring configuration is a few lines; refusing giant inputs keeps "conf /dev/zero" harmless.
constexpr size_t MaxConfigBytes = size_t(16) << 20;

// The whole file as one NUL-terminated text, or null when it is too large.
char *ReadWholeFile(FILE *f) {
    size_t capacity = ReadChunk, used = 0;
    char *text = static_cast<char *>(malloc(capacity));
    AbortIfAllocationFailed(text);
    for (;;) {
        if (capacity - used < ReadChunk) {
            if (capacity >= MaxConfigBytes) {
                free(text);
                return nullptr;
            }
            capacity *= 2;
            text = static_cast<char *>(realloc(text, capacity));
            AbortIfAllocationFailed(text);
        }
        size_t n = fread(text + used, 1, capacity - used - 1, f);
        used += n;
        if (n == 0) break;
    }
    text[used] = '\0';
    // Text mode: a file written with CR LF line ends reads as on the system it was written for.
    char *out = text;
    for (const char *in = text; *in; in++)
        if (!(in[0] == '\r' && in[1] == '\n')) *out++ = *in;
    *out = '\0';
    return text;
}

// Values beyond twenty pawns could push evaluations into the mate range or overflow their sums.
constexpr int MinPieceValue = 1;
constexpr int MaxPieceValue = 20000;
// The same bound for the other weights in millipawns, either way; the scalings count sixteenths
// and stay within four times their unit, which keeps every sum they multiply far from overflow.
constexpr int MaxWeight = 20000;
constexpr int MaxScaling = 64;

struct PieceKey {
    const char *name;
    const char *path;
    const char *message;
    int piece;
};

constexpr PieceKey PieceKeys[] = {
    {"knight", "knight.value", "Knight value: %d\n", Knight},
    {"bishop", "bishop.value", "Bishop value: %d\n", Bishop},
    {"rook", "rook.value", "Rook value: %d\n", Rook},
    {"queen", "queen.value", "Queen value: %d\n", Queen},
};

const PieceKey *FindPieceKey(const char *name) {
    for (const PieceKey &key : PieceKeys)
        if (strcmp(key.name, name) == 0) return &key;
    return nullptr;
}

// The piece values are the table's "Value" under the names a configuration has always used.
constexpr const char *PieceValueWeight = "Value";

// The game phase and king file scalings, and the scaling of leads without pawns.
bool InSixteenths(const Weight &w) {
    return strncmp(w.name, "Scale", 5) == 0 || strcmp(w.name, "NoPawnsScale") == 0;
}

bool StorePieceValues(const Node *doc) {
    bool changed = false;
    for (const PieceKey &key : PieceKeys) {
        IntLookupResult r = GetAsInt(doc, key.path);
        if (r.result_code == NOT_FOUND) continue;
        if (r.result_code != OK) {
            Print(0, "%s ignored: a whole number is needed.\n", key.path);
            continue;
        }
        if (r.result < MinPieceValue || r.result > MaxPieceValue) {
            Print(0, "%s = %d ignored: piece values lie between %d and %d.\n", key.path, r.result,
                  MinPieceValue, MaxPieceValue);
            continue;
        }
        Print(0, key.message, r.result);
        Value[key.piece] = r.result;
        changed = true;
    }
    return changed;
}

int ListLength(const ListNode *cell) {
    int n = 0;
    for (; cell; cell = cell->next)
        n++;
    return n;
}

// A weight's new values: one number for a single weight, a list of exactly as many numbers as
// the table holds for a table. Reports and answers false when the node is anything else.
bool ReadWeightValues(const Weight &w, const Node *node, int *values) {
    const int limit = InSixteenths(w) ? MaxScaling : MaxWeight;
    const char *what = InSixteenths(w) ? "scalings in sixteenths" : "weights";
    if (!w.table) {
        IntLookupResult r = GetAsInt(node, "");
        if (r.result_code != OK) {
            Print(0, "%s ignored: a whole number is needed.\n", w.name);
            return false;
        }
        if (r.result < -limit || r.result > limit) {
            Print(0, "%s = %d ignored: %s lie between %d and %d.\n", w.name, r.result, what, -limit,
                  limit);
            return false;
        }
        values[0] = r.result;
        return true;
    }
    ListLookupResult list = GetAsList(node, "");
    if (list.result_code != OK || ListLength(list.result) != w.count ||
        GetAsIntArray(node, "", values, unsigned(w.count)).result_code != OK) {
        Print(0, "%s ignored: a list of %d whole numbers is needed.\n", w.name, w.count);
        return false;
    }
    for (int i = 0; i < w.count; i++)
        if (values[i] < -limit || values[i] > limit) {
            Print(0, "%s ignored: %s lie between %d and %d.\n", w.name, what, -limit, limit);
            return false;
        }
    return true;
}

void StoreWeight(const Weight &w, const int *values) {
    std::string echo = w.name;
    echo += ':';
    for (int i = 0; i < w.count; i++) {
        w.values[i] = values[i];
        echo += ' ' + std::to_string(values[i]);
    }
    Print(0, "%s\n", echo.c_str());
}

void ReportUnknownPieceKey(const char *key, const Node *, void *piece) {
    if (strcmp(key, "value") != 0)
        Print(0, "%s.%s ignored: no weight of that name.\n", static_cast<const char *>(piece), key);
}

// One top-level entry of the document: a weight, or a piece already read, or a report.
void ReadEntry(const char *key, const Node *node, void *changed) {
    if (const PieceKey *piece = FindPieceKey(key)) {
        if (node->type != DICT)
            Print(0, "%s ignored: the value goes under it, as %s.\n", key, piece->path);
        else
            ForEachEntry(node, ReportUnknownPieceKey, const_cast<char *>(key));
        return;
    }
    const Weight *w = FindWeight(key);
    if (!w) {
        Print(0, "%s ignored: no weight of that name.\n", key);
        return;
    }
    if (strcmp(w->name, PieceValueWeight) == 0) {
        Print(0,
              "%s ignored: the piece values are knight.value, bishop.value, rook.value and "
              "queen.value.\n",
              key);
        return;
    }
    std::vector<int> values(size_t(w->count));
    if (!ReadWeightValues(*w, node, values.data())) return;
    StoreWeight(*w, values.data());
    *static_cast<bool *>(changed) = true;
}

} // namespace

bool ReadScoringConfig(const char *file_name) {
    FILE *f = OpenInputFile(file_name); // says why when it cannot
    if (!f) return false;
    char *text = ReadWholeFile(f);
    // A file that cannot be read to its end is no empty configuration.
    bool unreadable = ferror(f) != 0;
    int read_error = errno;
    fclose(f);
    if (unreadable) {
        free(text);
        Print(0, "Can't read %s: %s\n", file_name, strerror(read_error));
        return false;
    }
    if (!text) {
        Print(0, "Configuration file %s is too large.\n", file_name);
        return false;
    }
    bool changed = false;
    Node *doc = ParseYaml(text);
    if (doc) {
        changed = StorePieceValues(doc);
        ForEachEntry(doc, ReadEntry, &changed);
        FreeYaml(doc);
    }
    free(text);
    return changed;
}
