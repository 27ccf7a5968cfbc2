// Text helpers: the re-entrant tokenizer and the formatters of times, scores and counts.
#pragma once

#include <cstddef>

// Formatters write into buffer (capacity len) and return it.
char *FormatTime(unsigned int secs, char *buffer, size_t len);    // secs is in centiseconds
char *FormatScore(int score, char *buffer, size_t len);           // millipawns, mates as +M3/-M2
char *FormatCount(unsigned long count, char *buffer, size_t len); // 12.3k, 4.56M, ...
int Percentage(unsigned long dividend, unsigned long divisor);

// Re-entrant tokenizer: skips delimiters at *string, cuts the next token in place, advances
// *string. Returns nullptr when no token is left.
char *NextToken(char **string, const char *delim);
