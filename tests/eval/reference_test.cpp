// A second, deliberately plain evaluation: square-by-square loops over the board cells, no
// precomputed masks, no attack tables. Every term of the engine's evaluation must agree with it on
// random positions of every kind (openings, middlegames, pawn endings, lone kings, bishops only).
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/domove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/king.h"
#include "eval/passed.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/score.h"
#include "eval/threats.h"
#include "eval_fixture.h"
#include "test_support.h"

namespace {

// Squares run from a1 = 0 along the rank to h1 = 7 and up to h8 = 63, so sq % 8 is the file and sq
// / 8 the rank. The arguments are not range checked: callers test OnBoard first or stay on the
// board by construction.
int Sq(int f, int r) {
    return r * 8 + f;
}
bool OnBoard(int f, int r) {
    return f >= 0 && f < 8 && r >= 0 && r < 8;
}
int Sign(int color) {
    return color == White ? 1 : -1;
}

// The plain board: cells as in the position record, nothing derived.
struct Plain {
    // Signed piece codes: positive for White, negative for Black, 0 for an empty square. Is, Count
    // and the loops below compare a cell with Sign(color) * type.
    int cell[64];
    int turn;
    int castle;
    int king[2];
    // Sums of Value over everything but pawns, the king included. The tests for non_pawn == 0
    // further down mean "king and pawns only", which relies on the king's Value being zero.
    int non_pawn[2];
    int material[2];

    // king[c] is written only when a king is met, so the position must hold one of each colour.
    // The colours double as array indices, and c ^ 1 is the opponent throughout.
    explicit Plain(const Position *p) : turn(p->turn), castle(p->castle) {
        non_pawn[0] = non_pawn[1] = material[0] = material[1] = 0;
        for (int sq = 0; sq < 64; sq++) {
            cell[sq] = p->piece[sq];
            if (!cell[sq]) continue;
            const int c = cell[sq] > 0 ? White : Black, t = std::abs(cell[sq]);
            if (t == King) king[c] = sq;
            material[c] += Value[t];
            if (t != Pawn) non_pawn[c] += Value[t];
        }
    }
    // Off the board the answer is plainly false, so callers may pass f - 1, f + 1 or r + 2 * up
    // without looking at the edges first.
    bool Is(int color, int type, int f, int r) const {
        return OnBoard(f, r) && cell[Sq(f, r)] == Sign(color) * type;
    }
    bool Own(int color, int sq) const { return cell[sq] && (cell[sq] > 0) == (color == White); }
    int Count(int color, int type) const {
        int n = 0;
        for (int sq = 0; sq < 64; sq++)
            n += cell[sq] == Sign(color) * type;
        return n;
    }
    // A pawn of the colour somewhere on file f with a rank in [lo, hi].
    bool PawnOnFile(int color, int f, int lo, int hi) const {
        // A file beyond the edge holds no pawn, which lets the isolated, backward and passed tests
        // treat the a- and h-files like the others. An empty range (lo > hi) gives false as well.
        if (f < 0 || f > 7) return false;
        for (int r = lo < 0 ? 0 : lo; r <= hi && r < 8; r++)
            if (Is(color, Pawn, f, r)) return true;
        return false;
    }
    // a1 gives 0 + 0 and is dark; g2 gives 6 + 1 = 7, odd, and is light.
    bool Light(int sq) const { return (sq % 8 + sq / 8) % 2 == 1; }
    bool BishopOn(int color, bool light) const {
        for (int sq = 0; sq < 64; sq++)
            if (cell[sq] == Sign(color) * Bishop && Light(sq) == light) return true;
        return false;
    }
    // A side's pieces counted in pawns, rounded down and capped at 31 because the result indexes
    // ScaleUp, ScaleDown and DistantPassedPawn. Most terms are faded by the phase of the opponent,
    // not of the side that owns the piece.
    int Phase(int color) const {
        const int ph = non_pawn[color] / Value[Pawn];
        return ph > 31 ? 31 : ph;
    }
};

// Distance in king moves: the larger of the file and rank differences, from 0 to 7.
int Dist(int a, int b) {
    return std::max(std::abs(a % 8 - b % 8), std::abs(a / 8 - b / 8));
}

// Relative rank of a square for a colour (0 = its own back rank).
int Rel(int color, int sq) {
    return color == White ? sq / 8 : 7 - sq / 8;
}
// Flips the rank and keeps the file, so that one table drawn from White's side serves both
// colours: e7 (52) ^ 56 = e2 (12).
int Mirror(int color, int sq) {
    return color == White ? sq : sq ^ 56;
}

// ---- Root pawn tables ----
struct Tables {
    int w[64], b[64];
};

// Value of a pawn on each square, fixed by the root position rather than the one being scored.
// Each colour's table is chosen by the opponent's pieces: below a bishop and a queen the endgame
// weights apply, otherwise the opening ones while the castling bits tested for that colour are
// set, and the middlegame ones after that.
Tables RefPawnTables(const Plain &root) {
    Tables t{};
    const int limit = Value[Bishop] + Value[Queen];
    const int wkf = root.king[White] % 8, bkf = root.king[Black] % 8;
    const bool caseA = wkf <= 2 && bkf >= 5, caseB = wkf >= 5 && bkf <= 2;
    // Only ranks 2 to 7 are filled. The other squares keep the zeros of the initialiser, and Check
    // compares all 64.
    for (int sq = 8; sq <= 55; sq++) {
        const int r = sq / 8, f = sq % 8;
        // i counts files from the wing away from the pawn's own king. With White's king on c1, i =
        // 7 - f, so the h-file is 0 and i <= 2 means files f to h. When the kings stand on
        // opposite wings those are the files in front of the enemy king, and they earn PawnStorm.
        int steps = r - 1, i = wkf >= 4 ? f : 7 - f;
        if (root.non_pawn[Black] < limit)
            t.w[sq] = steps * PawnAdvanceEndgame[i];
        else if (root.castle & 3)
            t.w[sq] = steps * PawnAdvanceOpening[i];
        else
            t.w[sq] = steps * PawnAdvanceMiddlegame[i] +
                      ((caseA || caseB) && i <= 2 ? steps * PawnStorm : 0);
        // The same for Black, reusing steps and i: a pawn on d5 has made 3 steps for White but 2
        // for Black.
        steps = 6 - r;
        i = bkf >= 4 ? f : 7 - f;
        if (root.non_pawn[White] < limit)
            t.b[sq] = steps * PawnAdvanceEndgame[i];
        else if (root.castle & 12)
            t.b[sq] = steps * PawnAdvanceOpening[i];
        else
            t.b[sq] = steps * PawnAdvanceMiddlegame[i] +
                      ((caseA || caseB) && i <= 2 ? steps * PawnStorm : 0);
    }
    // This has to follow the loop, which assigns instead of adding. On their home squares the
    // pawns have made no step, so the d- and e-pawn entries there come to CrampingPawn alone.
    t.w[Sq(3, 1)] += CrampingPawn;
    t.w[Sq(4, 1)] += CrampingPawn;
    t.b[Sq(3, 6)] += CrampingPawn;
    t.b[Sq(4, 6)] += CrampingPawn;
    return t;
}

// ---- Pawn structure ----
struct RefFacts {
    bool passer[2][64] = {};
    int flags = 0;
    int kingSide[2] = {}, queenSide[2] = {};
};

// Returns the structure score from White's side and fills pf on the way. pf must arrive freshly
// initialised, since passer squares are only ever set to true here, and the king, passed pawn and
// piece terms read it afterwards.
int RefPawns(const Plain &b, const Tables &t, RefFacts *pf) {
    int s = 0;
    for (int c = White; c <= Black; c++) {
        const int e = c ^ 1, sign = Sign(c), up = c == White ? 1 : -1;
        for (int sq = 0; sq < 64; sq++) {
            if (b.cell[sq] != sign * Pawn) continue;
            const int f = sq % 8, r = sq / 8;
            // Ranks strictly ahead of r for this colour.
            const int alo = c == White ? r + 1 : 0, ahi = c == White ? 7 : r - 1;
            s += sign * (c == White ? t.w[sq] : t.b[sq]);
            // Only enemy pawns matter. A pawn with one of its own colour in front can still be a
            // passer, so both pawns of a doubled pair may be marked.
            if (!b.PawnOnFile(e, f - 1, alo, ahi) && !b.PawnOnFile(e, f, alo, ahi) &&
                !b.PawnOnFile(e, f + 1, alo, ahi))
                pf->passer[c][sq] = true;
            // Charged to each pawn that has a friend ahead on its file, so the front pawn goes
            // free: two pawns on a file cost one DoubledPawn, three cost two.
            if (b.PawnOnFile(c, f, alo, ahi)) s += sign * DoubledPawn;
            if (!b.PawnOnFile(c, f - 1, 0, 7) && !b.PawnOnFile(c, f + 1, 0, 7)) {
                s += sign * IsolatedPawn[f];
            } else {
                // A neighbour level with the pawn counts as support, hence the pawn's own rank is
                // part of the range. Isolated pawns never get here, so no pawn is both isolated
                // and backward.
                const int blo = c == White ? 0 : r, bhi = c == White ? r : 7; // level or behind
                const bool supported =
                    b.PawnOnFile(c, f - 1, blo, bhi) || b.PawnOnFile(c, f + 1, blo, bhi);
                // An enemy pawn two ranks ahead on a next file attacks the square the pawn would
                // step to: for White's e3 a black pawn on f5 or d5 covers e4. An enemy pawn ahead
                // on the same file makes it the hidden kind, with a weight of its own.
                const bool front_attacked =
                    b.Is(e, Pawn, f - 1, r + 2 * up) || b.Is(e, Pawn, f + 1, r + 2 * up);
                if (!supported && front_attacked)
                    s += sign * (b.PawnOnFile(e, f, alo, ahi) ? HiddenBackwardPawn : BackwardPawn);
            }
            // Looking only to the right counts each pair once; three pawns abreast make two duos.
            if (f != 7 && b.Is(c, Pawn, f + 1, r)) s += sign * PawnDuo;
        }
    }
    // Majorities: the pawn counts of one wing decide whether the files of the other are compared.
    auto pawns_on = [&](int c, int f0) {
        int n = 0;
        for (int f = f0; f < f0 + 4; f++)
            for (int r = 0; r < 8; r++)
                n += b.Is(c, Pawn, f, r);
        return n;
    };
    // Counts files that hold a pawn, not pawns, so a doubled pair adds one.
    auto files_on = [&](int c, int f0) {
        int n = 0;
        for (int f = f0; f < f0 + 4; f++)
            n += b.PawnOnFile(c, f, 0, 7);
        return n;
    };
    // The pass with wing 0 counts pawns on e to h and compares files on a to d; the other pass
    // swaps them. Equal pawn counts on the counted wing suppress the comparison altogether,
    // however the files stand.
    for (int wing = 0; wing < 2; wing++) {
        const int counted = wing == 0 ? 4 : 0, compared = wing == 0 ? 0 : 4;
        if (pawns_on(White, counted) != pawns_on(Black, counted)) {
            const int cw = files_on(White, compared), cb = files_on(Black, compared);
            if (cw > cb) s += PawnMajority;
            if (cw < cb) s -= PawnMajority;
        }
    }
    // Shelter of the a-c and f-h files for both colours, whether or not a king stands there;
    // RefKingSafety picks the wing. The d- and e-files belong to neither. Higher values mean a
    // weaker shelter.
    for (int wing = 0; wing < 2; wing++) {
        const int f0 = wing == 0 ? 0 : 5;
        int open = 0, halfW = 0, halfB = 0, weakW = 0, weakB = 0;
        for (int f = f0; f < f0 + 3; f++) {
            const bool w = b.PawnOnFile(White, f, 0, 7), k = b.PawnOnFile(Black, f, 0, 7);
            // A file without pawns counts as open only; the continue keeps it from being taken as
            // half open for both sides too.
            if (!w && !k) {
                open++;
                continue;
            }
            if (w) {
                // A pawn at home costs nothing, one step out 1, anything further 2. With f2, g4
                // and h2 the sum is 0 + 2 + 0 = 2. The home rank is tested first, so a doubled
                // pawn further up does not matter while one stays at home.
                if (!b.Is(White, Pawn, f, 1)) weakW += b.Is(White, Pawn, f, 2) ? 1 : 2;
            } else {
                halfW++;
            }
            if (k) {
                if (!b.Is(Black, Pawn, f, 6)) weakB += b.Is(Black, Pawn, f, 5) ? 1 : 2;
            } else {
                halfB++;
            }
        }
        const int wv = ScaleOpenFiles[open] + ScaleHalfOpenFilesMine[halfW] +
                       ScaleHalfOpenFilesYours[halfB] + weakW;
        const int bv = ScaleOpenFiles[open] + ScaleHalfOpenFilesMine[halfB] +
                       ScaleHalfOpenFilesYours[halfW] + weakB;
        (wing == 0 ? pf->queenSide : pf->kingSide)[White] = wv;
        (wing == 0 ? pf->queenSide : pf->kingSide)[Black] = bv;
    }
    // Here the board is split in halves, unlike the three-file shelters above: a lone e-pawn sets
    // PawnsOnKingSide although no shelter includes it.
    bool king_side = false, queen_side = false;
    for (int f = 0; f < 8; f++)
        if (b.PawnOnFile(White, f, 0, 7) || b.PawnOnFile(Black, f, 0, 7))
            (f >= 4 ? king_side : queen_side) = true;
    pf->flags = (king_side ? PawnsOnKingSide : 0) | (queen_side ? PawnsOnQueenSide : 0);
    // The flags describe pawns alone. Whether the bishop is still there is settled in
    // RefKingSafety.
    if (b.Is(White, Pawn, 5, 1) && b.Is(White, Pawn, 6, 2) && b.Is(White, Pawn, 7, 1))
        pf->flags |= FianchettoWhiteKingSide;
    if (b.Is(White, Pawn, 0, 1) && b.Is(White, Pawn, 1, 2) && b.Is(White, Pawn, 2, 1))
        pf->flags |= FianchettoWhiteQueenSide;
    if (b.Is(Black, Pawn, 5, 6) && b.Is(Black, Pawn, 6, 5) && b.Is(Black, Pawn, 7, 6))
        pf->flags |= FianchettoBlackKingSide;
    if (b.Is(Black, Pawn, 0, 6) && b.Is(Black, Pawn, 1, 5) && b.Is(Black, Pawn, 2, 6))
        pf->flags |= FianchettoBlackQueenSide;
    if (b.Is(White, Pawn, 3, 3) && b.Is(Black, Pawn, 3, 4)) pf->flags |= QueensPawnOpening;
    return s;
}

// ---- Passed pawns ----
// First piece met walking from sq in steps of dr along the file, or 0.
int FirstOnFile(const Plain &b, int sq, int dr) {
    // The piece comes back with its sign, so callers can tell whose rook they met. The start
    // square itself is not looked at.
    for (int r = sq / 8 + dr; r >= 0 && r < 8; r += dr)
        if (b.cell[Sq(sq % 8, r)]) return b.cell[Sq(sq % 8, r)];
    return 0;
}

bool Attacks(const Plain &b, int from, int to);

// Score of all passers from White's side. Each passer adds its own terms in the loop, while run
// and out gather what the race and the distant passer need; those two are settled once, after both
// colours are done. pf must come from RefPawns on the same board.
int RefPassed(const Plain &b, const RefFacts &pf) {
    int s = 0, out[2] = {0, 0};
    std::vector<int> run[2];
    bool any = false;
    for (int sq = 0; sq < 64; sq++)
        any = any || pf.passer[White][sq] || pf.passer[Black][sq];
    if (!any) return 0;
    for (int c = White; c <= Black; c++) {
        const int e = c ^ 1, sign = Sign(c), up = c == White ? 1 : -1;
        // The fewer pieces the opponent has, the more a passer counts. The covered bonus further
        // down is the one term per pawn that is not scaled.
        const int scale = ScaleDown[b.Phase(e)];
        for (int sq = 0; sq < 64; sq++) {
            if (!pf.passer[c][sq]) continue;
            const int f = sq % 8, br = sq / 8, r = Rel(c, sq);
            // Pawns stand on ranks 2 to 7, so the square ahead exists. Only an enemy piece there
            // switches to the blocked table; a passer behind a piece of its own keeps the full
            // value.
            const int front = b.cell[Sq(f, br + up)];
            const bool blocked = front && (front > 0) == (e == White);
            s += sign * ((blocked ? PassedPawnBlocked[r] : PassedPawn[r]) * scale / 16);
            const int ahead = Sq(f, br + up);
            // Distances are taken from the square in front of the pawn. The difference can be
            // negative, and the shift then rounds down where / 16 would round towards zero: -7 >>
            // 4 is -1, -7 / 16 is 0. Check wants exact equality, so the two forms must not be
            // swapped.
            s += sign * (((PassedEnemyKingDistance[r] * Dist(ahead, b.king[e]) -
                           PassedOwnKingDistance[r] * Dist(ahead, b.king[c])) *
                          scale) >>
                         4);
            // Walks up to and including the promotion square. Attacks are judged with the pawn
            // still in place, so an enemy rook behind it does not reach the squares ahead. A path
            // that is both empty and unattacked earns the two bonuses together.
            bool empty = true, attacked = false;
            for (int pr = br + up; pr >= 0 && pr < 8; pr += up) {
                empty = empty && !b.cell[Sq(f, pr)];
                for (int from = 0; from < 64; from++)
                    attacked = attacked || (b.Own(e, from) && Attacks(b, from, Sq(f, pr)));
            }
            if (empty) s += sign * (PassedFreePath[r] * scale / 16);
            if (empty && !attacked) s += sign * (PassedSafePath[r] * scale / 16);
            if (b.Is(c, Pawn, f - 1, br - up) || b.Is(c, Pawn, f + 1, br - up))
                s += sign * (r == 5 ? CoveredPassedPawn6th : r == 6 ? CoveredPassedPawn7th : 0);
            // Partner on the next file, one rank behind, level or one ahead; the least advanced
            // one counts (the lowest square for White, the highest for Black).
            int rc = -1;
            // Only the file to the right is searched, so a pair is counted once, from its left
            // pawn.
            for (int d = -1; d <= 1; d++) {
                const int pr = br + d * up;
                if (pr < 1 || pr > 6 || f == 7) continue;
                if (pf.passer[c][Sq(f + 1, pr)]) {
                    rc = Rel(c, Sq(f + 1, pr));
                    break;
                }
            }
            // The table is indexed by the more advanced of the two: d4 (rank 3) with partners on
            // e3 and e5 takes e3 (rank 2), and max(2, 3) = 3 picks the entry.
            if (rc >= 0) s += sign * (PassedPawnConnected[std::max(rc, r)] * scale / 16);
            // The sign follows the rook's colour, not the pawn's: a white rook behind a black
            // passer gains for White too. The product is not divided by 16, so in full it is worth
            // 16 times RookBehindPasser.
            const int behind = FirstOnFile(b, sq, -up);
            if (behind == Rook)
                s += RookBehindPasser * scale;
            else if (behind == -Rook)
                s -= RookBehindPasser * scale;
            // The square rule, used only against a king without pieces. For a5 (r = 4) with White
            // to move, a king on h8 is 7 away from a8 and 7 > 3, so the pawn runs. With Black to
            // move and the king on e8, tr is 3 and 4 > 4 fails: it is caught.
            if (b.non_pawn[e] == 0) {
                const int tr = b.turn == c ? r : r - 1; // the enemy gains a tempo when it moves
                const int k = b.king[e], promo = Sq(f, c == White ? 7 : 0);
                const int kdist = std::max(std::abs(k % 8 - f), std::abs(k / 8 - promo / 8));
                if (kdist > 7 - tr) run[c].push_back(r);
            }
            // Whether a colour in the mask has a pawn on files lo to hi; bit 0 stands for White
            // and bit 1 for Black. Clamping to the board makes a range beyond the edge empty.
            auto pawns_files = [&](int color_mask, int lo, int hi) {
                for (int g = std::max(lo, 0); g <= std::min(hi, 7); g++)
                    for (int cc = White; cc <= Black; cc++)
                        if ((color_mask >> cc & 1) && b.PawnOnFile(cc, g, 0, 7)) return true;
                return false;
            };
            const int both = 3, enemy = 1 << e;
            // Outside means no pawn of either colour nearer the edge, some pawn towards the other
            // wing, and no enemy pawn on this file, the next one inwards or any further out.
            // White's a4 qualifies against black pawns on f7, g7 and h7.
            bool outside;
            if (f >= 4)
                outside = !pawns_files(both, f + 1, 7) && pawns_files(both, 0, f - 1) &&
                          !pawns_files(enemy, f - 1, 7);
            else
                outside = !pawns_files(both, 0, f - 1) && pawns_files(both, f + 1, 7) &&
                          !pawns_files(enemy, 0, f + 1);
            // 0 can stand for "none", because a pawn has at least relative rank 1.
            if (outside) out[c] = std::max(out[c], r);
        }
    }
    if (!run[White].empty() || !run[Black].empty()) {
        if (run[Black].empty()) {
            s += PawnOutrunsKing;
        } else if (run[White].empty()) {
            s -= PawnOutrunsKing;
        } else {
            // Moves to promotion for each side's fastest runner. A pawn at home would give 7 - 1 =
            // 6, but its double step saves a move, hence the cap of 5.
            int wd = 5, bd = 5;
            for (int r : run[White])
                wd = std::min(wd, 7 - r);
            for (int r : run[Black])
                bd = std::min(bd, 7 - r);
            // The side to move wins the race with equal or fewer moves only on paper: equal counts
            // score nothing, since both queen. White to move with 4 against 3 also scores nothing;
            // with 5 against 3, 3 < 4 holds and Black gets the bonus.
            if (b.turn == White) {
                if (wd < bd)
                    s += PawnOutrunsKing;
                else if (bd < wd - 1)
                    s -= PawnOutrunsKing;
            } else {
                if (wd > bd)
                    s -= PawnOutrunsKing;
                else if (wd < bd - 1)
                    s += PawnOutrunsKing;
            }
        }
    }
    // Only the side whose best outside passer is further advanced scores, once, by the opponent's
    // phase; equal ranks cancel.
    if (out[White] > out[Black]) s += DistantPassedPawn[b.Phase(Black)];
    if (out[Black] > out[White]) s -= DistantPassedPawn[b.Phase(White)];
    return s;
}

// ---- Pieces ----
int RaySquares(const Plain &b, int sq, int color, const int (*dirs)[2], int ndirs) {
    // Mobility: empty squares and captures count, squares held by the piece's own side do not. An
    // occupied square ends the ray after it has been counted.
    int n = 0;
    for (int d = 0; d < ndirs; d++) {
        for (int f = sq % 8 + dirs[d][0], r = sq / 8 + dirs[d][1]; OnBoard(f, r);
             f += dirs[d][0], r += dirs[d][1]) {
            if (!b.Own(color, Sq(f, r))) n++;
            if (b.cell[Sq(f, r)]) break;
        }
    }
    return n;
}
const int Diagonals[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const int Lines[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

const int KnightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                               {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

int KnightSquares(const Plain &b, int sq, int color) {
    int n = 0;
    for (const auto &d : KnightSteps) {
        const int f = sq % 8 + d[0], r = sq / 8 + d[1];
        if (OnBoard(f, r) && !b.Own(color, Sq(f, r))) n++;
    }
    return n;
}

// Whether the knight, bishop, rook or queen on from attacks to.
bool PieceAttacks(const Plain &b, int from, int to) {
    const int type = std::abs(b.cell[from]);
    const int df = to % 8 - from % 8, dr = to / 8 - from / 8;
    // The product is 2 in size only for a step of one by two, so no table of steps is needed.
    if (type == Knight) return std::abs(df * dr) == 2;
    const bool diagonal = df != 0 && std::abs(df) == std::abs(dr), line = (df == 0) != (dr == 0);
    // Without this test the walk below might miss its target and leave the board. It also turns
    // away from == to, pawns and kings, which Attacks handles itself.
    if (!(type == Queen ? diagonal || line : type == Bishop ? diagonal : type == Rook && line))
        return false;
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    // The target square is not inspected, so a piece standing there counts as attacked whatever
    // its colour. That is how the threat code finds defenders.
    for (int f = from % 8 + sf, r = from / 8 + sr; Sq(f, r) != to; f += sf, r += sr)
        if (b.cell[Sq(f, r)]) return false;
    return true;
}

// The king zone penalty of side c: enemy pieces bearing on its king and the neighbours.
int RefKingZone(const Plain &b, int c) {
    // Up to nine squares, the king's own among them and fewer at the edge. Each enemy piece counts
    // once however many it hits, and each square once however often it is hit. Pawns and the king
    // are left out.
    std::vector<int> zone;
    for (int df = -1; df <= 1; df++)
        for (int dr = -1; dr <= 1; dr++)
            if (OnBoard(b.king[c] % 8 + df, b.king[c] / 8 + dr))
                zone.push_back(Sq(b.king[c] % 8 + df, b.king[c] / 8 + dr));
    int attackers = 0, squares = 0;
    std::vector<bool> attacked(zone.size(), false);
    for (int from = 0; from < 64; from++) {
        const int cell = b.cell[from], type = std::abs(cell);
        if (!cell || (cell > 0) == (c == White) || type == Pawn || type == King) continue;
        bool any = false;
        for (size_t i = 0; i < zone.size(); i++) {
            if (zone[i] != from && PieceAttacks(b, from, zone[i])) {
                attacked[i] = true;
                any = true;
            }
        }
        attackers += any;
    }
    for (bool a : attacked)
        squares += a;
    return KingZoneAttackers[std::min(attackers, 7)] + KingZoneAttacks * squares;
}

int Prox(int weight, int sq, int king, int scale) {
    // Positive within three king moves, zero at four and negative beyond. The shift rounds down:
    // weight 1 at distance 5 with scale 8 gives -8 >> 4 = -1.
    return (weight * (4 - Dist(sq, king)) * scale) >> 4;
}

bool PawnDefended(const Plain &b, int color, int f, int r) {
    const int down = color == White ? -1 : 1;
    return b.Is(color, Pawn, f - 1, r + down) || b.Is(color, Pawn, f + 1, r + down);
}

// The bishop has gone to a7 or h7 (a2 or h2 for Black) and a defended pawn shuts the way back. For
// b6 the defender has to be c7, as the bishop itself occupies a7.
int RefTrapped(const Plain &b) {
    int s = 0;
    if (b.Is(White, Bishop, 0, 6) && b.Is(Black, Pawn, 1, 5) && PawnDefended(b, Black, 1, 5))
        s += BishopTrapped;
    if (b.Is(White, Bishop, 7, 6) && b.Is(Black, Pawn, 6, 5) && PawnDefended(b, Black, 6, 5))
        s += BishopTrapped;
    if (b.Is(Black, Bishop, 0, 1) && b.Is(White, Pawn, 1, 2) && PawnDefended(b, White, 1, 2))
        s -= BishopTrapped;
    if (b.Is(Black, Bishop, 7, 1) && b.Is(White, Pawn, 6, 2) && PawnDefended(b, White, 6, 2))
        s -= BishopTrapped;
    return s;
}

// King on f1 or g1 with a rook still on g1, h1 or h2, or the like on the queen's side and for
// Black. One term per side at most.
int RefKingBlocksRook(const Plain &b) {
    int s = 0;
    for (int c = White; c <= Black; c++) {
        const int r1 = c == White ? 0 : 7, r2 = c == White ? 1 : 6, k = b.king[c];
        const bool short_side =
            (k == Sq(5, r1) || k == Sq(6, r1)) &&
            (b.Is(c, Rook, 6, r1) || b.Is(c, Rook, 7, r1) || b.Is(c, Rook, 7, r2));
        const bool long_side =
            (k == Sq(1, r1) || k == Sq(2, r1)) &&
            (b.Is(c, Rook, 0, r1) || b.Is(c, Rook, 1, r1) || b.Is(c, Rook, 0, r2));
        if (short_side || long_side) s += Sign(c) * KingBlocksRook;
    }
    return s;
}

struct PieceTerms {
    int knights = 0, bishops = 0, rooks = 0, queens = 0;
};

// Every amount is rounded for the piece's own side and only then given its sign. Scores of
// mirrored positions are exact opposites because of this, which Check asserts. Only bishops and
// rooks have their square tables scaled; those of knights and queens count in full.
PieceTerms RefPieces(const Plain &b, int flags) {
    PieceTerms t;
    for (int c = White; c <= Black; c++) {
        const int e = c ^ 1, sign = Sign(c), up = c == White ? 1 : -1;
        const int scale = ScaleUp[b.Phase(e)], ek = b.king[e];
        // The pair needs bishops on both square colours, so two on one colour do not qualify. The
        // index is capped at 8 pawns.
        if (b.BishopOn(c, true) && b.BishopOn(c, false))
            t.bishops += sign * BishopPair[std::min(b.Count(c, Pawn), 8)];
        for (int sq = 0; sq < 64; sq++) {
            const int f = sq % 8, r = sq / 8, m = Mirror(c, sq);
            if (b.cell[sq] == sign * Knight) {
                t.knights += sign * KnightPos[m];
                t.knights += sign * KnightMobility * (KnightSquares(b, sq, c) - 7);
                const int alo = c == White ? r + 1 : 0, ahi = c == White ? 7 : r - 1;
                // No enemy pawn stands ahead on either next file, so none can advance to attack
                // the knight. Its support by a pawn is not asked for.
                if (!b.PawnOnFile(e, f - 1, alo, ahi) && !b.PawnOnFile(e, f + 1, alo, ahi))
                    t.knights += sign * KnightOutpost[m];
                t.knights += sign * Prox(KnightKingProximity, sq, ek, scale);
            } else if (b.cell[sq] == sign * Bishop) {
                t.bishops += sign * ((BishopPos[m] * scale) >> 4);
                t.bishops += sign * BishopMobility * (RaySquares(b, sq, c, Diagonals, 4) - 7);
                t.bishops += sign * Prox(BishopKingProximity, sq, ek, scale);
            } else if (b.cell[sq] == sign * Rook) {
                t.rooks += sign * ((RookPos[m] * scale) >> 4);
                t.rooks += sign * RookMobility * (RaySquares(b, sq, c, Lines, 4) - 7);
                if (!b.PawnOnFile(c, f, 0, 7))
                    t.rooks +=
                        sign * (b.PawnOnFile(e, f, 0, 7) ? RookOnSemiOpenFile : RookOnOpenFile);
                t.rooks += sign * Prox(RookKingProximity, sq, ek, scale);
                // Looks forwards only, so the rear rook collects the bonus and the pair counts
                // once.
                if (FirstOnFile(b, sq, up) == sign * Rook) t.rooks += sign * RookConnected;
                // Needs the enemy king on its own back rank as well.
                if (Rel(c, sq) == 6 && Rel(c, ek) == 7) t.rooks += sign * RookOn7thRank;
            } else if (b.cell[sq] == sign * Queen) {
                t.queens += sign * QueenPos[m];
                t.queens +=
                    sign * QueenMobility *
                    (RaySquares(b, sq, c, Diagonals, 4) + RaySquares(b, sq, c, Lines, 4) - 7);
                t.queens += sign * Prox(QueenKingProximity, sq, ek, scale);
            }
        }
    }
    if (flags & QueensPawnOpening) {
        if (b.Is(White, Knight, 2, 2) && b.Is(White, Pawn, 2, 1)) t.knights += KnightBlocksCPawn;
        if (b.Is(Black, Knight, 2, 5) && b.Is(Black, Pawn, 2, 6)) t.knights -= KnightBlocksCPawn;
    }
    return t;
}

// ---- Kings ----
int RefKingSafety(const Plain &b, const RefFacts &pf) {
    int weak[2];
    for (int c = White; c <= Black; c++) {
        const int e = c ^ 1, home = c == White ? 1 : 6;
        const bool king_side = b.king[c] % 8 >= 4;
        int w = king_side ? pf.kingSide[c] : pf.queenSide[c];
        const int flag = c == White
                             ? (king_side ? FianchettoWhiteKingSide : FianchettoWhiteQueenSide)
                             : (king_side ? FianchettoBlackKingSide : FianchettoBlackQueenSide);
        // The pawn pattern alone is worth 1 against a full enemy wing. With its bishop at home
        // that falls to 1 - 1 = 0. With no bishop of that colour left and an enemy one on the
        // board it is 1 + 2 = 3, which an enemy queen doubles to 6.
        if (pf.flags & flag) {
            const int bishop_sq = Sq(king_side ? 6 : 1, home);
            const bool light = b.Light(bishop_sq); // the colour of the holes round the fianchetto
            if (b.Is(c, Bishop, bishop_sq % 8, home))
                w -= 1;
            else if (!b.BishopOn(c, light) && b.BishopOn(e, light))
                w += 2;
        }
        if (b.Count(e, Queen)) w *= 2;
        weak[c] = w;
    }
    return 4 * (weak[Black] * ScaleUp[b.Phase(White)] - weak[White] * ScaleUp[b.Phase(Black)]) -
           ((RefKingZone(b, White) * ScaleUp[b.Phase(Black)]) >> 4) +
           ((RefKingZone(b, Black) * ScaleUp[b.Phase(White)]) >> 4);
}

int RefKingPlacement(const Plain &b, int flags) {
    // One wing with pawns selects the table for that wing; pawns on both, or none at all, use the
    // general one.
    const int wings = flags & (PawnsOnKingSide | PawnsOnQueenSide);
    const int *table = wings == PawnsOnKingSide    ? KingPosEndgameKingSide
                       : wings == PawnsOnQueenSide ? KingPosEndgameQueenSide
                                                   : KingPosEndgame;
    int s = 0;
    for (int c = White; c <= Black; c++) {
        // Blends the endgame and middlegame tables by the opponent's phase, rounding before the
        // sign is applied.
        const int ph = b.Phase(c ^ 1), m = Mirror(c, b.king[c]);
        s += Sign(c) * ((ScaleDown[ph] * table[m] + ScaleUp[ph] * KingPosMiddlegame[m]) >> 4);
    }
    return s;
}

int RefDevelopment(const Plain &b) {
    int d = 0;
    for (int c = White; c <= Black; c++) {
        const int sign = Sign(c), home = c == White ? 1 : 6, front = c == White ? 2 : 5;
        // A d- or e-pawn still at home with a piece of its own colour right in front.
        for (int f : {3, 4})
            if (b.Is(c, Pawn, f, home) && b.Own(c, Sq(f, front)))
                d += sign * PawnDevelopmentBlocked;
        const int k = b.king[c], r1 = c == White ? 0 : 7;
        if (k == Sq(3, r1) || k == Sq(4, r1)) d += sign * Development;
        for (int sq = 0; sq < 64; sq++)
            if (b.cell[sq] == sign * Queen) d += sign * QueenPosDevelopment[Mirror(c, sq)];
    }
    return d;
}

// ---- Threats and safe checks ----
// Whether the piece of any kind on from attacks to.
bool Attacks(const Plain &b, int from, int to) {
    // Adds pawns and kings to PieceAttacks. Pawns attack diagonally forwards, so the direction
    // comes from the sign of the cell. Pins and checks are ignored.
    const int cell = b.cell[from], type = std::abs(cell);
    const int df = to % 8 - from % 8, dr = to / 8 - from / 8;
    if (type == Pawn) return std::abs(df) == 1 && dr == (cell > 0 ? 1 : -1);
    if (type == King) return from != to && std::abs(df) <= 1 && std::abs(dr) <= 1;
    return from != to && PieceAttacks(b, from, to);
}

// Side c's threats, from c's view.
int RefSideThreats(const Plain &b, int c) {
    const int e = c ^ 1;
    int mg = 0, eg = 0;
    for (int sq = 0; sq < 64; sq++) {
        const int type = std::abs(b.cell[sq]);
        if (!b.Own(e, sq) || type == King) continue;
        // Gathers which kinds of c's pieces attack this one and whether any enemy piece, king
        // included, defends it. Only then are the bonuses given, so two knights on one target
        // count as one minor attack.
        bool pawn = false, minor = false, rook = false, king = false, any = false, defended = false;
        for (int from = 0; from < 64; from++) {
            if (!b.cell[from] || !Attacks(b, from, sq)) continue;
            if (b.Own(e, from)) {
                defended = true;
                continue;
            }
            const int t = std::abs(b.cell[from]);
            any = true;
            pawn = pawn || t == Pawn;
            minor = minor || t == Knight || t == Bishop;
            rook = rook || t == Rook;
            king = king || t == King;
        }
        if (!any) continue;
        // A pawn's attack counts even on a defended piece. A minor needs the target loose or at
        // least a rook, a rook needs it loose or a queen. The >= comparison depends on the order
        // of the piece codes.
        if (pawn && type != Pawn) {
            mg += ThreatByPawnMiddlegame[type];
            eg += ThreatByPawnEndgame[type];
        }
        if (minor && (!defended || type >= Rook)) {
            mg += ThreatByMinorMiddlegame[type];
            eg += ThreatByMinorEndgame[type];
        }
        if (rook && (!defended || type == Queen)) {
            mg += ThreatByRookMiddlegame[type];
            eg += ThreatByRookEndgame[type];
        }
        // A loose piece under any attack is hanging, on top of the bonuses above; the king's
        // attack counts only here.
        if (!defended) {
            mg += HangingMiddlegame[type];
            eg += HangingEndgame[type];
            if (king) {
                mg += ThreatByKingMiddlegame[type];
                eg += ThreatByKingEndgame[type];
            }
        }
    }
    const int ph = b.Phase(e);
    return (ScaleUp[ph] * mg + ScaleDown[ph] * eg) >> 4;
}

int RefThreats(const Plain &b) {
    return RefSideThreats(b, White) - RefSideThreats(b, Black);
}

// Side c's safe checks and king danger, from c's view, before the fading.
int RefSideKingAttack(const Plain &b, int c) {
    const int e = c ^ 1, k = b.king[e];
    int s = 0, danger = 0, attackers = 0;
    // Each kind of piece yields at most one check, as the search stops at the first good square.
    for (int type : {Knight, Bishop, Rook, Queen}) {
        bool found = false;
        for (int to = 0; to < 64 && !found; to++) {
            if (b.Own(c, to)) continue;
            // A piece of the kind on to would check: test with the attack rules of that kind.
            Plain probe = b;
            probe.cell[to] = Sign(c) * type;
            if (!Attacks(probe, to, k)) continue;
            bool reached = false, guarded = false;
            // Reach and guards are judged on the real board, not on the probe. The enemy king is a
            // guard like any other piece, so a check from a square next to it does not qualify
            // even when supported.
            for (int from = 0; from < 64; from++) {
                if (!b.cell[from] || from == to || !Attacks(b, from, to)) continue;
                if (b.Own(e, from)) guarded = true;
                if (b.cell[from] == Sign(c) * type) reached = true;
            }
            found = reached && !guarded;
        }
        if (found) {
            s += SafeCheck[type];
            danger += KingDangerCheck[type];
        }
    }
    // Pawns help to attack squares round the king here, but they do not count among the attackers
    // below.
    int squares = 0;
    for (int zone = 0; zone < 64; zone++) {
        if (Dist(zone, k) > 1) continue;
        bool hit = false;
        for (int from = 0; from < 64; from++)
            hit =
                hit || (b.Own(c, from) && std::abs(b.cell[from]) != King && Attacks(b, from, zone));
        squares += hit;
    }
    for (int from = 0; from < 64; from++) {
        const int type = std::abs(b.cell[from]);
        if (!b.Own(c, from) || type == Pawn || type == King) continue;
        bool hit = false;
        for (int zone = 0; zone < 64; zone++)
            hit = hit || (Dist(zone, k) <= 1 && Attacks(b, from, zone));
        if (hit) {
            danger += KingAttackerWeight[type];
            attackers++;
        }
    }
    // A lone attacker brings no danger: the checks score, and the danger gathered so far is
    // dropped.
    if (attackers < 2) return s;
    danger += KingDangerSquare * squares + KingDangerBase;
    if (!b.Count(c, Queen)) danger -= KingDangerNoQueen;
    // Danger grows with its square: 64 gives 16, 160 gives 100. The sign test matters because a
    // negative danger, possible without a queen, would otherwise square into a bonus.
    return danger > 0 ? s + danger * danger / 256 : s;
}

int RefKingAttack(const Plain &b) {
    return ((RefSideKingAttack(b, White) * ScaleUp[b.Phase(Black)]) >> 4) -
           ((RefSideKingAttack(b, Black) * ScaleUp[b.Phase(White)]) >> 4);
}

struct RefScore {
    int pawns, safety, passed, trapped, development, placement, blocks;
    PieceTerms pieces;
    int threats, checks;
    int total;
};

// Adds up all the terms from White's side. RefPawns has to come first, since it fills the facts
// that safety, passed, placement and pieces read. The opening term depends on the root's phase,
// not on the position's own.
RefScore RefEvaluate(const Plain &b, const Tables &t, GamePhase root_phase) {
    RefScore r{};
    RefFacts pf;
    r.pawns = RefPawns(b, t, &pf);
    r.safety = RefKingSafety(b, pf);
    r.passed = RefPassed(b, pf);
    r.trapped = RefTrapped(b);
    r.development = root_phase == Opening ? RefDevelopment(b) : 0;
    r.placement = RefKingPlacement(b, pf.flags);
    r.blocks = RefKingBlocksRook(b);
    r.pieces = RefPieces(b, pf.flags);
    r.threats = RefThreats(b);
    r.checks = RefKingAttack(b);
    int s = b.material[White] - b.material[Black] + r.pawns + r.safety + r.passed + r.trapped +
            r.development + r.placement + r.blocks + r.pieces.knights + r.pieces.bishops +
            r.pieces.rooks + r.pieces.queens + r.threats + r.checks;
    bool only_bishops = true;
    for (int c = White; c <= Black; c++)
        only_bishops = only_bishops && b.Count(c, Bishop) && !b.Count(c, Knight) &&
                       !b.Count(c, Rook) && !b.Count(c, Queen);
    // Opposite colours: each side's bishops all on one square colour, and the colours differ.
    for (int c = White; c <= Black; c++)
        only_bishops = only_bishops && b.BishopOn(c, true) != b.BishopOn(c, false);
    // Division rounds towards zero, so 101 becomes 80 and -101 becomes -80, and the mirrored
    // position still scores the exact opposite.
    if (only_bishops && b.BishopOn(White, true) != b.BishopOn(Black, true)) s = s * 4 / 5;
    // A lead without pawns and with at most a minor piece more in pieces.
    const int strong = s > 0 ? White : Black;
    // Works on the score after the bishop reduction. A leader with fewer pieces than the opponent
    // is scaled as well, the difference then being negative. With NoPawnsScale at 9, 320 becomes
    // 180.
    if (s != 0 && !b.Count(strong, Pawn) &&
        b.non_pawn[strong] - b.non_pawn[strong ^ 1] <= Value[Bishop])
        s = s * NoPawnsScale / 16;
    r.total = s;
    return r;
}

GamePhase RefRootPhase(const Plain &root) {
    // Both sides' pieces together, in pawns. The opening needs more than 37 and either a knight or
    // bishop somewhere on its own back rank or any castling right left.
    const int phase = (root.non_pawn[White] + root.non_pawn[Black]) / Value[Pawn];
    bool minors_home = false;
    for (int f = 0; f < 8; f++) {
        minors_home = minors_home || root.Is(White, Knight, f, 0) || root.Is(White, Bishop, f, 0) ||
                      root.Is(Black, Knight, f, 7) || root.Is(Black, Bishop, f, 7);
    }
    return phase > 37 && (minors_home || root.castle) ? Opening : Middlegame;
}

// A legal position with both kings and a random handful of the given pieces.
std::string RandomSetUp(std::mt19937 &rng, const std::string &pieces) {
    for (;;) {
        char board[64];
        for (char &c : board)
            c = 0;
        std::string all = "Kk" + pieces;
        bool ok = true;
        for (char piece : all) {
            int sq, tries = 0;
            do {
                // Draws until the square is free, and for pawns off the first and last rank. After
                // 100 failures the piece may land on an occupied square, but ok is then false and
                // the whole board is thrown away.
                sq = int(rng() % 64);
            } while ((board[sq] || ((piece == 'P' || piece == 'p') && (sq < 8 || sq >= 56))) &&
                     ++tries < 100);
            if (tries >= 100) ok = false;
            board[sq] = piece;
        }
        if (!ok) continue;
        // The longest placement text is 64 squares, 7 slashes and the terminator: 72.
        char placement[72];
        PlacementText(board, placement);
        const std::string fen = placement + std::string(rng() % 2 ? " w - -" : " b - -");
        // A set-up that Load turns down is drawn afresh, so callers get a string that loads.
        if (Load(fen)) return fen;
    }
}

// Random subsets of a set of pieces: pawn endings, lone kings, minor and major endings.
std::string RandomMaterial(std::mt19937 &rng) {
    // Each listed piece stays with a chance of three in four. The kings are not listed;
    // RandomSetUp adds them.
    static const char *const kinds[] = {"PPPPPPpppppp", "PPPpp",
                                        "PPPPpppp",     "PPPPPpppppBb",
                                        "PPPPppppBBb",  "PPPPPppppRr",
                                        "PPPPppppNb",   "PPPPPPppppppQq",
                                        "PPPPppppRBrn", "PPPPPPPPppppppppBBNNRRQbbnnrrq"};
    const std::string kind = kinds[rng() % (sizeof kinds / sizeof *kinds)];
    std::string pieces;
    for (char c : kind)
        if (rng() % 4) pieces += c;
    return pieces;
}

class ReferenceEval : public CompiledWeightsTest {
  protected:
    // Compares every term, then the total, for a position and the root it is searched from.
    void Check(const std::string &root_fen, const std::string &fen) {
        PositionPtr root = Load(root_fen), p = Load(fen);
        ASSERT_NE(root, nullptr) << root_fen;
        ASSERT_NE(p, nullptr) << fen;
        // Sets WPawnPos, BPawnPos and RootGamePhase for this root, so it must run before any
        // engine term is read. The tables and the phase are compared first: a mismatch there would
        // show up later as a wrong pawn or development score.
        InitScore(root.get());
        const Plain proot(root.get()), b(p.get());
        const Tables t = RefPawnTables(proot);
        for (int sq = 0; sq < 64; sq++) {
            ASSERT_EQ(WPawnPos[sq], t.w[sq]) << root_fen << " sq " << sq;
            ASSERT_EQ(BPawnPos[sq], t.b[sq]) << root_fen << " sq " << sq;
        }
        ASSERT_EQ(RootGamePhase, RefRootPhase(proot)) << root_fen;
        const RefScore r = RefEvaluate(b, t, RootGamePhase);

        const Position *q = p.get();
        PawnFacts pf;
        const int wphase = SidePhase(q, White), bphase = SidePhase(q, Black);
        // Also fills pf, which the engine terms below take as input. Comparing term by term before
        // the total names the one that differs.
        ASSERT_EQ(ScorePawns(q, &pf), r.pawns) << fen;
        ASSERT_EQ(ScoreKingSafety(q, wphase, bphase, pf), r.safety) << fen;
        ASSERT_EQ(ScorePassedPawns(q, wphase, bphase, pf), r.passed) << fen;
        ASSERT_EQ(ScoreTrappedBishops(q), r.trapped) << fen;
        ASSERT_EQ(RootGamePhase == Opening ? ScoreDevelopment(q) : 0, r.development) << fen;
        ASSERT_EQ(ScoreKingPlacement(q, wphase, bphase, pf), r.placement) << fen;
        ASSERT_EQ(ScoreKingBlocksRook(q), r.blocks) << fen;
        ASSERT_EQ(ScoreKnights(q, wphase, bphase, pf), r.pieces.knights) << fen;
        ASSERT_EQ(ScoreBishops(q, wphase, bphase), r.pieces.bishops) << fen;
        ASSERT_EQ(ScoreRooks(q, wphase, bphase), r.pieces.rooks) << fen;
        ASSERT_EQ(ScoreQueens(q, wphase, bphase), r.pieces.queens) << fen;
        ASSERT_EQ(ScoreThreats(q, wphase, bphase), r.threats) << fen;
        ASSERT_EQ(ScoreKingAttack(q, wphase, bphase), r.checks) << fen;
        ASSERT_EQ(ScoreRawForWhite(q), r.total) << fen;
        ASSERT_EQ(ScorePositionForWhite(q), QuantiseScore(r.total)) << fen;

        // The colour-mirrored twin, searched from the mirrored root, scores exactly opposite.
        PositionPtr mroot = Load(MirrorFen(root.get())), m = Load(MirrorFen(q));
        ASSERT_NE(mroot, nullptr) << root_fen;
        ASSERT_NE(m, nullptr) << fen;
        // The engine's root state now belongs to the mirrored root; the next Check sets it anew.
        InitScore(mroot.get());
        ASSERT_EQ(ScoreRawForWhite(m.get()), -r.total) << fen << " | " << MirrorFen(q);
        // Reached only when everything above agreed, as a failed ASSERT returns from Check. That
        // return leaves only this function, so the tests ask HasFatalFailure themselves.
        checked_++;
    }
    size_t checked_ = 0;
};

TEST_F(ReferenceEval, GamesFromTheTestSuites) {
    std::mt19937 rng(99);
    for (const char *file : {"perft.epd", "wac.epd", "lct2.epd"}) {
        for (const std::string &start : EpdPositions(file)) {
            PositionPtr p = Load(start);
            ASSERT_NE(p, nullptr) << start;
            for (int ply = 0; ply < 40; ply++) {
                const move_t move = RandomLegalMove(p.get(), rng);
                if (!move) break;
                DoMove(p.get(), move);
                // Compares after 4, 8 and so on up to 40 moves, ten positions a game at most,
                // while the root stays the game's start. Pawn tables and phase are thus also tried
                // on positions far from their root.
                if (ply % 4 == 3) Check(start, Fen(p.get()));
                if (HasFatalFailure()) return;
            }
        }
    }
    // Guards against a run that passes because hardly any positions were compared.
    EXPECT_GT(checked_, 2000u);
}

TEST_F(ReferenceEval, RandomEndings) {
    std::mt19937 rng(2026);
    for (int i = 0; i < 6000; i++) {
        const std::string fen = RandomSetUp(rng, RandomMaterial(rng));
        // Half of them are their own root, half are searched from the initial position.
        Check(i % 2 ? fen : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", fen);
        if (HasFatalFailure()) return;
    }
}

// Terms whose compiled weights are zero (or neutral) still have to agree once weights are set.
TEST_F(ReferenceEval, TermsWithTheirWeightsSet) {
    struct Saved {
        int *at;
        int value;
    };
    std::vector<Saved> saved;
    // Remembers the old value before overwriting a global weight that other tests in the same
    // program share.
    const auto set = [&](int *at, int value) {
        saved.push_back({at, *at});
        *at = value;
    };
    set(&KnightMobility, 31);
    set(&QueenMobility, 7);
    set(&KingZoneAttacks, 13);
    set(&NoPawnsScale, 9);
    for (int i = 0; i < 8; i++) {
        set(&KingZoneAttackers[i], 17 * i + 3);
        set(&PassedOwnKingDistance[i], 11 * i + 1);
        set(&PassedEnemyKingDistance[i], 19 * i - 5);
    }
    std::mt19937 rng(515);
    // The loops stop on a failure instead of returning, so that the restoring loop at the end
    // still runs.
    for (int i = 0; i < 3000 && !HasFatalFailure(); i++) {
        const std::string fen = RandomSetUp(rng, RandomMaterial(rng));
        Check(i % 2 ? fen : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", fen);
    }
    for (const std::string &start : EpdPositions("wac.epd")) {
        if (HasFatalFailure()) break;
        PositionPtr p = Load(start);
        for (int ply = 0; ply < 12 && p; ply++) {
            const move_t move = RandomLegalMove(p.get(), rng);
            if (!move) break;
            DoMove(p.get(), move);
            if (ply % 4 == 3) Check(start, Fen(p.get()));
        }
    }
    // Undone in reverse, so a weight set twice would end with its first saved value.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        *it->at = it->value;
}

} // namespace
