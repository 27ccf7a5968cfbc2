/*
 * Fills the global tables of square sets and line geometry, so that board code can look up a set
 * instead of walking squares. A set has one bit per square, from a1 as bit 0 to h8 as bit 63.
 * InitAll runs the mask builders in dependency order and must finish before its tables are read,
 * for example by DoMove, which needs Ray. InitMoves separately fills conv and NextSQ, and the two
 * print functions show sets as text.
 */
#include "board/init.h"

#include "base/print.h"
#include "board/magic.h"

BitBoard ShiftUpMask, ShiftDownMask, ShiftLeftMask, ShiftRightMask;

BitBoard FileMask[8], RankMask[8], IsoMask[8];
BitBoard ForwardRayW[64], ForwardRayB[64];
BitBoard PassedMaskW[64], PassedMaskB[64];
BitBoard OutpostMaskW[64], OutpostMaskB[64];
BitBoard WPawnBackwardMask[64], BPawnBackwardMask[64];
BitBoard ConnectedMask[64];
BitBoard KingSquareW[64], KingSquareB[64];
BitBoard SeventhRank[2], EighthRank[2], ThirdRank[2];
BitBoard LeftOf[8], RightOf[8], FarLeftOf[8], FarRightOf[8];
BitBoard EdgeMask;
BitBoard WhiteSquaresMask, BlackSquaresMask;
BitBoard NotAFileMask, NotHFileMask;
BitBoard CornerMaskA1, CornerMaskH1, CornerMaskA8, CornerMaskH8;
BitBoard KingSideMask, QueenSideMask;
BitBoard RookEPM[64], BishopEPM[64], QueenEPM[64];
BitBoard WPawnEPM[64], BPawnEPM[64];
BitBoard Ray[64][64];
BitBoard InterPath[64][64];
signed char NextSQ[64][64];
int conv[128];

namespace {
bool OffBoard(int i) {
    // Rank sits in bits 4 to 6 and file in bits 0 to 2, so a step over an edge sets bit 3 or bit
    // 7: h1 is 7, and one step right gives 8. Negative indices from a1 downwards are caught as
    // well.
    return (i & 0x88) != 0;
}

// Squares of file f whose rank lies in [lo, hi].
BitBoard FileSpan(int f, int lo, int hi) {
    // Bounds outside the board are allowed: a span from rank index 8 up, or one ending at -1, is
    // empty. Callers can thus pass r + 1 and r - 1 unchecked.
    BitBoard set = 0;
    for (int r = lo < 0 ? 0 : lo; r <= hi && r < 8; r++)
        set |= SetMask(MakeSquare(f, r));
    return set;
}

BitBoard Neighbours(int f, int lo, int hi) {
    BitBoard set = 0;
    // The file tests keep an a-file or h-file square from reaching a file that does not exist; it
    // gets one neighbour only.
    if (f > 0) set |= FileSpan(f - 1, lo, hi);
    if (f < 7) set |= FileSpan(f + 1, lo, hi);
    return set;
}
} // namespace

void InitMoves() {
    // 127 marks indices off the board; the others map to 0..63, so 0x34 (e4) becomes 3 * 8 + 4 =
    // 28.
    for (int &c : conv)
        c = 127;
    for (int i = 0; i < 128; i++)
        if (!OffBoard(i)) conv[i] = (i >> 4) * 8 + (i & 7);
    for (auto &row : NextSQ)
        for (signed char &n : row)
            n = -1;
    for (int s = 0; s < 128; s++) {
        if (OffBoard(s)) continue;
        for (int d : QueenDirs) {
            if (OffBoard(s + d) || OffBoard(s + 2 * d)) continue;
            // NextSQ[s][x] is the square after x on the line from s: from a1 through c1 it is d1.
            // When x is on the edge or not in line with s, the -1 set above remains.
            for (int x = s + d; !OffBoard(x + d); x += d)
                NextSQ[conv[s]][conv[x]] = (signed char)conv[x + d];
        }
    }
}

void InitMasks() {
    // Up leaves out the first rank, Down the eighth, Left the a-file and Right the h-file.
    ShiftUpMask = 0xffffffffffffff00ULL;
    ShiftDownMask = 0x00ffffffffffffffULL;
    ShiftLeftMask = 0xfefefefefefefefeULL;
    ShiftRightMask = 0x7f7f7f7f7f7f7f7fULL;
}

void InitPawnMasks() {
    for (int f = 0; f < 8; f++) {
        FileMask[f] = FileSpan(f, 0, 7);
        IsoMask[f] = Neighbours(f, 0, 7);
    }
    for (int s = 0; s < 64; s++) {
        int f = SquareFile(s), r = SquareRank(s);
        ForwardRayW[s] = FileSpan(f, r + 1, 7);
        ForwardRayB[s] = FileSpan(f, 0, r - 1);
        OutpostMaskW[s] = Neighbours(f, r + 1, 7);
        OutpostMaskB[s] = Neighbours(f, 0, r - 1);
        // For e4 this is d5 to d8, e5 to e8 and f5 to f8; IsPassed looks for enemy pawns there.
        PassedMaskW[s] = ForwardRayW[s] | OutpostMaskW[s];
        PassedMaskB[s] = ForwardRayB[s] | OutpostMaskB[s];
        // Unlike the outpost masks, these include the square's own rank: for e4 White's set is d1
        // to d4 and f1 to f4.
        WPawnBackwardMask[s] = Neighbours(f, 0, r);
        BPawnBackwardMask[s] = Neighbours(f, r, 7);
        // Only the file to the right is covered, so a pair of adjacent pawns is seen from its left
        // member alone: e4 gives f3, f4 and f5. The rank tests leave out the first rank seen from
        // the second and the eighth seen from the seventh, where no pawn stands.
        BitBoard c = 0;
        if (f < 7) {
            c |= SetMask(s + 1);
            if (r >= 2) c |= SetMask(s + 1 - 8);
            if (r <= 5) c |= SetMask(s + 1 + 8);
        }
        ConnectedMask[s] = c;
    }
}

// Walks the eight directions of every square on a board with a border of one square.
void InitGeometry() {
    // The four straight directions come first, because d < 4 selects the rook table below.
    static const int steps[8][2] = {{0, 1}, {1, 0},  {0, -1}, {-1, 0},
                                    {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // The walk writes only pairs on a common line, so every other pair must already be empty.
    for (auto &row : Ray)
        for (BitBoard &b : row)
            b = 0;
    for (auto &row : InterPath)
        for (BitBoard &b : row)
            b = 0;
    for (int a = 0; a < 64; a++) {
        RookEPM[a] = BishopEPM[a] = 0;
        for (int d = 0; d < 8; d++) {
            int f = SquareFile(a) + steps[d][0], r = SquareRank(a) + steps[d][1];
            BitBoard between = 0;
            for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += steps[d][0], r += steps[d][1]) {
                int b = MakeSquare(f, r);
                (d < 4 ? RookEPM : BishopEPM)[a] |= SetMask(b);
                // Stored before b joins the set, so both ends are excluded: a1 to d4 gives b2 and
                // c3, and adjacent squares give nothing.
                InterPath[a][b] = between;
                BitBoard beyond = 0;
                for (int g = f + steps[d][0], q = r + steps[d][1];
                     g >= 0 && g < 8 && q >= 0 && q < 8; g += steps[d][0], q += steps[d][1])
                    beyond |= SetMask(MakeSquare(g, q));
                // The squares past b, without b itself: Ray[a1][c3] runs from d4 to h8. Reslide
                // subtracts Ray[s][to] and depends on this, since a slider still attacks the
                // occupied square to.
                Ray[a][b] = beyond;
                between |= SetMask(b);
            }
        }
        QueenEPM[a] = RookEPM[a] | BishopEPM[a];
        WPawnEPM[a] = PawnEPM[White][a];
        BPawnEPM[a] = PawnEPM[Black][a];
    }
}

void InitMiscMasks() {
    for (int r = 0; r < 8; r++) {
        BitBoard set = 0;
        for (int f = 0; f < 8; f++)
            set |= SetMask(MakeSquare(f, r));
        RankMask[r] = set;
    }
    // Ranks are counted from each side's own home edge, so Black's seventh is index 1.
    SeventhRank[White] = RankMask[6];
    SeventhRank[Black] = RankMask[1];
    EighthRank[White] = RankMask[7];
    EighthRank[Black] = RankMask[0];
    ThirdRank[White] = RankMask[2];
    ThirdRank[Black] = RankMask[5];
    for (int f = 0; f < 8; f++) {
        // The Far sets also skip the adjacent file: for the e-file LeftOf holds a to d and
        // FarLeftOf a to c.
        LeftOf[f] = RightOf[f] = FarLeftOf[f] = FarRightOf[f] = 0;
        for (int g = 0; g < 8; g++) {
            if (g < f) LeftOf[f] |= FileMask[g];
            if (g > f) RightOf[f] |= FileMask[g];
            if (g < f - 1) FarLeftOf[f] |= FileMask[g];
            if (g > f + 1) FarRightOf[f] |= FileMask[g];
        }
    }
    EdgeMask = RankMask[0] | RankMask[7] | FileMask[0] | FileMask[7];
    WhiteSquaresMask = 0x55aa55aa55aa55aaULL;
    BlackSquaresMask = 0xaa55aa55aa55aa55ULL;
    NotAFileMask = ~FileMask[0];
    NotHFileMask = ~FileMask[7];
    CornerMaskA1 = SetMask(a1) | SetMask(b1) | SetMask(a2) | SetMask(b2);
    CornerMaskH1 = SetMask(g1) | SetMask(h1) | SetMask(g2) | SetMask(h2);
    CornerMaskA8 = SetMask(a7) | SetMask(b7) | SetMask(a8) | SetMask(b8);
    CornerMaskH8 = SetMask(g7) | SetMask(h7) | SetMask(g8) | SetMask(h8);
    KingSideMask = FileMask[4] | FileMask[5] | FileMask[6] | FileMask[7];
    QueenSideMask = FileMask[0] | FileMask[1] | FileMask[2] | FileMask[3];
    for (int s = 0; s < 64; s++) {
        int f = SquareFile(s), r = SquareRank(s);
        // The square of the pawn: squares from which a king reaches the promotion square in no
        // more moves than the pawn on s, counting single steps. A white pawn on e5 needs 3, giving
        // b5 to h8.
        KingSquareW[s] = KingSquareB[s] = 0;
        for (int j = 0; j < 64; j++) {
            int df = SquareFile(j) - f;
            df = df < 0 ? -df : df;
            int upW = 7 - SquareRank(j), upB = SquareRank(j);
            if ((upW > df ? upW : df) <= 7 - r) KingSquareW[s] |= SetMask(j);
            if ((upB > df ? upB : df) <= r) KingSquareB[s] |= SetMask(j);
        }
    }
}

void InitAll() {
    InitMasks();
    // Must precede InitMiscMasks, which combines the FileMask entries set here.
    InitPawnMasks();
    InitGeometry();
    InitMiscMasks();
    InitMagic();
}

void PrintBitBoard(BitBoard x) {
    // The eighth rank is printed first, so the board appears from White's side.
    for (int r = 7; r >= 0; r--) {
        char line[9];
        for (int f = 0; f < 8; f++)
            line[f] = (x >> MakeSquare(f, r)) & 1 ? '*' : '.';
        line[8] = '\0';
        Print(0, "%s\n", line);
    }
}

void Print2BitBoards(BitBoard x1, BitBoard x2) {
    for (int r = 7; r >= 0; r--) {
        char left[9], right[9];
        for (int f = 0; f < 8; f++) {
            left[f] = (x1 >> MakeSquare(f, r)) & 1 ? '*' : '.';
            right[f] = (x2 >> MakeSquare(f, r)) & 1 ? '*' : '.';
        }
        left[8] = right[8] = '\0';
        Print(0, "%s   %s\n", left, right);
    }
}
