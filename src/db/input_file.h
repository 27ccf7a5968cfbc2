// Opening the files that commands read (games, sources of databases, preference files, test
// suites), with the one message a user gets when that fails.
#pragma once

#include <cstdio>

// Opens name for reading with mode ("r" or "rb"). A directory is refused (it would open and then
// read as nothing). On failure prints "Can't open <name>: <reason>" and returns nullptr, with
// errno set; a missing name counts as a failure.
FILE *OpenInputFile(const char *name, const char *mode = "r");

// The same without the message, for a caller that words its own: nullptr with errno set.
FILE *OpenInputFileQuietly(const char *name, const char *mode = "r");
