#include "eval/score_config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "board/types.h"
#include "db/input_file.h"
#include "eval/yaml.h"

namespace {

constexpr size_t ReadChunk = 1024;
// A scoring configuration is a few lines; refusing giant inputs keeps "conf /dev/zero" harmless.
constexpr size_t MaxConfigBytes = size_t(16) << 20;

// The whole file as one NUL-terminated text, or null when it is too large.
char *ReadWholeFile(FILE *f) {
    size_t capacity = ReadChunk, used = 0;
    char *text = static_cast<char *>(malloc(capacity));
    abort_if_allocation_failed(text);
    for (;;) {
        if (capacity - used < ReadChunk) {
            if (capacity >= MaxConfigBytes) {
                free(text);
                return nullptr;
            }
            capacity *= 2;
            text = static_cast<char *>(realloc(text, capacity));
            abort_if_allocation_failed(text);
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

struct PieceKey {
    const char *path;
    const char *message;
    int piece;
};

constexpr PieceKey PieceKeys[] = {
    {"knight.value", "Knight value: %d\n", Knight},
    {"bishop.value", "Bishop value: %d\n", Bishop},
    {"rook.value", "Rook value: %d\n", Rook},
    {"queen.value", "Queen value: %d\n", Queen},
};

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
    Node *doc = parse_yaml(text);
    if (doc) {
        for (const PieceKey &key : PieceKeys) {
            IntLookupResult r = get_as_int(doc, key.path);
            if (r.result_code != OK) continue;
            if (r.result < MinPieceValue || r.result > MaxPieceValue) {
                Print(0, "%s = %d ignored: piece values lie between %d and %d.\n", key.path,
                      r.result, MinPieceValue, MaxPieceValue);
                continue;
            }
            Print(0, key.message, r.result);
            Value[key.piece] = r.result;
            changed = true;
        }
        free_yaml(doc);
    }
    free(text);
    return changed;
}
