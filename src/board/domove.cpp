#include "board/domove.h"

#include <array>
#include <cstdlib>

#include "base/print.h"
#include "board/init.h"
#include "board/random.h"

namespace {
inline int TypeOf(int cell) {
    return cell < 0 ? -cell : cell;
}

inline void PutPiece(Position *p, int c, int type, int sq) {
    BitBoard bit = SetMask(sq);
    p->piece[sq] = int8_t(c == White ? type : -type);
    p->mask[c][0] |= bit;
    p->mask[c][type] |= bit;
    if (is_sliding(type)) p->slidingPieces |= bit;
}

inline void LiftPiece(Position *p, int c, int type, int sq) {
    BitBoard keep = ~SetMask(sq);
    p->mask[c][0] &= keep;
    p->mask[c][type] &= keep;
    p->slidingPieces &= keep;
}

inline void Advance(Position *p) {
    unsigned int next = p->ply + 1u;
    if (next >= p->gameLogSize) GrowGameLog(p, next);
    p->ply = uint16_t(next);
    p->actLog = p->gameLog + next;
}

// Castling rights kept when a piece leaves or arrives on a square (king and rook homes).
constexpr std::array<int8_t, 64> RightsKept = [] {
    std::array<int8_t, 64> kept{};
    kept.fill(15);
    kept[a1] = 15 & ~2;
    kept[e1] = 15 & ~3;
    kept[h1] = 15 & ~1;
    kept[a8] = 15 & ~8;
    kept[e8] = 15 & ~12;
    kept[h8] = 15 & ~4;
    return kept;
}();
} // namespace

void GrowGameLog(Position *p, unsigned int newPly) {
    if (newPly > 0xffff) {
        Print(0, "Game too long: more than %u half-moves.\n", 0xffffu);
        std::exit(1);
    }
    // ply is 16 bits wide: the log never needs more than 65536 entries.
    unsigned int size = p->gameLogSize * 2 > 0x10000 ? 0x10000 : p->gameLogSize * 2;
    GameLog *log = static_cast<GameLog *>(std::realloc(p->gameLog, size * sizeof(GameLog)));
    if (!log) {
        Print(0, "Cannot grow GameLog.\n");
        std::exit(1);
    }
    p->gameLog = log;
    p->actLog = log + p->ply;
    p->gameLogSize = size;
}

void GainAttack(Position *p, int s, int x) {
    BitBoard bit = SetMask(s);
    for (int d = NextSQ[s][x]; d >= 0; d = NextSQ[s][d]) {
        p->atkTo[s] |= SetMask(d);
        p->atkFr[d] |= bit;
        if (p->piece[d]) break;
    }
}

void LooseAttack(Position *p, int s, int x) {
    BitBoard keep = ~SetMask(s);
    for (int d = NextSQ[s][x]; d >= 0; d = NextSQ[s][d]) {
        p->atkTo[s] &= ~SetMask(d);
        p->atkFr[d] &= keep;
        if (p->piece[d]) break;
    }
}

void GainAttacks(Position *p, int x) {
    for (BitBoard set = p->slidingPieces & p->atkFr[x]; set;)
        GainAttack(p, poplsb(&set), x);
}

void LooseAttacks(Position *p, int x) {
    for (BitBoard set = p->slidingPieces & p->atkFr[x]; set;)
        LooseAttack(p, poplsb(&set), x);
}

namespace {
inline void SetAttacks(Position *p, int sq, BitBoard set) {
    p->atkTo[sq] = set;
    BitBoard bit = SetMask(sq);
    while (set)
        p->atkFr[poplsb(&set)] |= bit;
}

inline void CastleRookSquares(move_t move, int from, int *rf, int *rt) {
    if (move & ShortCastleMove)
        *rf = from + 3, *rt = from + 1;
    else
        *rf = from - 4, *rt = from - 1;
}
} // namespace

void DoCastle(Position *p, move_t move) {
    int c = p->turn, from = M_FROM(move), to = M_TO(move), rf, rt;
    CastleRookSquares(move, from, &rf, &rt);
    AtkClr(p, from);
    AtkClr(p, rf);
    p->piece[from] = p->piece[rf] = 0;
    LiftPiece(p, c, King, from);
    LiftPiece(p, c, Rook, rf);
    PutPiece(p, c, King, to);
    PutPiece(p, c, Rook, rt);
    GainAttacks(p, from);
    SetAttacks(p, to, KingEPM[to]);
    SetAttacks(p, rt, rook_attacks(rt, p->mask[White][0] | p->mask[Black][0]));
    p->kingSq[c] = int8_t(to);
    p->hkey ^= HashKeys[c][King][from] ^ HashKeys[c][King][to] ^ HashKeys[c][Rook][rf] ^
               HashKeys[c][Rook][rt];
    p->castle &= int8_t(~(CastleMask[c][0] | CastleMask[c][1]));
}

void UndoCastle(Position *p, move_t move) {
    int c = p->turn, from = M_FROM(move), to = M_TO(move), rf, rt;
    CastleRookSquares(move, from, &rf, &rt);
    AtkClr(p, to);
    AtkClr(p, rt);
    LooseAttacks(p, from);
    p->piece[to] = p->piece[rt] = 0;
    LiftPiece(p, c, King, to);
    LiftPiece(p, c, Rook, rt);
    PutPiece(p, c, King, from);
    PutPiece(p, c, Rook, rf);
    SetAttacks(p, from, KingEPM[from]);
    SetAttacks(p, rf, rook_attacks(rf, p->mask[White][0] | p->mask[Black][0]));
    p->kingSq[c] = int8_t(from);
}

void DoMove(Position *p, move_t move) {
    const int c = p->turn, o = c ^ 1;
    const int from = M_FROM(move), to = M_TO(move);
    GameLog *log = p->actLog;
    log->gl_Castle = p->castle;
    log->gl_EnPassant = p->enPassant;
    log->gl_HashKey = p->hkey;
    log->gl_PawnKey = p->pkey;
    const int t = TypeOf(p->piece[from]);

    if (move & CastleMoves) {
        DoCastle(p, move);
    } else {
        AtkClr(p, from);
        p->piece[from] = 0;
        LiftPiece(p, c, t, from);
        GainAttacks(p, from);
        p->hkey ^= HashKeys[c][t][from];
        if (t == Pawn) p->pkey ^= HashKeys[c][Pawn][from];
        if (t == King) p->kingSq[c] = int8_t(to);
        p->castle &= RightsKept[from];

        if (move & CaptureMove) {
            int v = p->piece[to], u = TypeOf(v);
            log->gl_Piece = int8_t(v);
            AtkClr(p, to);
            LiftPiece(p, o, u, to);
            p->material[o] -= Value[u];
            if (u != Pawn) p->nonPawn[o] -= Value[u];
            if (!p->mask[o][u]) p->material_signature[o] &= int8_t(~(1 << (u - 1)));
            p->hkey ^= HashKeys[o][u][to];
            if (u == Pawn) p->pkey ^= HashKeys[o][Pawn][to];
            p->castle &= RightsKept[to];
        } else if (move & EnPassantMove) {
            int x = to ^ 8;
            log->gl_Piece = int8_t(c == White ? -Pawn : Pawn);
            AtkClr(p, x);
            LiftPiece(p, o, Pawn, x);
            GainAttacks(p, x);
            p->piece[x] = 0;
            p->material[o] -= Value[Pawn];
            if (!p->mask[o][Pawn]) p->material_signature[o] &= int8_t(~1);
            p->hkey ^= HashKeys[o][Pawn][x];
            p->pkey ^= HashKeys[o][Pawn][x];
            LooseAttacks(p, to);
        } else {
            LooseAttacks(p, to);
        }

        int arriving = t;
        if (int n = PromoType(move)) {
            arriving = n;
            p->material[c] += Value[n] - Value[Pawn];
            p->nonPawn[c] += Value[n];
            p->material_signature[c] |= int8_t(1 << (n - 1));
            if (!p->mask[c][Pawn]) p->material_signature[c] &= int8_t(~1);
        }
        PutPiece(p, c, arriving, to);
        AtkSet(p, arriving, c, to);
        p->hkey ^= HashKeys[c][arriving][to];
        if (arriving == Pawn) p->pkey ^= HashKeys[c][Pawn][to];
    }

    if (p->castle != log->gl_Castle)
        p->hkey ^= HashKeysCastle[log->gl_Castle] ^ HashKeysCastle[p->castle];

    int ep = 0;
    if ((move & DoubleStepMove) && (p->mask[o][Pawn] & p->atkFr[to ^ 8])) ep = to ^ 8;
    p->enPassant = int8_t(ep);
    if (ep != log->gl_EnPassant) p->hkey ^= HashKeysEP[log->gl_EnPassant] ^ HashKeysEP[ep];

    log->gl_Move = move;
    uint8_t irrev = log->gl_IrrevCount;
    Advance(p);
    p->actLog->gl_IrrevCount =
        ((move & IrreversibleMoves) || t == Pawn) ? 0 : uint8_t(irrev == 255 ? 255 : irrev + 1);
    p->turn = int8_t(o);
    p->hkey ^= STMKey;
}

void UndoMove(Position *p, move_t move) {
    p->turn ^= 1;
    p->ply--;
    p->actLog--;
    const int c = p->turn, o = c ^ 1;
    const int from = M_FROM(move), to = M_TO(move);
    const GameLog *log = p->actLog;

    if (move & CastleMoves) {
        UndoCastle(p, move);
    } else {
        int t = TypeOf(p->piece[to]);
        AtkClr(p, to);
        LiftPiece(p, c, t, to);
        if (t == King) p->kingSq[c] = int8_t(from);
        if (int n = PromoType(move)) {
            p->nonPawn[c] -= Value[n];
            p->material[c] += Value[Pawn] - Value[n];
            if (!p->mask[c][n]) p->material_signature[c] &= int8_t(~(1 << (n - 1)));
            p->material_signature[c] |= 1;
            t = Pawn;
        }
        if (move & CaptureMove) {
            int v = log->gl_Piece, u = TypeOf(v);
            AtkSet(p, u, o, to);
            PutPiece(p, o, u, to);
            p->material[o] += Value[u];
            if (u != Pawn) p->nonPawn[o] += Value[u];
            p->material_signature[o] |= int8_t(1 << (u - 1));
        } else if (move & EnPassantMove) {
            int x = to ^ 8;
            SetAttacks(p, x, PawnEPM[o][x]);
            p->mask[o][0] |= SetMask(x);
            p->mask[o][Pawn] |= SetMask(x);
            LooseAttacks(p, x);
            p->piece[x] = int8_t(o == White ? Pawn : -Pawn);
            p->piece[to] = 0;
            GainAttacks(p, to);
            p->material[o] += Value[Pawn];
            p->material_signature[o] |= 1;
        } else {
            p->piece[to] = 0;
            GainAttacks(p, to);
        }
        LooseAttacks(p, from);
        PutPiece(p, c, t, from);
        AtkSet(p, t, c, from);
    }

    p->castle = log->gl_Castle;
    p->enPassant = log->gl_EnPassant;
    p->hkey = log->gl_HashKey;
    p->pkey = log->gl_PawnKey;
}

void DoNull(Position *p) {
    GameLog *log = p->actLog;
    log->gl_Move = NullMove;
    log->gl_Castle = p->castle;
    log->gl_EnPassant = p->enPassant;
    log->gl_HashKey = p->hkey;
    if (p->enPassant) {
        p->hkey ^= HashKeysEP[0] ^ HashKeysEP[p->enPassant];
        p->enPassant = 0;
    }
    Advance(p);
    p->actLog->gl_IrrevCount = 0;
    p->turn ^= 1;
    p->hkey ^= STMKey;
}

void UndoNull(Position *p) {
    p->turn ^= 1;
    p->ply--;
    p->actLog--;
    p->enPassant = p->actLog->gl_EnPassant;
    p->hkey = p->actLog->gl_HashKey;
}

void DoSideChange(Position *p) {
    const uint8_t irrev = p->actLog->gl_IrrevCount;
    DoNull(p);
    p->actLog->gl_IrrevCount = uint8_t(irrev == 255 ? 255 : irrev + 1);
}

void UndoSideChange(Position *p) {
    UndoNull(p);
}

bool UndoLast(Position *p) {
    if (p->ply == 0) return false;
    const move_t last = (p->actLog - 1)->gl_Move;
    if (last == NullMove)
        UndoSideChange(p);
    else
        UndoMove(p, last);
    return true;
}
