#include "board/domove.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "board/init.h"
#include "board/random.h"

namespace {
inline void PutPiece(Position *p, int c, int type, int sq) {
    BitBoard bit = SetMask(sq);
    p->piece[sq] = int8_t(c == White ? type : -type);
    p->mask[c][0] |= bit;
    p->mask[c][type] |= bit;
    if (IsSliding(type)) p->sliding_pieces |= bit;
}

inline void LiftPiece(Position *p, int c, int type, int sq) {
    BitBoard keep = ~SetMask(sq);
    p->mask[c][0] &= keep;
    p->mask[c][type] &= keep;
    p->sliding_pieces &= keep;
}

// Room in the game log and the frames for the position after one more half-move.
inline void MakeRoom(Position *p) {
    unsigned int next = p->ply + 1u;
    if (next >= p->game_log_size) GrowGameLog(p, next);
}

inline void Advance(Position *p) {
    unsigned int next = p->ply + 1u;
    p->ply = uint16_t(next);
    p->act_log = p->game_log + next;
}

} // namespace

void GrowGameLog(Position *p, unsigned int newPly) {
    if (newPly > 0xffff) {
        Print(0, "Game too long: more than %u half-moves.\n", 0xffffu);
        std::exit(1);
    }
    // ply is 16 bits wide: the log never needs more than 65536 entries.
    unsigned int size = p->game_log_size * 2 > 0x10000 ? 0x10000 : p->game_log_size * 2;
    GameLog *log = static_cast<GameLog *>(std::realloc(p->game_log, size * sizeof(GameLog)));
    if (!log) {
        Print(0, "Cannot grow GameLog.\n");
        std::exit(1);
    }
    p->game_log = log;
    p->act_log = log + p->ply;
    AtkFrame *frames = NewFrames(size);
    const auto used = p->frame - p->frames + 1;
    std::memcpy(frames, p->frames, size_t(used) * sizeof(AtkFrame));
    std::free(p->frames);
    p->frames = frames;
    UseFrame(p, frames + used - 1);
    p->game_log_size = size;
}

namespace {
inline BitBoard SliderAttacks(int type, int sq, BitBoard occ) {
    return type == Bishop ? BishopAttacks(sq, occ)
           : type == Rook ? RookAttacks(sq, occ)
                          : QueenAttacks(sq, occ);
}

// The updates below rewrite the frame f, a copy of the tables before the move, for the board
// after it.

// Flips the bits of column sq of fr on the squares of diff: to[sq] changed by diff.
inline void FlipColumn(AtkFrame *f, int sq, BitBoard diff) {
    BitBoard bit = SetMask(sq);
    for (; diff; diff &= diff - 1)
        f->fr[unsigned(std::countr_zero(diff))] ^= bit;
}

inline void Replace(AtkFrame *f, int sq, BitBoard now) {
    FlipColumn(f, sq, f->to[sq] ^ now);
    f->to[sq] = now;
}

// The moving piece leaves from and arrives on to with the set now.
inline void ReplaceMover(AtkFrame *f, int from, int to, BitBoard now) {
    BitBoard gone = f->to[from], diff = f->to[to] ^ now;
    f->to[from] = 0;
    f->to[to] = now;
    FlipColumn(f, from, gone);
    FlipColumn(f, to, diff);
}

// New attack sets for the sliders in set, whose lines ran into a square that was emptied or filled.
inline void ReplaceSliders(const Position *p, AtkFrame *f, BitBoard set) {
    BitBoard occ = Occupied(p);
    while (set) {
        int s = Poplsb(&set);
        Replace(f, s, SliderAttacks(TypeOf(p->piece[s]), s, occ));
    }
}

// The sliders in set looked at from, which the move emptied, or at to, which it filled (or, for a
// capture, kept filled: what lies beyond it was hidden already): each sees on through from as far
// as from's own queen lines now reach, and nothing beyond to. One lookup for from serves them all.
inline void Reslide(AtkFrame *f, BitBoard set, int from, int to, BitBoard occ) {
    const BitBoard opened = QueenAttacks(from, occ);
    while (set) {
        int s = Poplsb(&set);
        BitBoard old = f->to[s];
        BitBoard gained = Ray[s][from] & opened & (BitBoard(0) - ((old >> from) & 1));
        Replace(f, s, (old | gained) & ~Ray[s][to]);
    }
}

} // namespace

// King and rook leave before either arrives: in Chess960 one may land where the other stood, or
// stay where it is.
void DoCastle(Position *p, move_t move) {
    const int c = p->turn, from = MoveFrom(move), to = MoveTo(move);
    const int rf = CastleRookSquare(move), rt = CastleRookTarget(move);
    p->piece[from] = p->piece[rf] = 0;
    LiftPiece(p, c, King, from);
    LiftPiece(p, c, Rook, rf);
    PutPiece(p, c, King, to);
    PutPiece(p, c, Rook, rt);
    p->king_sq[c] = int8_t(to);
    p->hkey ^= HashKeys[c][King][from] ^ HashKeys[c][King][to] ^ HashKeys[c][Rook][rf] ^
               HashKeys[c][Rook][rt];
    p->castle &= int8_t(~(CastleMask[c][0] | CastleMask[c][1]));
}

void UndoCastle(Position *p, move_t move) {
    const int c = p->turn, from = MoveFrom(move), to = MoveTo(move);
    const int rf = CastleRookSquare(move), rt = CastleRookTarget(move);
    p->piece[to] = p->piece[rt] = 0;
    LiftPiece(p, c, King, to);
    LiftPiece(p, c, Rook, rt);
    PutPiece(p, c, King, from);
    PutPiece(p, c, Rook, rf);
    p->king_sq[c] = int8_t(from);
}

namespace {
// The tables after castling: the sliders whose lines met one of the four squares see anew. (The
// rook's new square held nothing or the king, so a slider standing there now is the rook, whose
// set is the one just given it.)
void CastleTables(const Position *p, AtkFrame *f, move_t move) {
    const int from = MoveFrom(move), to = MoveTo(move);
    const int rf = CastleRookSquare(move), rt = CastleRookTarget(move);
    BitBoard sliders =
        p->sliding_pieces & ~SetMask(rf) & (f->fr[from] | f->fr[rf] | f->fr[to] | f->fr[rt]);
    Replace(f, from, 0);
    Replace(f, rf, 0);
    Replace(f, to, KingEPM[to]);
    Replace(f, rt, RookAttacks(rt, Occupied(p)));
    ReplaceSliders(p, f, sliders);
}
} // namespace

namespace {
// Value without pawns, for non_pawn.
constexpr int PieceValue(int type) {
    return type == Pawn ? 0 : Value[type];
}

// The piece of colour o and type u on sq leaves the board (captured).
inline void TakeOff(Position *p, int o, int u, int sq) {
    BitBoard bit = SetMask(sq);
    p->mask[o][0] ^= bit;
    p->mask[o][u] ^= bit;
    if (IsSliding(u)) p->sliding_pieces ^= bit;
    p->material[o] -= Value[u];
    p->non_pawn[o] -= PieceValue(u);
    if (!p->mask[o][u]) p->material_signature[o] &= int8_t(~(1 << (u - 1)));
    p->hkey ^= HashKeys[o][u][sq];
    if (u == Pawn) p->pkey ^= HashKeys[o][Pawn][sq];
}

// And back (the keys come from the game log).
inline void PutBack(Position *p, int o, int u, int sq) {
    BitBoard bit = SetMask(sq);
    p->mask[o][0] ^= bit;
    p->mask[o][u] ^= bit;
    if (IsSliding(u)) p->sliding_pieces ^= bit;
    p->material[o] += Value[u];
    p->non_pawn[o] += PieceValue(u);
    p->material_signature[o] |= int8_t(1 << (u - 1));
}

// Every move but castling: the mover of type t goes from -> to and arrives as type n (t but for
// a promotion); a capture on to or an en-passant capture on x (x >= 0) takes a piece.
inline void DoPlain(Position *p, move_t move, int c, int from, int to, int t) {
    const int o = c ^ 1;
    const BitBoard fromBit = SetMask(from), toBit = SetMask(to);
    if (move & CaptureMove) {
        int v = p->piece[to];
        p->act_log->captured = int8_t(v);
        TakeOff(p, o, TypeOf(v), to);
    } else if (move & EnPassantMove) {
        int x = to ^ 8;
        p->act_log->captured = p->piece[x];
        TakeOff(p, o, Pawn, x);
        p->piece[x] = 0;
    }

    int n = t;
    p->mask[c][0] ^= fromBit | toBit;
    if (IsSliding(t)) p->sliding_pieces ^= fromBit;
    if (int promo = PromoType(move)) {
        n = promo;
        p->mask[c][Pawn] ^= fromBit;
        p->mask[c][n] ^= toBit;
        if (IsSliding(n)) p->sliding_pieces ^= toBit;
        p->material[c] += Value[n] - Value[Pawn];
        p->non_pawn[c] += Value[n];
        p->material_signature[c] |= int8_t(1 << (n - 1));
        if (!p->mask[c][Pawn]) p->material_signature[c] &= int8_t(~1);
        p->pkey ^= HashKeys[c][Pawn][from];
    } else {
        p->mask[c][t] ^= fromBit | toBit;
        if (IsSliding(t)) p->sliding_pieces ^= toBit;
        if (t == Pawn) p->pkey ^= HashKeys[c][Pawn][from] ^ HashKeys[c][Pawn][to];
        if (t == King) p->king_sq[c] = int8_t(to);
    }
    p->hkey ^= HashKeys[c][t][from] ^ HashKeys[c][n][to];
    p->piece[from] = 0;
    p->piece[to] = int8_t(c == White ? n : -n);
    p->castle &= int8_t(p->castle_kept[from] & p->castle_kept[to]);
}

// The tables after any other move, the mover now on to.
inline void PlainTables(const Position *p, AtkFrame *f, move_t move) {
    const int from = MoveFrom(move), to = MoveTo(move);
    const int cell = p->piece[to];
    // Sliders whose lines reach a square that empties or fills; a capture keeps `to` filled.
    BitBoard reach = f->fr[from];
    int x = -1;
    if (move & EnPassantMove) {
        x = to ^ 8;
        reach |= f->fr[x] | f->fr[to];
    } else if (!(move & CaptureMove)) {
        reach |= f->fr[to];
    }
    const BitBoard occ = Occupied(p);
    ReplaceMover(f, from, to, PieceAttacks(TypeOf(cell), cell > 0 ? White : Black, to, occ));
    const BitBoard sliders = reach & p->sliding_pieces & ~(SetMask(from) | SetMask(to));
    if (x >= 0) {
        Replace(f, x, 0);
        ReplaceSliders(p, f, sliders);
    } else {
        Reslide(f, sliders, from, to, occ);
    }
}

inline void UndoPlain(Position *p, move_t move, int c, int from, int to) {
    const int o = c ^ 1;
    const BitBoard fromBit = SetMask(from), toBit = SetMask(to);
    const int n = TypeOf(p->piece[to]);
    int t = n;
    p->mask[c][0] ^= fromBit | toBit;
    if (PromoType(move)) {
        t = Pawn;
        p->mask[c][n] ^= toBit;
        p->mask[c][Pawn] ^= fromBit;
        if (IsSliding(n)) p->sliding_pieces ^= toBit;
        p->material[c] += Value[Pawn] - Value[n];
        p->non_pawn[c] -= Value[n];
        if (!p->mask[c][n]) p->material_signature[c] &= int8_t(~(1 << (n - 1)));
        p->material_signature[c] |= 1;
    } else {
        p->mask[c][t] ^= fromBit | toBit;
        if (IsSliding(t)) p->sliding_pieces ^= fromBit | toBit;
        if (t == King) p->king_sq[c] = int8_t(from);
    }
    p->piece[from] = int8_t(c == White ? t : -t);
    p->piece[to] = 0;
    if (move & CaptureMove) {
        int v = p->act_log->captured;
        p->piece[to] = int8_t(v);
        PutBack(p, o, TypeOf(v), to);
    } else if (move & EnPassantMove) {
        int x = to ^ 8;
        p->piece[x] = p->act_log->captured;
        PutBack(p, o, Pawn, x);
    }
}
} // namespace

void DoMove(Position *p, move_t move) {
    const int c = p->turn;
    const int from = MoveFrom(move), to = MoveTo(move);
    MakeRoom(p);
    AtkFrame *next = p->frame + 1;
    next->fresh = false;
    UseFrame(p, next);
    GameLog *log = p->act_log;
    const int8_t oldCastle = p->castle, oldEp = p->en_passant;
    log->castle = oldCastle;
    log->en_passant = oldEp;
    log->hash_key = p->hkey;
    log->pawn_key = p->pkey;
    const int t = TypeOf(p->piece[from]);

    if (move & CastleMoves)
        DoCastle(p, move);
    else
        DoPlain(p, move, c, from, to, t);

    hash_t hkey = p->hkey ^ STMKey;
    if (p->castle != oldCastle) hkey ^= HashKeysCastle[oldCastle] ^ HashKeysCastle[p->castle];
    int ep = 0;
    if ((move & DoubleStepMove) && (p->mask[c ^ 1][Pawn] & PawnEPM[c][to ^ 8])) ep = to ^ 8;
    p->en_passant = int8_t(ep);
    if (ep != oldEp) hkey ^= HashKeysEP[oldEp] ^ HashKeysEP[ep];
    p->hkey = hkey;

    log->move = move;
    uint8_t irrev = log->irrev_count;
    Advance(p);
    p->act_log->irrev_count =
        ((move & IrreversibleMoves) || t == Pawn) ? 0 : uint8_t(irrev == 255 ? 255 : irrev + 1);
    p->turn = int8_t(c ^ 1);
}

void RefreshAttacks(Position *p) {
    AtkFrame *f = p->frame;
    // The move that entered this frame, when the one below is fresh (null moves keep the frame).
    move_t move = 0;
    // (A frame outside the position's own, as a copy's, has no frame below.)
    const uintptr_t at = (reinterpret_cast<uintptr_t>(f) - reinterpret_cast<uintptr_t>(p->frames)) /
                         sizeof(AtkFrame);
    if (at > 0 && at < p->game_log_size && (f - 1)->fresh) {
        for (const GameLog *log = p->act_log; log != p->game_log && !move;)
            if ((--log)->move != NullMove) move = log->move;
    }
    if (!move) {
        FillTables(p);
        return;
    }
    CopyFrame(f, f - 1);
    if (move & CastleMoves)
        CastleTables(p, f, move);
    else
        PlainTables(p, f, move);
    f->fresh = true;
}

void UndoMove(Position *p, move_t move) {
    const int c = p->turn ^ 1;
    p->turn = int8_t(c);
    p->ply--;
    p->act_log--;
    UseFrame(p, p->frame - 1);
    if (move & CastleMoves)
        UndoCastle(p, move);
    else
        UndoPlain(p, move, c, MoveFrom(move), MoveTo(move));
    const GameLog *log = p->act_log;
    p->castle = log->castle;
    p->en_passant = log->en_passant;
    p->hkey = log->hash_key;
    p->pkey = log->pawn_key;
}

void DoNull(Position *p) {
    MakeRoom(p);
    GameLog *log = p->act_log;
    log->move = NullMove;
    log->castle = p->castle;
    log->en_passant = p->en_passant;
    log->hash_key = p->hkey;
    if (p->en_passant) {
        p->hkey ^= HashKeysEP[0] ^ HashKeysEP[p->en_passant];
        p->en_passant = 0;
    }
    Advance(p);
    p->act_log->irrev_count = 0;
    p->turn ^= 1;
    p->hkey ^= STMKey;
}

void UndoNull(Position *p) {
    p->turn ^= 1;
    p->ply--;
    p->act_log--;
    p->en_passant = p->act_log->en_passant;
    p->hkey = p->act_log->hash_key;
}

void DoSideChange(Position *p) {
    const uint8_t irrev = p->act_log->irrev_count;
    DoNull(p);
    p->act_log->irrev_count = uint8_t(irrev == 255 ? 255 : irrev + 1);
}

void UndoSideChange(Position *p) {
    UndoNull(p);
}

bool UndoLast(Position *p) {
    if (p->ply == 0) return false;
    const move_t last = (p->act_log - 1)->move;
    if (last == NullMove)
        UndoSideChange(p);
    else
        UndoMove(p, last);
    return true;
}
