#include "db/pgn.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "base/print.h"
#include "base/replace_file.h"
#include "board/domove.h"
#include "board/draw.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/eco.h"
#include "db/input_file.h"

namespace {

constexpr int LineSize = 1024;

// scanMove's line and cursor; the text after a token stays here for the next call. A line
// longer than the buffer comes in pieces: lineCut tells that the piece in the buffer is not
// the line's end, lineStart that it is the line's beginning.
char buffer[LineSize];
size_t x = 0;
bool haveLine = false;
bool lineCut = false;
bool lineStart = true;

char DateBuf[16];
char TimeBuf[16];
char HostNameBuf[256];

bool IsMoveSeparator(char c) {
    return c == ' ' || c == '.' || c == '\n' || c == '\r' || c == '\t';
}

void SkipToLineEnd(FILE *fin) {
    int c;
    while ((c = fgetc(fin)) != EOF && c != '\n') {
    }
}

// The buffer holds a whole line's beginning that starts with "[", unread.
bool TagLineWaiting() {
    return haveLine && lineStart && x == 0 && buffer[0] == '[';
}

bool EndsToken(char c) {
    return IsMoveSeparator(c) || c == '{' || c == '(';
}

// A full buffer without the line feed: the line goes on in the file.
bool PieceIsCut(const char *piece) {
    size_t len = strlen(piece), room = LineSize - 1 - size_t(piece - buffer);
    return len > 0 && piece[len - 1] != '\n' && len == room;
}

bool NextMoveLine(FILE *fin) {
    lineStart = !lineCut;
    if (!fgets(buffer, sizeof buffer, fin)) {
        haveLine = lineCut = false;
        return false;
    }
    x = 0;
    haveLine = true;
    lineCut = PieceIsCut(buffer);
    return true;
}

void DropRestOfLine(FILE *fin) {
    if (lineCut) SkipToLineEnd(fin);
    lineCut = false;
    haveLine = false;
}

// The buffer ends inside a token that the line continues: moves the token's beginning to the
// front and reads on behind it. False when the token fills the whole buffer (then it cannot
// be a move) or the file ends.
bool CarryToken(FILE *fin, size_t *start) {
    size_t len = x - *start;
    if (*start == 0) return false;
    memmove(buffer, buffer + *start, len);
    *start = 0;
    x = len;
    lineStart = false;
    if (!fgets(buffer + len, int(sizeof buffer - len), fin)) {
        buffer[len] = '\0';
        lineCut = false;
        return false;
    }
    lineCut = PieceIsCut(buffer + len);
    return true;
}

// Passes over the rest of a token too long for the buffer; false at end of file.
bool SkipTokenRest(FILE *fin) {
    for (;;) {
        if (!NextMoveLine(fin)) return false;
        while (buffer[x] && !EndsToken(buffer[x]))
            x++;
        if (buffer[x] || !lineCut) return true;
    }
}

void CopyTagValue(char *dest, size_t size, const char *value, size_t len) {
    if (len >= size) len = size - 1;
    memcpy(dest, value, len);
    dest[len] = '\0';
}

// [Name "value"]: the name ends at a blank or a quote; the value lies between the quotes
// (an empty pair of quotes is an empty value); an unquoted value ends at a blank or "]".
void ParseTagLine(const char *line, PGNHeader *header) {
    const char *p = line + 1;
    const char *name = p;
    while (*p && *p != ' ' && *p != '"' && *p != ']' && *p != '\n' && *p != '\r')
        p++;
    size_t name_len = p - name;
    while (*p == ' ' || *p == '\t')
        p++;
    const char *value;
    size_t len;
    if (*p == '"') {
        value = ++p;
        while (*p && *p != '"' && *p != '\n' && *p != '\r')
            p++;
        len = p - value;
    } else {
        value = p;
        while (*p && *p != ' ' && *p != ']' && *p != '\n' && *p != '\r')
            p++;
        len = p - value;
        if (len == 0) return; // a tag without a value
    }
    struct TextTag {
        const char *name;
        char *dest;
        size_t size;
    };
    const TextTag text_tags[] = {
        {"Event", header->event, sizeof header->event},
        {"Site", header->site, sizeof header->site},
        {"Date", header->date, sizeof header->date},
        {"Round", header->round, sizeof header->round},
        {"White", header->white, sizeof header->white},
        {"Black", header->black, sizeof header->black},
        {"Result", header->result, sizeof header->result},
        {"FEN", header->fen, sizeof header->fen},
    };
    auto is = [&](const char *tag) {
        return strlen(tag) == name_len && !strncmp(name, tag, name_len);
    };
    for (const TextTag &tag : text_tags) {
        if (is(tag.name)) {
            CopyTagValue(tag.dest, tag.size, value, len);
            return;
        }
    }
    char number[16];
    CopyTagValue(number, sizeof number, value, len);
    if (is("Variant")) {
        char variant[32];
        CopyTagValue(variant, sizeof variant, value, len);
        header->chess960 = !strcasecmp(variant, "Chess960") || !strcasecmp(variant, "Chess 960") ||
                           !strcasecmp(variant, "Fischerandom");
    }
    if (is("WhiteElo")) header->white_elo = atoi(number);
    if (is("BlackElo")) header->black_elo = atoi(number);
}

bool IsResultToken(const char *t) {
    return !strcmp(t, "*") || !strcmp(t, "1-0") || !strcmp(t, "0-1") || !strcmp(t, "1/2-1/2");
}

// Consumes a comment whose "{" is already consumed; false at end of file.
bool SkipComment(FILE *fin) {
    for (;;) {
        char *end = strchr(buffer + x, '}');
        if (end) {
            x = end - buffer + 1;
            return true;
        }
        if (!NextMoveLine(fin)) return false;
    }
}

// Consumes a variation whose "(" is already consumed; false at end of file.
bool SkipVariation(FILE *fin) {
    int level = 1;
    for (;;) {
        for (; buffer[x]; x++) {
            if (buffer[x] == '(') level++;
            if (buffer[x] == ')' && --level == 0) {
                x++;
                return true;
            }
        }
        if (!NextMoveLine(fin)) return false;
    }
}

const char *MakeHostName() {
    snprintf(HostNameBuf, sizeof HostNameBuf, "%s", "Your computer");
    return HostNameBuf;
}

void MakeDateTime() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(DateBuf, sizeof DateBuf, "%Y.%m.%d", &local);
    strftime(TimeBuf, sizeof TimeBuf, "%H:%M:%S", &local);
}

constexpr char InitialFEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Placement, side, castling rights, en-passant square, half-move clock and move number of p.
void WriteFEN(const Position *p, char *out, size_t size) {
    static const char letters[] = " PNBRQK";
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int cell = p->piece[rank * 8 + file];
            if (!cell) {
                empty++;
                continue;
            }
            if (empty) put(char('0' + empty));
            empty = 0;
            char letter = letters[cell > 0 ? cell : -cell];
            put(cell > 0 ? letter : char(tolower(letter)));
        }
        if (empty) put(char('0' + empty));
        if (rank) put('/');
    }
    put(' ');
    put(p->turn == White ? 'w' : 'b');
    put(' ');
    char rights[9];
    CastlingField(p, rights);
    for (const char *r = rights; *r; r++)
        put(*r);
    put(' ');
    if (p->en_passant) {
        put(char('a' + (p->en_passant & 7)));
        put(char('1' + (p->en_passant >> 3)));
    } else {
        put('-');
    }
    out[n] = '\0';
    snprintf(out + n, size - n, " %d %d", p->act_log->irrev_count, MoveNumber(p));
}

// Width the move number "%d. " adds to the line, counted as an estimate.
int MoveNumberWidth(int ply) {
    return ply <= 18 ? 3 : ply <= 98 ? 4 : 5;
}

// fprintf to a file being replaced, keeping the reason of a failed write.
__attribute__((format(printf, 2, 3))) void Put(ReplacementFile *rf, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (vfprintf(rf->f, fmt, args) < 0) NoteReplacementError(rf);
    va_end(args);
}

} // namespace

void ResetPGNReader() {
    haveLine = lineCut = false;
    lineStart = true;
    x = 0;
    buffer[0] = '\0';
}

int ScanHeader(FILE *fin, PGNHeader *header) {
    memset(header, 0, sizeof *header);
    char line[LineSize];
    // A tag line that ended the previous game's moves is this header's first line; anything
    // else the move scanner still holds belongs to the previous game.
    bool pending = TagLineWaiting();
    bool pending_cut = lineCut;
    if (pending)
        memcpy(line, buffer, sizeof line);
    else
        DropRestOfLine(fin);
    ResetPGNReader();
    bool in_header = false;
    while (pending || fgets(line, sizeof line, fin)) {
        size_t len = strlen(line);
        bool cut = pending ? pending_cut : len == sizeof line - 1 && line[len - 1] != '\n';
        pending = false;
        if (in_header && line[0] != '[') {
            // Movetext that starts right below the tags must not be lost, nor the rest of
            // its line.
            if (cut || strspn(line, " \t\r\n") != len) {
                memcpy(buffer, line, sizeof buffer);
                x = 0;
                haveLine = true;
                lineCut = cut;
            }
            return 0;
        }
        if (cut) SkipToLineEnd(fin); // the rest of an overlong tag or skipped line
        if (line[0] == '[') {
            ParseTagLine(line, header);
            in_header = true;
        }
    }
    return 1;
}

int ScanMove(FILE *fin, char *nextMove, size_t size) {
    for (;;) {
        if (!haveLine && !NextMoveLine(fin)) return 1;
        // A game without a result token ends where the next one's tags begin.
        if (TagLineWaiting()) return 1;
        while (IsMoveSeparator(buffer[x]))
            x++;
        char c = buffer[x];
        if (c == '\0') {
            haveLine = false;
            continue;
        }
        if (c == '{') {
            x++;
            if (!SkipComment(fin)) return 1;
            continue;
        }
        if (c == '(') {
            x++;
            if (!SkipVariation(fin)) return 1;
            continue;
        }
        if (c == ';' ||
            (c == '%' && x == 0 && lineStart)) { // comment or escape up to the line's end
            DropRestOfLine(fin);
            continue;
        }
        size_t start = x;
        for (;;) {
            while (buffer[x] && !EndsToken(buffer[x]))
                x++;
            if (buffer[x] || !lineCut || !CarryToken(fin, &start)) break;
        }
        if (start == 0 && x == LineSize - 1 && lineCut) { // too long to be a move
            if (!SkipTokenRest(fin)) return 1;
            continue;
        }
        size_t len = x - start;
        if (buffer[x] && IsMoveSeparator(buffer[x])) x++;
        char token[LineSize];
        memcpy(token, buffer + start, len);
        token[len] = '\0';
        if (IsResultToken(token)) return 1;
        // Glyphs written as marks ("Bb5!?") are not part of the move.
        while (len > 1 && (token[len - 1] == '!' || token[len - 1] == '?'))
            token[--len] = '\0';
        bool castling_with_zeros = !strncmp(token, "0-0", 3);
        if ((isdigit(static_cast<unsigned char>(token[0])) && !castling_with_zeros) ||
            token[0] == '$')
            continue;
        if (len + 1 > size) continue; // cannot be a move
        memcpy(nextMove, token, len + 1);
        return 0;
    }
}

void WriteGame(Position *p, const char *file_name, const char *white, const char *black,
               const char *given_result) {
    if (p->ply == 0) return;
    // Written beside the target and moved over it at the end, so that a full disk never
    // leaves a cut or empty game in place of the last good one.
    ReplacementFile file;
    if (!OpenReplacement(&file, file_name, "w")) {
        Print(0, "Can't save game to %s: %s\n", file_name, strerror(errno));
        return;
    }
    const char *end_text = GameEnd(p);
    char result[8] = "*";
    if (end_text) {
        size_t len = strcspn(end_text, " ");
        CopyTagValue(result, sizeof result, end_text, len);
    } else if (given_result && IsResultToken(given_result)) {
        CopyTagValue(result, sizeof result, given_result, strlen(given_result));
        end_text = result;
    }
    MakeDateTime();
    Put(&file, "[Event \"Velk game\"]\n");
    Put(&file, "[Site \"%s\"]\n", MakeHostName());
    Put(&file, "[Date \"%s\"]\n", DateBuf);
    Put(&file, "[Time \"%s\"]\n", TimeBuf);
    Put(&file, "[Round \"?\"]\n");
    char eco[128];
    if (!Chess960 && FindEcoCode(p, eco)) Put(&file, "[ECO \"%.3s\"]\n", eco);
    Put(&file, "[White \"%s\"]\n", white);
    Put(&file, "[Black \"%s\"]\n", black);
    Put(&file, "[Result \"%s\"]\n", result);

    int n = p->ply;
    move_t *PGNMoveHistory = static_cast<move_t *>(malloc(sizeof(move_t) * n));
    if (!PGNMoveHistory) {
        AbandonReplacement(&file);
        Print(0, "Can't save game to %s: %s\n", file_name, strerror(ENOMEM));
        return;
    }
    for (int i = n - 1; i >= 0; i--) {
        PGNMoveHistory[i] = p->game_log[i].move;
        UndoLast(p);
    }
    char start[128];
    WriteFEN(p, start, sizeof start);
    if (Chess960) Put(&file, "[Variant \"Chess960\"]\n");
    if (Chess960 || strcmp(start, InitialFEN) != 0)
        Put(&file, "[SetUp \"1\"]\n[FEN \"%s\"]\n", start);
    Put(&file, "\n");
    int w = 0;
    // Numbered from the set-up's move number; a set-up game may begin with Black's move:
    // "12... e5 13. Nf3".
    if (p->turn == Black) {
        Put(&file, "%d... ", MoveNumber(p));
        w += MoveNumberWidth(p->first_ply + p->ply) + 2;
    }
    for (int i = 0; i < n; i++) {
        if (p->turn == White) {
            Put(&file, "%d. ", MoveNumber(p));
            w += MoveNumberWidth(p->first_ply + p->ply);
        }
        char san[16];
        SAN(p, PGNMoveHistory[i], san);
        Put(&file, "%s ", san); // a side change is written as the null move "--"
        w += int(strlen(san)) + 1;
        if (w > 67) {
            Put(&file, "\n");
            w = 0;
        }
        if (PGNMoveHistory[i] == NullMove)
            DoSideChange(p);
        else
            DoMove(p, PGNMoveHistory[i]);
    }
    free(PGNMoveHistory);
    Put(&file, "\n%s\n\n", end_text ? end_text : "*");
    if (!CommitReplacement(&file))
        Print(0, "Can't save game to %s: %s\n", file_name, strerror(errno));
}

// The null move "--" of a saved game: the side to move changed during it. Refused when it would
// leave the side not to move in check.
static void LoadSideChange(Position *p) {
    DoSideChange(p);
    if (IllegalPositionReason(p)) UndoSideChange(p);
}

GameLoad LoadGame(Position *p, const char *file_name, PGNHeader *tags) {
    FILE *fin = OpenInputFile(file_name);
    if (!fin) return GameLoad::CannotOpen;
    ResetPGNReader();
    PGNHeader header;
    GameLoad loaded = GameLoad::NoGame;
    const bool rules = Chess960;
    const bool scanned = ScanHeader(fin, &header) == 0;
    if (scanned) Chess960 = header.chess960; // the set-up reads its castling field by the rules
    if (scanned && (!header.fen[0] || ReadEPD(p, header.fen))) {
        loaded = GameLoad::Loaded;
        if (tags) *tags = header;
        char move_text[16];
        while (ScanMove(fin, move_text, sizeof move_text) == 0) {
            if (strcmp(move_text, "--") == 0) {
                LoadSideChange(p);
                continue;
            }
            move_t move = ParseSAN(p, move_text);
            if (move) DoMove(p, move);
        }
    }
    if (loaded != GameLoad::Loaded) Chess960 = rules;
    ResetPGNReader();
    fclose(fin);
    return loaded;
}
