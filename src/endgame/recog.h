// Endgame recognizers: exact values or bounds of simple endings, chosen by material signatures.
#pragma once

#include <cstdint>

#include "board/types.h"

struct Position;

// Answers ExactScore, LowerBound, UpperBound or Useless; the score is from the side to move's view.
using RECOGNIZER = LookupResult (*)(const Position *p, int *score);

// Material signature from piece flags (each 0 or 1): bit 1 pawn, 2 knight, 4 bishop, 8 rook, 16
// queen.
constexpr int Sig(int pawn, int knight, int bishop, int rook, int queen) {
    return pawn | (knight << 1) | (bishop << 2) | (rook << 3) | (queen << 4);
}

// Dispatch index of a pair of signatures; different pairs can share one.
constexpr int RecognizerIndex(int a, int b) {
    return ((a != 0 && b != 0) ? 32 : 0) + (a | b);
}

extern RECOGNIZER Recognizers[64];
// Bit t of RecognizerAvailable[s] is set when the pair (s, t) is registered.
extern uint32_t RecognizerAvailable[32];

// Bonus by square of the defending king in the bishop-and-knight ending, for a dark-squared bishop.
extern const int KBNKTab[64];

void RegisterRecognizer(RECOGNIZER fn, int white_sig, int black_sig);
void RecogInit();

// The registered recognizer's answer for the position's signatures, else Useless.
LookupResult ProbeRecognizer(const Position *p, int *score);

LookupResult RecognizerKK(const Position *p, int *score);
LookupResult RecognizerKNK(const Position *p, int *score);
LookupResult RecognizerKBK(const Position *p, int *score);
LookupResult RecognizerKBNK(const Position *p, int *score);
LookupResult RecognizerKBKP(const Position *p, int *score);
LookupResult RecognizerKNKP(const Position *p, int *score);
