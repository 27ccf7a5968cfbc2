#include "board/position.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/print.h"
#include "board/random.h"

bool Chess960 = false;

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

// Gives the signed cell value, positive for White's upper-case letters and negative for Black's.
// Zero means the character is no piece, which ReadBoard relies on to try digits and slashes next.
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

// The castling field's letters as written ("" for "-"), at most eight kept; *text moves past it.
void ReadCastling(const char **text, char letters[9]) {
    const char *s = *text;
    int n = 0;
    letters[0] = '\0';
    if (*s == '-') {
        *text = s + 1;
        return;
    }
    const char *start = s;
    for (; *s && std::strchr("KQkqABCDEFGHabcdefgh", *s); s++)
        if (n < 8) letters[n++] = *s;
    letters[n] = '\0';
    if (s != start && *s) s++; // the separator after the letters
    *text = s;
}

int8_t ReadEnPassant(const char **text) {
    const char *s = *text;
    if (*s == '-') {
        *text = s + 1;
        return 0;
    }
    if (s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8') {
        *text = s + 2;
        // "e3" gives 4 + 8 * 2 = 20. Zero would be a1, which can never be an en-passant target, so
        // it is free to mean none.
        return int8_t((s[0] - 'a') + 8 * (s[1] - '1'));
    }
    while (*s && !IsBlank(*s))
        s++; // not a square: the field is skipped
    *text = s;
    return 0;
}

// The rights a castling field's letters grant; those whose king and rook are not where the letter
// says (or, outside Chess960, not at home) would let castling move a piece that is not there, and
// their letters go to dropped.
void GrantCastling(Position *p, const char *letters, char dropped[9]) {
    p->castle = 0;
    std::memset(p->castling, 0, sizeof p->castling);
    std::memset(p->castle_kept, 15, sizeof p->castle_kept);
    int n = 0;
    for (const char *l = letters; *l; l++) {
        const int c = (*l >= 'a' && *l <= 'z') ? Black : White;
        const char upper = char(c == Black ? *l - 'a' + 'A' : *l);
        const int rank = c == White ? 0 : 7;
        const int8_t king = int8_t(c == White ? King : -King);
        const int8_t rook = int8_t(c == White ? Rook : -Rook);
        int kf = -1, rf = -1;
        for (int f = 0; f < 8; f++)
            if (p->piece[MakeSquare(f, rank)] == king) kf = f;
        if (kf >= 0 && upper == 'K') {
            for (int f = 7; f > kf && rf < 0; f--)
                if (p->piece[MakeSquare(f, rank)] == rook) rf = f;
        } else if (kf >= 0 && upper == 'Q') {
            for (int f = 0; f < kf && rf < 0; f++)
                if (p->piece[MakeSquare(f, rank)] == rook) rf = f;
        } else if (kf >= 0 && upper - 'A' != kf &&
                   p->piece[MakeSquare(upper - 'A', rank)] == rook) {
            rf = upper - 'A';
        }
        if (rf >= 0 && !Chess960 && (kf != 4 || (rf != 0 && rf != 7))) rf = -1;
        if (rf < 0) {
            dropped[n++] = *l;
            continue;
        }
        const int side = rf > kf ? 0 : 1;
        if (p->castle & CastleMask[c][side])
            continue; // a second letter for one side: the first holds
        const int from = MakeSquare(kf, rank), rook_from = MakeSquare(rf, rank);
        const int to = MakeSquare(side == 0 ? 6 : 2, rank);
        const int rook_to = MakeSquare(side == 0 ? 5 : 3, rank);
        auto span = [](int a, int b) { // a to b, both included
            BitBoard set = 0;
            for (int sq = a < b ? a : b; sq <= (a < b ? b : a); sq++)
                set |= SetMask(sq);
            return set;
        };
        const BitBoard own = SetMask(from) | SetMask(rook_from);
        CastleRule &rule = p->castling[c][side];
        rule.move = MakeMove(from, to, side == 0 ? ShortCastleMove : LongCastleMove) |
                    move_t((rf ^ (side == 0 ? 7 : 0)) << CastleRookShift);
        rule.empty = (span(from, to) | span(rook_from, rook_to)) & ~own;
        rule.path = span(from, to) & ~SetMask(from);
        p->castle = int8_t(p->castle | CastleMask[c][side]);
        p->castle_kept[from] =
            int8_t(p->castle_kept[from] & ~(CastleMask[c][0] | CastleMask[c][1]));
        p->castle_kept[rook_from] = int8_t(p->castle_kept[rook_from] & ~CastleMask[c][side]);
    }
    dropped[n] = '\0';
}

// An en-passant square needs the pawn that just made the double step and the two empty squares
// it passed; anything else would make an en-passant capture remove a piece that is not there.
int8_t PossibleEnPassant(const Position *p, int8_t ep, int turn) {
    if (ep == 0) return 0;
    int dir = turn == White ? -8 : 8; // toward the pawn that moved
    int wantedRank = turn == White ? 5 : 2;
    int8_t pawn = turn == White ? -Pawn : Pawn;
    // With White to move and e6 (44) as target, dir is -8: e7 (52) must be empty and e5 (36) must
    // hold a black pawn. The rank test comes first and keeps both neighbouring indices on the
    // board.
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
    for (unsigned int i = 0; i < 2 * AtkTableBytes / sizeof(__m256i); i++)
        _mm256_store_si256(d + i, _mm256_load_si256(s + i));
}

void CopyFrameSse2(AtkFrame *to, const AtkFrame *from) {
    auto *d = reinterpret_cast<__m128i *>(to);
    const auto *s = reinterpret_cast<const __m128i *>(from);
#pragma GCC unroll 64
    for (unsigned int i = 0; i < 2 * AtkTableBytes / sizeof(__m128i); i++)
        _mm_store_si128(d + i, _mm_load_si128(s + i));
}

// The CPU data must be initialised before it is queried, because this runs during static
// initialisation, possibly ahead of the runtime's own set-up.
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
    std::memcpy(to->to, from->to, sizeof to->to);
    std::memcpy(to->fr, from->fr, sizeof to->fr);
#endif
}

AtkFrame *NewFrames(unsigned int count) {
    // The size is a multiple of the alignment, as aligned_alloc requires, since sizeof includes
    // the padding for alignas. The memory is not cleared.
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
void ReportDropped(const char *rights, int8_t ep) {
    char square[3] = {};
    const bool castle = *rights != '\0';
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
    if (AttackersBy(p, p->king_sq[waiting], p->turn))
        return waiting == White ? "White is in check with Black to move"
                                : "Black is in check with White to move";
    return nullptr;
}

void FillTables(Position *p) {
    std::memset(p->frame->to, 0, AtkTableBytes);
    std::memset(p->frame->fr, 0, AtkTableBytes);
    for (int c = White; c <= Black; c++) {
        for (BitBoard set = p->mask[c][0]; set;) {
            int sq = Poplsb(&set);
            AtkSet(p, p->piece[sq] < 0 ? -p->piece[sq] : p->piece[sq], c, sq);
        }
    }
    p->frame->fresh = true;
}

void RecalcAttacks(Position *p) {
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
    FillTables(p);
}

bool ReadEPD(Position *p, const char *text, const char **rest) {
    // Shares p's game log; the tables go to a frame of its own, and both are copied back only
    // when the set-up is legal.
    Position work = *p;
    AtkFrame tables;
    tables.fresh = false;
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
    char letters[9], dropped[9];
    ReadCastling(&s, letters);
    GrantCastling(&work, letters, dropped);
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
    ReportDropped(dropped, work.en_passant ? 0 : ep);
    work.ply = 0;
    work.act_log = work.game_log;
    work.act_log->irrev_count = 0;
    work.frames[0] = tables;
    UseFrame(&work, work.frames);
    *p = work;
    if (rest) *rest = s;
    return true;
}

void CastlingField(const Position *p, char *out) {
    int n = 0;
    for (int c = White; c <= Black; c++) {
        for (int side = 0; side < 2; side++) {
            if (!(p->castle & CastleMask[c][side])) continue;
            const move_t move = p->castling[c][side].move;
            const int rook_from = CastleRookSquare(move), king = MoveFrom(move);
            // X-FEN: the letter K or Q names the outermost rook on its side.
            bool outermost = true;
            const int step = side == 0 ? 1 : -1;
            for (int sq = rook_from + step;
                 SquareRank(sq) == SquareRank(king) && sq >= 0 && sq < 64; sq += step)
                if (p->piece[sq] == p->piece[rook_from]) outermost = false;
            char letter = outermost ? "KQ"[side] : char('A' + SquareFile(rook_from));
            out[n++] = c == White ? letter : char(letter - 'A' + 'a');
        }
    }
    if (!n) out[n++] = '-';
    out[n] = '\0';
}

void Chess960Rank(int n, char *out) {
    if (n < 0 || n > 959) n = 518;
    for (int f = 0; f < 8; f++)
        out[f] = 0;
    out[8] = '\0';
    out[2 * (n % 4) + 1] = 'B'; // the light-squared bishop: b, d, f or h
    n /= 4;
    out[2 * (n % 4)] = 'B'; // the dark-squared one: a, c, e or g
    n /= 4;
    // The others on the files still empty, counted from a: the queen, the knights, then R, K, R.
    auto put = [out](int index, char piece) {
        for (int f = 0; f < 8; f++)
            if (!out[f] && index-- == 0) {
                out[f] = piece;
                return;
            }
    };
    put(n % 6, 'Q');
    n /= 6;
    static const int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                       {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    put(knights[n][1], 'N'); // the second first: placing it leaves the first one's count as it is
    put(knights[n][0], 'N');
    put(0, 'R');
    put(0, 'K');
    put(0, 'R');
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
