// Console input: reading lines, polling for a waiting line, and the autosave file name.
#pragma once

#include <cstddef>

// Reads one whole line, keeping its line feed if it fits; 0 at end of input, which also sets
// InputEnded for good. A line of more than cnt - 1 characters is read to its end and dropped
// whole, with a message: buffer is then empty, so no part of it is ever taken as a command.
int ReadLine(char *buffer, int cnt);
extern bool InputEnded;

// Non-zero when a line (or end of input) is waiting on standard input; never blocks, never reads.
int InputReady();

// True when standard input has reached its end with nothing left to read: a pipe whose writer
// has gone and that holds no more bytes, or a file read to its end. Never blocks, never reads; a
// terminal only tells by being read, so it is never at its end here.
bool InputAtEnd();

// First "save_%03d.pgn" that does not exist in the working directory.
void GetTmpFileName(char *file_name, size_t len);
