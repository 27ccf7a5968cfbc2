// Endgame recognizers: known results and bounds of endings with a few minor pieces or pawns.
#include "endgame/recog.h"

#include <cstring>

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"

RECOGNIZER Recognizers[64];
uint32_t RecognizerAvailable[32];

// clang-format off
const int KBNKTab[64] = {
    500, 450, 425, 400, 375, 350, 325, 300,
    450, 300, 300, 300, 300, 300, 300, 325,
    425, 300, 100, 100, 100, 100, 300, 350,
    400, 300, 100,   0,   0, 100, 300, 375,
    375, 300, 100,   0,   0, 100, 300, 400,
    350, 300, 100, 100, 100, 100, 300, 425,
    325, 300, 300, 300, 300, 300, 300, 450,
    300, 325, 350, 375, 400, 425, 450, 500,
};
// clang-format on

namespace {

constexpr int SigPawn = Sig(1, 0, 0, 0, 0);
constexpr int SigKnight = Sig(0, 1, 0, 0, 0);
constexpr int SigBishop = Sig(0, 0, 1, 0, 0);

// The strong side cannot win: the score is at most 0 for it, at least 0 for its opponent.
LookupResult NoWinFor(const Position *p, int strong, int *score) {
    *score = 0;
    return p->turn == strong ? UpperBound : LowerBound;
}

// A lower bound v for the strong side, seen from the side to move.
LookupResult AtLeastFor(const Position *p, int strong, int v, int *score) {
    if (p->turn == strong) {
        *score = v;
        return LowerBound;
    }
    *score = -v;
    return UpperBound;
}

bool OnEdge(int sq) {
    return (EdgeMask & SetMask(sq)) != 0;
}

// The colour owning pieces of the given signature bit (White when both do).
int SideWith(const Position *p, int sigbit) {
    return (p->material_signature[White] & sigbit) ? White : Black;
}

// All pawns of strong on one rook file, its bishops unable to control the promotion corner and
// the defending king in that corner: the classic wrong-bishop draw. A rook pawn leaves its file
// only by a capture on the next file, so the draw also needs the defender's pawns away from it:
// none on that file and none on the two files from which a pawn reaches it by taking the bishop.
bool WrongRookPawn(const Position *p, int strong) {
    BitBoard pawns = p->mask[strong][Pawn];
    BitBoard bishops = p->mask[strong][Bishop];
    BitBoard weak_king = SetMask(p->king_sq[OPP(strong)]);
    BitBoard weak_pawns = p->mask[OPP(strong)][Pawn];
    if ((pawns & ~FileMask[0]) == 0 && !(weak_pawns & (FileMask[0] | FileMask[1] | FileMask[2]))) {
        BitBoard corner_colour = strong == White ? WhiteSquaresMask : BlackSquaresMask; // a8 / a1
        BitBoard corner = strong == White ? CornerMaskA8 : CornerMaskA1;
        if ((bishops & corner_colour) == 0 && (weak_king & corner)) return true;
    }
    if ((pawns & ~FileMask[7]) == 0 && !(weak_pawns & (FileMask[5] | FileMask[6] | FileMask[7]))) {
        BitBoard corner_colour = strong == White ? BlackSquaresMask : WhiteSquaresMask; // h8 / h1
        BitBoard corner = strong == White ? CornerMaskH8 : CornerMaskH1;
        if ((bishops & corner_colour) == 0 && (weak_king & corner)) return true;
    }
    return false;
}

} // namespace

void RegisterRecognizer(RECOGNIZER fn, int white_sig, int black_sig) {
    // The index is symmetric, so one slot serves both colour assignments. Pairs sharing a slot
    // need the same function, because a later registration overwrites it: (4, 1) and (5, 1) both
    // give 32 + 5 = 37.
    Recognizers[RecognizerIndex(white_sig, black_sig)] = fn;
    RecognizerAvailable[white_sig] |= uint32_t(1) << black_sig;
    RecognizerAvailable[black_sig] |= uint32_t(1) << white_sig;
}

void RecogInit() {
    std::memset(Recognizers, 0, sizeof Recognizers);
    std::memset(RecognizerAvailable, 0, sizeof RecognizerAvailable);
    RegisterRecognizer(RecognizerKK, 0, 0);
    RegisterRecognizer(RecognizerKNK, SigKnight, 0);
    RegisterRecognizer(RecognizerKBK, SigBishop, 0);
    RegisterRecognizer(RecognizerKBNK, SigBishop | SigKnight, 0);
    RegisterRecognizer(RecognizerKBKP, SigBishop | SigPawn, 0);
    RegisterRecognizer(RecognizerKBKP, SigBishop, SigPawn);
    RegisterRecognizer(RecognizerKBKP, SigBishop | SigPawn, SigPawn);
    RegisterRecognizer(RecognizerKNKP, SigKnight, SigPawn);
    RegisterRecognizer(RecognizerKBNK, SigKnight, SigBishop);
}

LookupResult ProbeRecognizer(const Position *p, int *score) {
    int a = p->material_signature[White], b = p->material_signature[Black];
    RECOGNIZER fn = Recognizers[RecognizerIndex(a, b)];
    // The slot may hold a function registered for another pair, so the availability bit decides:
    // (5, 4) also maps to 37, but bit 4 of RecognizerAvailable[5] is clear and the answer is
    // Useless.
    if (fn && (RecognizerAvailable[a] & (uint32_t(1) << b))) return fn(p, score);
    return Useless;
}

LookupResult RecognizerKK(const Position *, int *score) {
    *score = 0;
    return ExactScore;
}

LookupResult RecognizerKNK(const Position *p, int *score) {
    if (p->material_signature[White] && p->material_signature[Black]) return Useless;
    int strong = SideWith(p, SigKnight);
    if (Popcount(p->mask[strong][Knight]) > 2) return Useless;
    *score = 0;
    return ExactScore;
}

LookupResult RecognizerKBK(const Position *p, int *score) {
    int strong = SideWith(p, SigBishop), weak = OPP(strong);
    BitBoard bishops = p->mask[strong][Bishop];
    if (Popcount(bishops) <= 1 || (bishops & WhiteSquaresMask) == 0 ||
        (bishops & BlackSquaresMask) == 0) {
        *score = 0;
        return ExactScore;
    }
    int wk = p->king_sq[weak];
    if (AtkTo(p)[wk] & p->mask[strong][0]) return Useless;
    int d = KingDist(p->king_sq[strong], wk);
    if (p->turn == weak && OnEdge(wk) && d == 2) return Useless;
    int v = p->material[strong] + 2 * Value[Pawn] - 250 * EdgeDist(wk) - 125 * d;
    return AtLeastFor(p, strong, v, score);
}

LookupResult RecognizerKBNK(const Position *p, int *score) {
    if (p->material_signature[White] && p->material_signature[Black]) {
        // Knights against bishops: a draw while neither king is caught at the edge.
        if (Popcount(p->mask[White][0] | p->mask[Black][0]) > 4) return Useless;
        if (OnEdge(p->king_sq[White]) || OnEdge(p->king_sq[Black])) return Useless;
        *score = 0;
        return ExactScore;
    }
    int strong = p->material_signature[White] ? White : Black, weak = OPP(strong);
    int wk = p->king_sq[weak];
    int d = KingDist(p->king_sq[strong], wk);
    BitBoard attacked = AtkTo(p)[wk] & p->mask[strong][0];
    if (attacked) {
        if (p->turn == weak || Popcount(attacked) >= 2) return Useless;
    } else if (p->turn == weak && OnEdge(wk) && d == 2) {
        return Useless;
    }
    int t = 0;
    BitBoard bishops = p->mask[strong][Bishop];
    if (bishops & BlackSquaresMask) t = KBNKTab[wk];
    if (bishops & WhiteSquaresMask) t = KBNKTab[wk ^ 7];
    int v = 3 * Value[Pawn] + p->material[strong] + t - 125 * d;
    return AtLeastFor(p, strong, v, score);
}

LookupResult RecognizerKBKP(const Position *p, int *score) {
    int strong = SideWith(p, SigBishop), weak = OPP(strong);
    bool strong_pawns = (p->material_signature[strong] & SigPawn) != 0;
    if (strong_pawns) {
        if (!WrongRookPawn(p, strong)) return Useless;
        if (p->material_signature[weak] == 0) {
            *score = 0;
            return ExactScore;
        }
        return NoWinFor(p, strong, score);
    }
    if (Popcount(p->mask[strong][Bishop]) > 1 || OnEdge(p->king_sq[weak])) return Useless;
    return NoWinFor(p, strong, score);
}

LookupResult RecognizerKNKP(const Position *p, int *score) {
    int strong = SideWith(p, SigKnight), weak = OPP(strong);
    if (Popcount(p->mask[strong][Knight]) > 1 || OnEdge(p->king_sq[weak])) return Useless;
    return NoWinFor(p, strong, score);
}
