// Writing a file so that a failure never costs the previous one: the text goes to a temporary
// file next to the target, which replaces the target only when every write and the close
// succeeded. Used for saved games and for every database file.
#pragma once

#include <cstdio>

struct ReplacementFile {
    FILE *f = nullptr; // write here
    char target[4096]; // the name given
    char temp[4096];   // "<target>.tmp", or "" when the target is written in place
};

// Opens rf->f for writing (mode "w" or "wb"). A target that exists and is no regular file (a
// device such as /dev/null, a pipe) is written in place, since renaming over it would replace
// it. False, with errno set and nothing created, when the file cannot be opened.
bool OpenReplacement(ReplacementFile *rf, const char *name, const char *mode);

// Flushes and closes rf->f and moves the temporary file over the target. False, with errno
// set, when any write, the close or the rename failed; the temporary file is then removed and
// the target is as it was.
bool CommitReplacement(ReplacementFile *rf);
