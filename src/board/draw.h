// Repetition, fifty-move rule, game end and the passed-pawn test.
#pragma once

struct Position;

// 3 after a hundred reversible half-moves (unless the last one mated); otherwise, mode 0: 1 when
// the position occurred before, any other mode: how many earlier positions since the last
// irreversible move have the same key. The position is restored before the return.
int Repeated(Position *p, int mode);

// Neither side can ever mate, whatever is played: no pawn, rook or queen, and at most one minor
// piece, or only bishops, all on squares of one colour.
bool InsufficientMaterial(const Position *p);

// The result text when the game is over ("1-0 {White mates}", ...), else a null pointer.
const char *GameEnd(Position *p);

// No enemy pawn on the file of sq or the two files next to it, ahead of sq in side's direction.
bool IsPassed(const Position *p, int sq, int side);
