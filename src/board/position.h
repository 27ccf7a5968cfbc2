// The position record with its lazily kept attack tables, EPD set-up and copying.
#pragma once

#include <cstdint>

#include "board/inline.h"
#include "board/magic.h"
#include "board/movedata.h"
#include "board/types.h"

// Entry k belongs to the position after k half-moves.
struct GameLog {
    move_t move;         // the move made from this position (NullMove for a null move)
    int8_t captured;     // captured cell value; +1 / -1 for an en-passant capture
    int8_t castle;       // castle of this position
    int8_t en_passant;   // en_passant of this position
    uint8_t irrev_count; // half-moves since the last irreversible one (saturates at 255)
    hash_t hash_key;     // hkey of this position, written when a move is made from it
    hash_t pawn_key;     // pkey of this position, written likewise
};

// The attack tables of one position of the game. DoMove only steps up to the next frame and marks
// it stale, UndoMove steps back to the frame below: a make/unmake costs no table work. The first
// reader of a stale frame fills it (from the frame below and the move when that one is fresh, else
// from the board), so nodes that nobody asks about (perft leaves, illegal moves, table cut-offs)
// never pay for their tables.
struct alignas(64) AtkFrame {
    BitBoard to[64]; // [s]: squares attacked by the piece on s
    BitBoard fr[64]; // [s]: squares whose pieces (either colour) attack s
    bool fresh;      // to and fr describe the board of this frame
};
constexpr unsigned int AtkTableBytes = 64 * sizeof(BitBoard);

// Castling of one colour to one side (0 the king's side, where the king ends on the g-file; 1 the
// queen's side, c-file), fixed by the set-up: standard chess has the king on e1/e8 and the rooks in
// the corners, Chess960 any of its start files.
struct CastleRule {
    move_t move;    // its move code (the king's two squares and the rook's file, see inline.h)
    BitBoard empty; // every square the king and rook cross or reach, but their own two squares
    BitBoard path;  // the squares the king crosses or reaches, its own aside: none may be attacked
};

struct Position {
    BitBoard mask[2][7]; // [colour][0] all pieces, [colour][type] one kind
    BitBoard sliding_pieces;
    hash_t hkey;
    hash_t pkey;
    GameLog *game_log; // owned by the position
    GameLog *act_log;  // always game_log + ply
    unsigned int game_log_size;
    int material[2];
    int non_pawn[2];
    uint16_t out_of_book_cnt[2];
    uint16_t ply;
    // The set-up's place in the game, from its full-move number: (number - 1) * 2, plus 1 with
    // Black to move. Move numbers count on from it.
    uint16_t first_ply;
    int8_t piece[64];  // +type White, -type Black, 0 empty
    int8_t castle;     // rights 1, 2 (White), 4, 8 (Black)
    int8_t en_passant; // target square, 0 for none
    int8_t turn;
    int8_t king_sq[2];
    int8_t material_signature[2]; // bit (type - 1) per kind owned, pawn .. queen
    CastleRule castling[2][2];    // [colour][side], valid while the right is held
    int8_t castle_kept[64];       // rights kept when a piece leaves or arrives on the square
    // Owned by the position, game_log_size frames: the current one and those of the moves below it
    // (a null move keeps its frame, so the current frame's index is at most ply).
    AtkFrame *frames;
    AtkFrame *frame; // the current one (read it through Attacks, AtkTo and AtkFrom)
};

constexpr unsigned int InitialGameLogSize = 40;

// The game is Chess960 (set by the driver: the interfaces' variant, the console's "new960").
// Set-ups then read castling rights for a king and rooks on any files of the first rank, in X-FEN
// ("KQkq" for the outermost rooks, a file letter for an inner one) or Shredder-FEN ("HAha"), and
// coordinates write castling as the king taking its own rook ("e1h1"). Off, the rights need the
// king on e1/e8 and the rooks in the corners, as in standard chess.
extern bool Chess960;

// The FEN castling field of p: "KQkq" letters (in Chess960 a rook's file letter where the
// letter would name another rook), "-" without rights. out takes at least 5 characters.
void CastlingField(const Position *p, char *out);

// The placement of start position number n (0 to 959) of Chess960 in its standard numbering (518
// is the standard one) as the first rank's piece letters, "RNBQKBNR" for 518. out takes 9.
void Chess960Rank(int n, char *out);

// Room for count frames, 64-byte aligned, released with std::free (exits when memory runs out).
AtkFrame *NewFrames(unsigned int count);

// The tables of *from copied to *to in the widest steps the processor has (to stays stale).
void CopyFrame(AtkFrame *to, const AtkFrame *from);

inline void UseFrame(Position *p, AtkFrame *frame) {
    p->frame = frame;
}

// Fills the current frame's tables for the board (domove.cpp).
void RefreshAttacks(Position *p);

// The current frame, filled first if it is stale. Filling it does not change the position, so a
// reader holding a const position may ask.
inline const AtkFrame *Attacks(const Position *p) {
    if (!p->frame->fresh) [[unlikely]]
        RefreshAttacks(const_cast<Position *>(p));
    return p->frame;
}
// [s]: the squares the piece on s attacks.
inline const BitBoard *AtkTo(const Position *p) {
    return Attacks(p)->to;
}
// [s]: the squares whose pieces (either colour) attack s.
inline const BitBoard *AtkFrom(const Position *p) {
    return Attacks(p)->fr;
}

// The number of the move the side to move is about to make, as the game record numbers it: the
// set-up's full-move number (1 when its text has none), and White's moves start a new number (a
// game set up at "b ... 0 2" goes 2... then 3.).
inline int MoveNumber(const Position *p) {
    const int ply = p->first_ply + p->ply;
    return p->turn == White ? (ply + 1) / 2 + 1 : ply / 2 + 1;
}

// The largest full-move number a set-up keeps; a larger or missing one counts as 1.
constexpr int MaxFullMoveNumber = 9999;

// The set-up's ply in the game for a full-move number; out of range, the game counts from 1.
uint16_t FirstPly(long fullmove, int turn);

// A new position at the standard start (out_of_book_cnt {0, 0}). Exits when memory runs out.
Position *InitialPosition();

// A new position from EPD/FEN text (out_of_book_cnt {3, 3}), *rest as for ReadEPD. When the text
// does not describe a legal position, prints "Illegal position: <reason>" and returns a null
// pointer, so the caller keeps whatever position it had.
Position *CreatePositionFromEPD(const char *epd, const char **rest = nullptr);

// A deep copy: its own game log and attack frames.
Position *ClonePosition(const Position *src);
void FreePosition(Position *p); // null is ignored

// Sets p up from the position fields of EPD/FEN text; when rest is given, *rest is set to the
// text after them (an EPD record's operations). Missing fields take the defaults (White to
// move, no castling, no en passant, move 1); the full-move number comes from the FEN's last
// field; castling rights without king and rook at home (see Chess960) and an impossible en-passant
// square are dropped, and the dropped ones named in one line. Returns false, after printing
// "Illegal position: <reason>", for a rank of more than eight squares or with the digit 0 or 9,
// more than eight ranks, a board without exactly one king per side, with material no game can
// reach, with a pawn on the first or last rank, with the side not to move in check, or a
// side-to-move field other than "w" or "b"; p and *rest are then unchanged.
bool ReadEPD(Position *p, const char *text, const char **rest = nullptr);

// Null when p's placement is a legal set-up (one king each; at most 16 men and 8 pawns a side,
// and no more pieces beyond the starting set than missing pawns; no pawn on ranks 1 and 8; side
// not to move not in check), else the reason. Needs p's attack tables (call RecalcAttacks first).
const char *IllegalPositionReason(const Position *p);

// Recomputes every derived field from piece, mask[c][0], castle, en_passant and turn (the attack
// tables in the current frame).
void RecalcAttacks(Position *p);
// Just the current frame's tables from the pieces (the other fields must be right).
void FillTables(Position *p);

// Reports an attack update for a cell that holds no piece with the board (board/display.cpp)
// and aborts.
[[noreturn]] void AtkSetPanic(Position *p, int type, int color, int square);

// Attack set of a piece of the given type and colour on sq for the occupancy occ.
inline BitBoard PieceAttacks(int type, int color, int sq, BitBoard occ) {
    switch (type) {
    case Pawn:
        return PawnEPM[color][sq];
    case Knight:
        return KnightEPM[sq];
    case Bishop:
        return BishopAttacks(sq, occ);
    case Rook:
        return RookAttacks(sq, occ);
    case Queen:
        return QueenAttacks(sq, occ);
    case King:
        return KingEPM[sq];
    default:
        return 0;
    }
}

// The current frame's to[square] = the attacks of the piece with the current occupancy, mirrored
// into its fr.
inline void AtkSet(Position *p, int type, int color, int square) {
    if (type < Pawn || type > King) AtkSetPanic(p, type, color, square);
    BitBoard set = PieceAttacks(type, color, square, p->mask[White][0] | p->mask[Black][0]);
    p->frame->to[square] = set;
    BitBoard bit = SetMask(square);
    while (set)
        p->frame->fr[Poplsb(&set)] |= bit;
}

inline int TypeOf(int cell) {
    return cell < 0 ? -cell : cell;
}

inline BitBoard Occupied(const Position *p) {
    return p->mask[White][0] | p->mask[Black][0];
}

// The pieces of side that attack sq: from the tables when they are fresh, else from the lookups
// (what a test right after DoMove asks, without filling the frame).
inline BitBoard AttackersBy(const Position *p, int sq, int side) {
    const BitBoard *own = p->mask[side];
    if (p->frame->fresh) return p->frame->fr[sq] & own[0];
    const BitBoard occ = Occupied(p);
    return (PawnEPM[side ^ 1][sq] & own[Pawn]) | (KnightEPM[sq] & own[Knight]) |
           (KingEPM[sq] & own[King]) | (BishopAttacks(sq, occ) & (own[Bishop] | own[Queen])) |
           (RookAttacks(sq, occ) & (own[Rook] | own[Queen]));
}
