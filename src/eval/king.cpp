#include "eval/king.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "eval/score.h"

namespace {

// Shelter weakness of a king's wing; a fianchetto is sound with its bishop in place and weak when
// only the enemy keeps a bishop of the colour of the holes.
int Weakness(const Position *p, int color, const PawnFacts &pf) {
    const int enemy = OPP(color);
    const BitBoard own_bishops = p->mask[color][Bishop], enemy_bishops = p->mask[enemy][Bishop];
    const bool king_side = SquareFile(p->kingSq[color]) >= 4;
    int w;
    int fianchetto_flag, bishop_sq;
    BitBoard hole_colour;
    if (color == White) {
        w = king_side ? pf.pf_WhiteKingSide : pf.pf_WhiteQueenSide;
        fianchetto_flag = king_side ? FianchettoWhiteKingSide : FianchettoWhiteQueenSide;
        bishop_sq = king_side ? g2 : b2;
        hole_colour = king_side ? WhiteSquaresMask : BlackSquaresMask;
    } else {
        w = king_side ? pf.pf_BlackKingSide : pf.pf_BlackQueenSide;
        fianchetto_flag = king_side ? FianchettoBlackKingSide : FianchettoBlackQueenSide;
        bishop_sq = king_side ? g7 : b7;
        hole_colour = king_side ? BlackSquaresMask : WhiteSquaresMask;
    }
    if (pf.pf_Flags & fianchetto_flag) {
        if (own_bishops & SetMask(bishop_sq)) {
            w -= 1;
        } else if (!(own_bishops & hole_colour) && (enemy_bishops & hole_colour)) {
            w += 2;
        }
    }
    if (p->mask[enemy][Queen]) w *= 2;
    return w;
}

} // namespace

int ScoreKingSafety(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    const int w = Weakness(p, White, pf), b = Weakness(p, Black, pf);
    return 4 * (b * ScaleUp[wphase] - w * ScaleUp[bphase]);
}

int ScoreKingPlacement(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    const int wings = pf.pf_Flags & (PawnsOnKingSide | PawnsOnQueenSide);
    const int *endgame = wings == PawnsOnKingSide    ? KingPosEndgameKingSide
                         : wings == PawnsOnQueenSide ? KingPosEndgameQueenSide
                                                     : KingPosEndgame;
    const int wk = p->kingSq[White], bk = p->kingSq[Black] ^ 56;
    int s = (ScaleDown[bphase] * endgame[wk] + ScaleUp[bphase] * KingPosMiddlegame[wk]) >> 4;
    s -= (ScaleDown[wphase] * endgame[bk] + ScaleUp[wphase] * KingPosMiddlegame[bk]) >> 4;
    return s;
}

int ScoreDevelopment(const Position *p) {
    const BitBoard wp = p->mask[White][Pawn], bp = p->mask[Black][Pawn];
    const BitBoard white = p->mask[White][0], black = p->mask[Black][0];
    int d = 0;
    if ((wp & SetMask(e2)) && (white & SetMask(e3))) d += PawnDevelopmentBlocked;
    if ((wp & SetMask(d2)) && (white & SetMask(d3))) d += PawnDevelopmentBlocked;
    if ((bp & SetMask(e7)) && (black & SetMask(e6))) d -= PawnDevelopmentBlocked;
    if ((bp & SetMask(d7)) && (black & SetMask(d6))) d -= PawnDevelopmentBlocked;
    if (SetMask(p->kingSq[White]) & WKingOpeningMask) d += Development;
    if (SetMask(p->kingSq[Black]) & BKingOpeningMask) d -= Development;
    for (BitBoard x = p->mask[White][Queen]; x;)
        d += QueenPosDevelopment[poplsb(&x)];
    for (BitBoard x = p->mask[Black][Queen]; x;)
        d -= QueenPosDevelopment[poplsb(&x) ^ 56];
    return d;
}
