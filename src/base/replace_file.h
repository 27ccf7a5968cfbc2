// Writing a file so that a failure never costs the previous one: the text goes to a temporary
// file next to the target, which replaces the target only when every write and the close
// succeeded. Used for saved games, every database file and the weight files.
#pragma once

#include <cstdio>

struct ReplacementFile {
    FILE *f = nullptr; // write here
    char target[4096]; // the name given
    char temp[4096];   // "<target>.tmp", or "" when the target is written in place
    int error = 0;     // the first failed write's errno, noted by the writer
    int lock = -1;     // holds the temporary file's lock until it has replaced the target
};

// Opens rf->f for writing (mode "w" or "wb"). A target that exists and is no regular file (a
// device such as /dev/null, a pipe) is written in place, since renaming over it would replace
// it. A temporary file left by a write that was interrupted (the process killed) is reused.
// While the file is written it is locked, so that RemoveLeftoverTemporary in another process
// leaves it alone. False, with errno set and nothing created, when the file cannot be opened.
bool OpenReplacement(ReplacementFile *rf, const char *name, const char *mode);

// For a writer whose write to rf->f just failed: keeps errno as the reason. A buffered stream
// forgets why a write failed, and the commit would only know that one did.
void NoteReplacementError(ReplacementFile *rf);

// Flushes and closes rf->f and moves the temporary file over the target. False, with errno
// set, when any write, the close or the rename failed; the temporary file is then removed and
// the target is as it was.
bool CommitReplacement(ReplacementFile *rf);

// Closes rf->f and removes the temporary file: the target stays as it was.
void AbandonReplacement(ReplacementFile *rf);

// Removes "<target>.tmp" when it is the temporary file of an interrupted write: a regular file
// that no running writer holds. True when one was removed.
bool RemoveLeftoverTemporary(const char *target);
