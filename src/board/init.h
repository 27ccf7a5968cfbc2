// Geometry tables and masks, filled once at start-up and read-only afterwards.
#pragma once

#include "board/inline.h"
#include "board/movedata.h"
#include "board/types.h"

// ShiftUpMask, ShiftDownMask, ShiftLeftMask, ShiftRightMask are declared in board/inline.h.

extern BitBoard FileMask[8];
extern BitBoard RankMask[8];
extern BitBoard IsoMask[8]; // the files next to f
extern BitBoard ForwardRayW[64], ForwardRayB[64];
extern BitBoard PassedMaskW[64], PassedMaskB[64];
extern BitBoard OutpostMaskW[64], OutpostMaskB[64];
extern BitBoard WPawnBackwardMask[64], BPawnBackwardMask[64];
extern BitBoard ConnectedMask[64];
extern BitBoard KingSquareW[64], KingSquareB[64]; // the square of a passed pawn
extern BitBoard SeventhRank[2], EighthRank[2], ThirdRank[2];
extern BitBoard LeftOf[8], RightOf[8], FarLeftOf[8], FarRightOf[8];
extern BitBoard EdgeMask;
extern BitBoard WhiteSquaresMask, BlackSquaresMask;
extern BitBoard NotAFileMask, NotHFileMask;
extern BitBoard CornerMaskA1, CornerMaskH1, CornerMaskA8, CornerMaskH8;
extern BitBoard KingSideMask, QueenSideMask;
extern BitBoard RookEPM[64], BishopEPM[64], QueenEPM[64];
extern BitBoard WPawnEPM[64], BPawnEPM[64];
extern BitBoard Ray[64][64];       // the line from a through b, strictly beyond b
extern BitBoard InterPath[64][64]; // squares strictly between a and b on a common line
extern signed char NextSQ[64][64]; // next square after b on the line from a, or -1
extern int conv[128];              // 16 x 8 index -> square, 127 off the board

// Start-up order: InitMoves, InitAll, then the hash keys.
void InitMoves();
void InitAll();
void InitMasks(); // the four shift masks only
void InitPawnMasks();
void InitGeometry();
void InitMiscMasks();

inline int KingDist(int a, int b) {
    int df = SquareFile(a) - SquareFile(b), dr = SquareRank(a) - SquareRank(b);
    df = df < 0 ? -df : df;
    dr = dr < 0 ? -dr : dr;
    return df > dr ? df : dr;
}

// 0 in the corners, 3 on d4 and a4.
inline int EdgeDist(int s) {
    int f = SquareFile(s), r = SquareRank(s);
    int fe = f < 7 - f ? f : 7 - f, re = r < 7 - r ? r : 7 - r;
    return fe > re ? fe : re;
}

// Debugging aids, printed at level 0: rank 8 first, "*" for a member.
void PrintBitBoard(BitBoard x);
void Print2BitBoards(BitBoard x1, BitBoard x2);
