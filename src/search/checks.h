// Check detection for the many moves of one node, given and left: what does not depend on the
// move is worked out once per node.
#pragma once

#include "board/types.h"

struct Position;

// Squares whose piece alone stands between a slider of the side to move and the enemy king: such
// a piece uncovers a check by leaving (however it moves, as IsCheckingMove counts it).
BitBoard DiscoveringSquares(const Position *p);

// IsCheckingMove(p, move), given DiscoveringSquares(p).
bool GivesCheck(const Position *p, move_t move, BitBoard discovering);

// Own pieces of the side to move pinned to its king on kp by an enemy slider.
BitBoard PinnedPieces(const Position *p, int kp);

// What makes moves of the side to move leave its king attacked, worked out once per node.
struct KingSafety {
    BitBoard pinned;   // PinnedPieces of the own king
    BitBoard checkers; // enemy pieces attacking it
    bool king;         // the side to move has a king (else nothing is claimed)
};
KingSafety KingSafetyOf(const Position *p);

// True only for a move that surely leaves the own king attacked: the king onto an attacked square,
// a pinned piece off its line, in check a move that neither takes nor blocks the single checker,
// in double check any move but the king's. False says nothing (castling and en passant always
// give false): such moves are made and tested.
bool SurelyIllegal(const Position *p, move_t move, const KingSafety &ks);
