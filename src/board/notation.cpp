#include "board/notation.h"

#include <cstring>

#include "base/print.h"
#include "board/domove.h"
#include "board/heap.h"
#include "board/inline.h"
#include "board/movegen.h"
#include "board/position.h"

namespace {

int TypeOn(const Position *p, int sq) {
    return p->piece[sq] < 0 ? -p->piece[sq] : p->piece[sq];
}

char FileLetter(int sq) {
    return char('a' + SquareFile(sq));
}
char RankDigit(int sq) {
    return char('1' + SquareRank(sq));
}
bool IsFileLetter(char c) {
    return c >= 'a' && c <= 'h';
}
bool IsRankDigit(char c) {
    return c >= '1' && c <= '8';
}

char *PutSquare(char *s, int sq) {
    *s++ = FileLetter(sq);
    *s++ = RankDigit(sq);
    return s;
}

char *PutText(char *s, const char *text) {
    while (*text)
        *s++ = *text++;
    return s;
}

// The from file, rank or square, when another piece of the same kind could legally go there too.
char *PutDisambiguation(Position *p, move_t move, int type, char *s) {
    const int fr = MoveFrom(move);
    const int to = MoveTo(move);
    BitBoard rivals = p->mask[p->turn][type] & AtkFrom(p)[to] & ~SetMask(fr);
    const move_t flags = p->piece[to] ? CaptureMove : 0;
    bool any = false, sameFile = false, sameRank = false;
    while (rivals) {
        const int sq = Poplsb(&rivals);
        if (!TryMove(p, MakeMove(sq, to, flags))) continue;
        any = true;
        sameFile |= SquareFile(sq) == SquareFile(fr);
        sameRank |= SquareRank(sq) == SquareRank(fr);
    }
    if (!any) return s;
    if (!sameFile) {
        *s++ = FileLetter(fr);
    } else if (!sameRank) {
        *s++ = RankDigit(fr);
    } else {
        s = PutSquare(s, fr);
    }
    return s;
}

char *PutCheckSuffix(Position *p, move_t move, char *s) {
    DoMove(p, move);
    if (InCheck(p, p->turn)) *s++ = LegalMoves(p, nullptr) == 0 ? '#' : '+';
    UndoMove(p, move);
    return s;
}

// Castling text: "O-O-O", "o-o-o" or "0-0-0" (long), or the same with two groups (short).
enum CastleText { NoCastleText, ShortCastleText, LongCastleText };

CastleText ReadCastleText(const char *text) {
    for (const char *form : {"O-O-O", "o-o-o", "0-0-0"})
        if (std::strncmp(text, form, 5) == 0) return LongCastleText;
    for (const char *form : {"O-O", "o-o", "0-0"})
        if (std::strncmp(text, form, 3) == 0) return ShortCastleText;
    return NoCastleText;
}

move_t CastleIfAllowed(Position *p, CastleText kind) {
    const move_t move = p->castling[p->turn][kind == LongCastleText ? 1 : 0].move;
    return MayCastle(p, move) && TryMove(p, move) ? move : 0;
}

// Piece type of an upper-case SAN letter (N, B, R, Q, K), Neutral for any other character.
int PieceOfLetter(char c) {
    const char *at = c ? std::strchr(PieceName + 2, c) : nullptr;
    return at ? int(at - PieceName) : Neutral;
}

struct SanFields {
    int piece = Pawn;
    int promotion = 0; // 0: none written
    int to_file = -1, to_rank = -1, from_file = -1, from_rank = -1;
};

// Reads the strict SAN characters; false on any character that has no place in SAN.
bool ReadSanFields(const char *text, SanFields *f) {
    for (const char *c = text; *c; c++) {
        if (*c == '#' || *c == '+' || *c == 'x') continue;
        if (IsRankDigit(*c)) {
            f->from_rank = f->to_rank;
            f->to_rank = *c - '1';
        } else if (IsFileLetter(*c)) {
            f->from_file = f->to_file;
            f->to_file = *c - 'a';
        } else if (*c == '=') {
            const int promo = PieceOfLetter(c[1]);
            if (promo == Neutral || promo == King) return false;
            f->promotion = promo;
            c++;
        } else if (const int type = PieceOfLetter(*c)) {
            f->piece = type;
        } else {
            return false;
        }
    }
    return true;
}

bool MatchesSan(const Position *p, move_t move, const SanFields &f) {
    const int fr = MoveFrom(move);
    const int to = MoveTo(move);
    if (TypeOn(p, fr) != f.piece) return false;
    if (SquareFile(to) != f.to_file || SquareRank(to) != f.to_rank) return false;
    if (f.from_file >= 0 && SquareFile(fr) != f.from_file) return false;
    if (f.from_rank >= 0 && SquareRank(fr) != f.from_rank) return false;
    if (f.promotion && PromoType(move) != f.promotion) return false;
    return true;
}

// "ed": a pawn capture from the first file to the second.
bool MatchesPawnCaptureShorthand(const Position *p, move_t move, const char *text) {
    const int fr = MoveFrom(move);
    return (move & CaptureOrEnPassant) && TypeOn(p, fr) == Pawn &&
           SquareFile(fr) == text[0] - 'a' && SquareFile(MoveTo(move)) == text[1] - 'a';
}

// Appends, in the order of PLegalMoves, exactly its moves of a piece of the given type onto to:
// the captures onto to, the quiet moves of each such piece in ascending order, the en-passant
// captures. Reading SAN thus skips generating every other move.
void GenMovesOnto(const Position *p, int type, int to, heap_t heap) {
    const int c = p->turn;
    const unsigned int first = heap->current_section->end;
    if (p->piece[to] && (p->piece[to] > 0) != (c == White)) GenTo(p, to, heap);
    // Pawn pushes and castling are not in the attack sets; every other quiet move is.
    BitBoard movers = p->mask[c][type];
    if (type != Pawn && type != King) movers &= AtkFrom(p)[to];
    while (movers)
        GenFrom(p, Poplsb(&movers), heap);
    if (type == Pawn && p->en_passant == to) GenEnpas(p, heap);
    unsigned int kept = first;
    for (unsigned int i = first; i < heap->current_section->end; i++)
        if (MoveTo(heap->data[i]) == to && TypeOn(p, MoveFrom(heap->data[i])) == type)
            heap->data[kept++] = heap->data[i];
    heap->current_section->end = kept;
}

// The first playable move the text names, or 0. A text that names moves of two different
// pieces or to two different squares names no move: it is ambiguous. Promotions that differ
// only in the piece are one move here (the first, the queen, is taken).
move_t ParseSanCandidates(Position *p, const char *text, heap_t heap, bool *ambiguous) {
    *ambiguous = false;
    const bool shorthand = IsFileLetter(text[0]) && IsFileLetter(text[1]) && text[2] == '\0';
    if (text[0] == '\0') return 0;

    SanFields fields;
    if (!shorthand && !ReadSanFields(text, &fields)) return 0;
    if (shorthand) {
        PLegalMoves(p, heap);
    } else {
        if (fields.to_file < 0 || fields.to_rank < 0) return 0; // no move matches without a square
        GenMovesOnto(p, fields.piece, MakeSquare(fields.to_file, fields.to_rank), heap);
    }
    move_t found = 0;
    for (unsigned i = heap->current_section->start; i < heap->current_section->end; i++) {
        const move_t move = heap->data[i];
        const bool matches =
            shorthand ? MatchesPawnCaptureShorthand(p, move, text) : MatchesSan(p, move, fields);
        if (!matches || !Playable(p, move)) continue;
        if (!found) {
            found = move;
        } else if (MoveFrom(move) != MoveFrom(found) || MoveTo(move) != MoveTo(found)) {
            *ambiguous = true;
            return 0;
        }
    }
    return found;
}

// Promotion piece of a typed letter in either case, Neutral for any other character.
int PromotionOfLetter(char c) {
    const int type = PieceOfLetter(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    return type == King ? Neutral : type;
}

// Reads a square ("e2") at *text and advances past it; -1 when there is none.
int ReadSquare(const char **text) {
    const char *c = *text;
    if (!IsFileLetter(c[0]) || !IsRankDigit(c[1])) return -1;
    *text = c + 2;
    return MakeSquare(c[0] - 'a', c[1] - '1');
}

move_t ParseCoordinateCandidates(const char *text, heap_t heap) {
    const int fr = ReadSquare(&text);
    if (fr < 0) return 0;
    // The writer puts "x" between the squares of a capture; people also type "-".
    if (*text == 'x' || *text == '-') text++;
    const int to = ReadSquare(&text);
    if (to < 0) return 0;
    const int promotion = PromotionOfLetter(*text);

    for (unsigned i = heap->current_section->start; i < heap->current_section->end; i++) {
        const move_t move = heap->data[i];
        // A castle is also written as the king taking its own rook (Chess960's way).
        if ((move & CastleMoves) && MoveFrom(move) == fr && CastleRookSquare(move) == to)
            return move;
        if (MoveFrom(move) != fr || MoveTo(move) != to) continue;
        if (PromoType(move) == 0) return move;
        if (PromoType(move) == promotion) return move;
        if (promotion == Neutral) return 0;
    }
    return 0;
}

} // namespace

char *SAN(Position *p, move_t move, char *buffer) {
    char *s = buffer;
    const int fr = MoveFrom(move);
    const int to = MoveTo(move);
    const int type = TypeOn(p, fr);

    // Not a move of the side to move (null move, empty code): nothing can be made on the board.
    if (move == 0 || move == NullMove || type == Neutral ||
        (p->piece[fr] < 0) != (p->turn == Black)) {
        std::strcpy(buffer, "--");
        return buffer;
    }

    if (move & ShortCastleMove) {
        s = PutText(s, "O-O");
    } else if (move & LongCastleMove) {
        s = PutText(s, "O-O-O");
    } else if (type == Pawn) {
        if (move & CaptureOrEnPassant) {
            *s++ = FileLetter(fr);
            *s++ = 'x';
        }
        s = PutSquare(s, to);
        if (const int promo = PromoType(move)) {
            *s++ = '=';
            *s++ = PieceName[promo];
        }
    } else {
        *s++ = PieceName[type];
        s = PutDisambiguation(p, move, type, s);
        if (move & CaptureOrEnPassant) *s++ = 'x';
        s = PutSquare(s, to);
    }
    s = PutCheckSuffix(p, move, s);
    *s = '\0';
    return buffer;
}

int CoordinateTarget(move_t move) {
    return (move & CastleMoves) && Chess960 ? CastleRookSquare(move) : MoveTo(move);
}

char *IcsSan(move_t move) {
    static char buffer[8];
    char *s = PutSquare(buffer, MoveFrom(move));
    if (move & CaptureOrEnPassant) *s++ = 'x';
    s = PutSquare(s, CoordinateTarget(move));
    if (const int promo = PromoType(move)) *s++ = PieceName[promo];
    *s = '\0';
    return buffer;
}

move_t ParseSanWithHeap(Position *p, const char *text, heap_t heap, bool *ambiguous) {
    bool named_two = false;
    if (ambiguous) *ambiguous = false;
    if (!text) return 0;
    if (const CastleText kind = ReadCastleText(text)) return CastleIfAllowed(p, kind);

    PushSection(heap);
    const move_t move = ParseSanCandidates(p, text, heap, &named_two);
    PopSection(heap);
    if (ambiguous) *ambiguous = named_two;
    return move;
}

move_t ParseSAN(Position *p, const char *text, bool *ambiguous) {
    heap_t heap = AllocateHeap();
    const move_t move = ParseSanWithHeap(p, text, heap, ambiguous);
    FreeHeap(heap);
    return move;
}

move_t ParseGsanInternal(Position *p, const char *text, heap_t heap) {
    if (!text) return 0;
    if (const CastleText kind = ReadCastleText(text)) return CastleIfAllowed(p, kind);

    PushSection(heap);
    LegalMoves(p, heap);
    const move_t move = ParseCoordinateCandidates(text, heap);
    PopSection(heap);
    return move;
}

move_t ParseGSAN(Position *p, const char *text) {
    heap_t heap = AllocateHeap();
    const move_t move = ParseGsanInternal(p, text, heap);
    FreeHeap(heap);
    return move;
}

void PlacementText(const char squares[64], char *out) {
    size_t n = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const char c = squares[rank * 8 + file];
            if (!c) {
                empty++;
                continue;
            }
            if (empty) out[n++] = char('0' + empty);
            empty = 0;
            out[n++] = c;
        }
        if (empty) out[n++] = char('0' + empty);
        if (rank) out[n++] = '/';
    }
    out[n] = '\0';
}
