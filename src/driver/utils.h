// Output channel, line input and console utilities.
#pragma once

#include <cstddef>
#include <cstdio>

// A message printed at level vb reaches standard output only when vb < Verbosity.
extern int Verbosity;
extern FILE *LogFile;

void OpenLogFile(const char *name);
void Print(int vb, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void PrintNoLog(int vb, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Reads one whole line, keeping its line feed if it fits; 0 at end of input, which also sets
// InputEnded for good. A line of more than cnt - 1 characters is read to its end and dropped
// whole, with a message: buffer is then empty, so no part of it is ever taken as a command.
int ReadLine(char *buffer, int cnt);
extern bool InputEnded;

// Wall clock in centiseconds, wrapping modulo 2^32; differences are taken unsigned.
unsigned int GetTime();

// Formatters write into buffer (capacity len) and return it.
char *FormatTime(unsigned int secs, char *buffer, size_t len);    // secs is in centiseconds
char *FormatScore(int score, char *buffer, size_t len);           // millipawns, mates as +M3/-M2
char *FormatCount(unsigned long count, char *buffer, size_t len); // 12.3k, 4.56M, ...
int Percentage(unsigned long dividend, unsigned long divisor);

// First "save_%03d.pgn" that does not exist in the working directory.
void GetTmpFileName(char *file_name, size_t len);

// Non-zero when a line (or end of input) is waiting on standard input; never blocks, never reads.
int InputReady();

// Re-entrant tokenizer: skips delimiters at *string, cuts the next token in place, advances
// *string. Returns nullptr when no token is left.
char *nextToken(char **string, const char *delim);
