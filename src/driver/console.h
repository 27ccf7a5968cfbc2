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

// First "save_%03d.pgn" that does not exist in the working directory.
void GetTmpFileName(char *file_name, size_t len);
