#include "board/position.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/print.h"
#include "board/random.h"

namespace {
constexpr const char *InitialEPD = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
const char *SkipBlanks(const char *s) {
    while (IsBlank(*s))
        s++;
    return s;
}

int PieceOfLetter(char c) {
    switch (c) {
    case 'P':
        return Pawn;
    case 'N':
        return Knight;
    case 'B':
        return Bishop;
    case 'R':
        return Rook;
    case 'Q':
        return Queen;
    case 'K':
        return King;
    case 'p':
        return -Pawn;
    case 'n':
        return -Knight;
    case 'b':
        return -Bishop;
    case 'r':
        return -Rook;
    case 'q':
        return -Queen;
    case 'k':
        return -King;
    default:
        return 0;
    }
}

// Reads the board field into p's cells and colour sets; returns the text after it, or null with
// reason set when a rank holds more than eight squares.
const char *ReadBoard(Position *p, const char *s, const char **reason) {
    static char message[64];
    std::memset(p->piece, 0, sizeof p->piece);
    p->mask[White][0] = p->mask[Black][0] = 0;
    int rank = 7, file = 0;
    for (; *s; s++) {
        char c = *s;
        int advance = 0, cell = PieceOfLetter(c);
        if (IsBlank(c)) return s + 1;
        if (c == '/') {
            if (rank == 0) {
                // The side to move may follow the slash after rank 1; a board character means
                // a ninth rank ("b" reads as Black to move).
                if (s[1] && std::strchr("12345678/-pnrqkPNBRQK", s[1])) {
                    *reason = "more than eight ranks";
                    return nullptr;
                }
                return s + 1;
            }
            rank--;
            file = 0;
            continue;
        }
        if (cell != 0 || c == '-')
            advance = 1;
        else if (c >= '1' && c <= '8')
            advance = c - '0';
        else if (c == '0' || c == '9') {
            // Skipping the digit would read a different position without a word.
            std::snprintf(message, sizeof message, "rank %d has the digit %c", rank + 1, c);
            *reason = message;
            return nullptr;
        } else
            continue;
        if (file + advance > 8) {
            std::snprintf(message, sizeof message, "rank %d has more than eight squares", rank + 1);
            *reason = message;
            return nullptr;
        }
        if (cell != 0) {
            int sq = MakeSquare(file, rank);
            p->piece[sq] = int8_t(cell);
            p->mask[cell > 0 ? White : Black][0] |= SetMask(sq);
        }
        file += advance;
    }
    return s;
}

int8_t ReadCastling(const char **text) {
    const char *s = *text;
    int8_t castle = 0;
    if (*s == '-') {
        *text = s + 1;
        return 0;
    }
    const char *start = s;
    if (*s == 'K') castle |= 1, s++;
    if (*s == 'Q') castle |= 2, s++;
    if (*s == 'k') castle |= 4, s++;
    if (*s == 'q') castle |= 8, s++;
    if (s != start && *s) s++; // the separator after the letters
    *text = s;
    return castle;
}

int8_t ReadEnPassant(const char **text) {
    const char *s = *text;
    if (*s == '-') {
        *text = s + 1;
        return 0;
    }
    if (s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8') {
        *text = s + 2;
        return int8_t((s[0] - 'a') + 8 * (s[1] - '1'));
    }
    while (*s && !IsBlank(*s))
        s++; // not a square: the field is skipped
    *text = s;
    return 0;
}

// Rights whose king and rook are not at home would let castling move a piece that is not there.
int8_t PossibleCastling(const Position *p, int8_t castle) {
    static const struct {
        int8_t right, king, rook, cell;
    } homes[4] = {{1, e1, h1, Rook}, {2, e1, a1, Rook}, {4, e8, h8, -Rook}, {8, e8, a8, -Rook}};
    for (const auto &h : homes) {
        int8_t kingCell = h.cell > 0 ? King : -King;
        if (p->piece[h.king] != kingCell || p->piece[h.rook] != h.cell) castle &= int8_t(~h.right);
    }
    return castle;
}

// An en-passant square needs the pawn that just made the double step and the two empty squares
// it passed; anything else would make an en-passant capture remove a piece that is not there.
int8_t PossibleEnPassant(const Position *p, int8_t ep, int turn) {
    if (ep == 0) return 0;
    int dir = turn == White ? -8 : 8; // toward the pawn that moved
    int wantedRank = turn == White ? 5 : 2;
    int8_t pawn = turn == White ? -Pawn : Pawn;
    if (SquareRank(ep) != wantedRank || p->piece[ep] != 0 || p->piece[ep - dir] != 0 ||
        p->piece[ep + dir] != pawn)
        return 0;
    return ep;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number standing alone as a field: digits up to a blank, the end, a line end or ";".
bool ReadNumberField(const char **text, long *value) {
    const char *s = *text;
    if (!IsDigit(*s)) return false;
    long v = 0;
    for (; IsDigit(*s); s++)
        v = v < 1000000 ? v * 10 + (*s - '0') : v;
    if (*s && !IsBlank(*s) && *s != '\r' && *s != '\n' && *s != ';') return false;
    *value = v;
    *text = SkipBlanks(s);
    return true;
}

// The FEN's half-move clock and full-move number, when the text has them: the full-move number
// (0 when absent), the text moved past both. EPD operations follow where they would stand.
long ReadMoveCounters(const char **text) {
    long halfmove = 0, fullmove = 0;
    if (ReadNumberField(text, &halfmove)) ReadNumberField(text, &fullmove);
    return fullmove;
}

void AllocFailed(const char *message) {
    Print(0, "%s", message);
    std::exit(1);
}

Position *NewPosition() {
    Position *p = static_cast<Position *>(std::calloc(1, sizeof(Position)));
    if (!p) AllocFailed("Cannot allocate Position.\n");
    p->game_log = static_cast<GameLog *>(std::calloc(InitialGameLogSize, sizeof(GameLog)));
    if (!p->game_log) AllocFailed("Cannot allocate GameLog.\n");
    p->game_log_size = InitialGameLogSize;
    p->act_log = p->game_log;
    p->frames = NewFrames(InitialGameLogSize);
    std::memset(p->frames, 0, sizeof(AtkFrame));
    UseFrame(p, p->frames);
    return p;
}
} // namespace

// The set-up's ply in the game for a full-move number; out of range, the game counts from 1.
uint16_t FirstPly(long fullmove, int turn) {
    if (fullmove < 1 || fullmove > MaxFullMoveNumber) fullmove = 1;
    return uint16_t((fullmove - 1) * 2 + (turn == Black ? 1 : 0));
}

#if defined(__x86_64__)
namespace {
// Unrolled: the compiler turns a copy loop or a plain assignment of the record into a string
// instruction that is slow to start.
__attribute__((target("avx2"))) void CopyFrameAvx2(AtkFrame *to, const AtkFrame *from) {
    auto *d = reinterpret_cast<__m256i *>(to);
    const auto *s = reinterpret_cast<const __m256i *>(from);
#pragma GCC unroll 32
    for (unsigned int i = 0; i < sizeof(AtkFrame) / sizeof(__m256i); i++)
        _mm256_store_si256(d + i, _mm256_load_si256(s + i));
}

void CopyFrameSse2(AtkFrame *to, const AtkFrame *from) {
    auto *d = reinterpret_cast<__m128i *>(to);
    const auto *s = reinterpret_cast<const __m128i *>(from);
#pragma GCC unroll 64
    for (unsigned int i = 0; i < sizeof(AtkFrame) / sizeof(__m128i); i++)
        _mm_store_si128(d + i, _mm_load_si128(s + i));
}

const bool HasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
} // namespace
#endif

void CopyFrame(AtkFrame *to, const AtkFrame *from) {
#if defined(__x86_64__)
    if (HasAvx2)
        CopyFrameAvx2(to, from);
    else
        CopyFrameSse2(to, from);
#else
    *to = *from;
#endif
}

AtkFrame *NewFrames(unsigned int count) {
    void *room = std::aligned_alloc(alignof(AtkFrame), count * sizeof(AtkFrame));
    if (!room) AllocFailed("Cannot allocate the attack tables.\n");
    return static_cast<AtkFrame *>(room);
}

namespace {
// More than a side can have: sixteen men, eight pawns, and pieces beyond the starting set only as
// many as its missing pawns could have become (bishops counted by square colour).
const char *ImpossibleMaterial(const Position *p) {
    static char message[80];
    static const char *const side[2] = {"White", "Black"};
    constexpr BitBoard LightSquares = 0x55aa55aa55aa55aaULL;
    for (int c = White; c <= Black; c++) {
        const int pawns = Popcount(p->mask[c][Pawn]);
        auto beyond = [](int count, int start) { return count > start ? count - start : 0; };
        const int promoted = beyond(Popcount(p->mask[c][Knight]), 2) +
                             beyond(Popcount(p->mask[c][Bishop] & LightSquares), 1) +
                             beyond(Popcount(p->mask[c][Bishop] & ~LightSquares), 1) +
                             beyond(Popcount(p->mask[c][Rook]), 2) +
                             beyond(Popcount(p->mask[c][Queen]), 1);
        if (Popcount(p->mask[c][0]) > 16)
            std::snprintf(message, sizeof message, "%s has more than 16 pieces", side[c]);
        else if (pawns > 8)
            std::snprintf(message, sizeof message, "%s has more than 8 pawns", side[c]);
        else if (promoted > 8 - pawns)
            std::snprintf(message, sizeof message,
                          "%s has more promoted pieces (%d) than missing pawns (%d)", side[c],
                          promoted, 8 - pawns);
        else
            continue;
        return message;
    }
    return nullptr;
}

// One line for what the set-up left out of the text: castling rights without their king and rook
// at home, an en-passant square no pawn has just passed.
void ReportDropped(int8_t castle, int8_t ep) {
    char rights[5] = {}, square[3] = {};
    int n = 0;
    for (int i = 0; i < 4; i++)
        if (castle & (1 << i)) rights[n++] = "KQkq"[i];
    if (ep) square[0] = char('a' + SquareFile(ep)), square[1] = char('1' + SquareRank(ep));
    if (castle && ep)
        Print(0,
              "Castling rights %s (king or rook not at home) and en-passant square %s (no pawn "
              "has just passed it) dropped\n",
              rights, square);
    else if (castle)
        Print(0, "Castling rights %s dropped (king or rook not at home)\n", rights);
    else if (ep)
        Print(0, "En-passant square %s dropped (no pawn has just passed it)\n", square);
}
} // namespace

const char *IllegalPositionReason(const Position *p) {
    static const char *const noKing[2] = {"White has no king", "Black has no king"};
    static const char *const kings[2] = {"White has more than one king",
                                         "Black has more than one king"};
    for (int c = White; c <= Black; c++) {
        int n = Popcount(p->mask[c][King]);
        if (n == 0) return noKing[c];
        if (n > 1) return kings[c];
    }
    if (const char *reason = ImpossibleMaterial(p)) return reason;
    if ((p->mask[White][Pawn] | p->mask[Black][Pawn]) & 0xff000000000000ffULL)
        return "pawn on the first or last rank";
    int waiting = p->turn ^ 1;
    if (p->atk_from[p->king_sq[waiting]] & p->mask[p->turn][0])
        return waiting == White ? "White is in check with Black to move"
                                : "Black is in check with White to move";
    return nullptr;
}

void RecalcAttacks(Position *p) {
    std::memset(p->atk_to, 0, AtkTableBytes);
    std::memset(p->atk_from, 0, AtkTableBytes);
    for (int c = White; c <= Black; c++)
        for (int t = Pawn; t <= King; t++)
            p->mask[c][t] = 0;
    p->sliding_pieces = 0;
    p->hkey = p->pkey = 0;
    for (int c = White; c <= Black; c++)
        p->material[c] = p->non_pawn[c] = p->material_signature[c] = 0;

    for (int c = White; c <= Black; c++) {
        for (BitBoard set = p->mask[c][0]; set;) {
            int sq = Poplsb(&set);
            int t = p->piece[sq] < 0 ? -p->piece[sq] : p->piece[sq];
            if (t < Pawn || t > King) continue; // AtkSet below reports the inconsistency
            p->mask[c][t] |= SetMask(sq);
            p->material[c] += Value[t];
            if (t >= Bishop && t <= Queen) p->sliding_pieces |= SetMask(sq);
            if (t != Pawn) p->non_pawn[c] += Value[t];
            p->hkey ^= HashKeys[c][t][sq];
            if (t == Pawn) p->pkey ^= HashKeys[c][Pawn][sq];
            if (t != King) p->material_signature[c] |= int8_t(1 << (t - 1));
        }
    }
    for (int c = White; c <= Black; c++)
        p->king_sq[c] = int8_t(p->mask[c][King] ? Lsb(p->mask[c][King]) : 0);
    p->hkey ^= HashKeysCastle[p->castle];
    if (p->turn == Black) p->hkey ^= STMKey;
    if (p->en_passant) p->hkey ^= HashKeysEP[p->en_passant];
    for (int c = White; c <= Black; c++) {
        for (BitBoard set = p->mask[c][0]; set;) {
            int sq = Poplsb(&set);
            AtkSet(p, p->piece[sq] < 0 ? -p->piece[sq] : p->piece[sq], c, sq);
        }
    }
}

bool ReadEPD(Position *p, const char *text, const char **rest) {
    // Shares p's game log; the tables go to a frame of its own, and both are copied back only
    // when the set-up is legal.
    Position work = *p;
    AtkFrame tables;
    UseFrame(&work, &tables);
    const char *reason = nullptr;
    const char *s = ReadBoard(&work, text, &reason);
    if (!s) {
        Print(0, "Illegal position: %s\n", reason);
        return false;
    }
    s = SkipBlanks(s);
    work.turn = White;
    if (*s && *s != '\n' && *s != '\r') {
        if (*s != 'w' && *s != 'b') {
            Print(0, "Illegal position: the side to move is not w or b\n");
            return false;
        }
        work.turn = int8_t(*s++ == 'w' ? White : Black);
    }
    s = SkipBlanks(s);
    const int8_t castle = ReadCastling(&s);
    work.castle = PossibleCastling(&work, castle);
    s = SkipBlanks(s);
    const int8_t ep = ReadEnPassant(&s);
    work.en_passant = PossibleEnPassant(&work, ep, work.turn);
    s = SkipBlanks(s);
    work.first_ply = FirstPly(ReadMoveCounters(&s), work.turn);
    RecalcAttacks(&work);
    if ((reason = IllegalPositionReason(&work))) {
        Print(0, "Illegal position: %s\n", reason);
        return false;
    }
    ReportDropped(int8_t(castle & ~work.castle), work.en_passant ? 0 : ep);
    work.ply = 0;
    work.act_log = work.game_log;
    work.act_log->irrev_count = 0;
    work.frames[0] = tables;
    UseFrame(&work, work.frames);
    *p = work;
    if (rest) *rest = s;
    return true;
}

Position *InitialPosition() {
    Position *p = NewPosition();
    ReadEPD(p, InitialEPD);
    p->out_of_book_cnt[White] = p->out_of_book_cnt[Black] = 0;
    return p;
}

Position *CreatePositionFromEPD(const char *epd, const char **rest) {
    Position *p = NewPosition();
    if (!ReadEPD(p, epd, rest)) {
        FreePosition(p);
        return nullptr;
    }
    p->out_of_book_cnt[White] = p->out_of_book_cnt[Black] = 3;
    return p;
}

Position *ClonePosition(const Position *src) {
    Position *p = static_cast<Position *>(std::malloc(sizeof(Position)));
    if (!p) AllocFailed("Cannot allocated Position.\n");
    std::memcpy(p, src, sizeof(Position));
    p->game_log = static_cast<GameLog *>(std::malloc(src->game_log_size * sizeof(GameLog)));
    if (!p->game_log) AllocFailed("Cannot allocate GameLog.\n");
    std::memcpy(p->game_log, src->game_log, src->game_log_size * sizeof(GameLog));
    p->act_log = p->game_log + (src->act_log - src->game_log);
    p->frames = NewFrames(src->game_log_size);
    const auto used = src->frame - src->frames + 1;
    std::memcpy(p->frames, src->frames, size_t(used) * sizeof(AtkFrame));
    UseFrame(p, p->frames + used - 1);
    return p;
}

void FreePosition(Position *p) {
    if (!p) return;
    std::free(p->game_log);
    std::free(p->frames);
    std::free(p);
}
