#include "base/replace_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary file, created or (left by an interrupted write) reused, locked and empty. A
// remover of leftovers may take the name away between the open and the lock; then it is opened
// again.
int OpenLockedTemporary(const char *path) {
    for (int attempt = 0; attempt < 8; attempt++) {
        int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        // Without locks (some network file systems) the write goes on unprotected.
        flock(fd, LOCK_EX);
        struct stat opened, named;
        if (fstat(fd, &opened) == 0 && stat(path, &named) == 0 && SameFile(opened, named)) {
            if (ftruncate(fd, 0) == 0) return fd;
            int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

void ReleaseLock(ReplacementFile *rf) {
    if (rf->lock >= 0) close(rf->lock);
    rf->lock = -1;
}

} // namespace

bool OpenReplacement(ReplacementFile *rf, const char *name, const char *mode) {
    rf->f = nullptr;
    rf->temp[0] = '\0';
    rf->error = 0;
    rf->lock = -1;
    // A symbolic link keeps pointing at the file, which is the one replaced.
    char resolved[PATH_MAX];
    struct stat st;
    bool exists = stat(name, &st) == 0;
    if (exists && lstat(name, &st) == 0 && S_ISLNK(st.st_mode) && realpath(name, resolved))
        name = resolved;
    exists = stat(name, &st) == 0;
    if (snprintf(rf->target, sizeof rf->target, "%s", name) >= int(sizeof rf->target) ||
        snprintf(rf->temp, sizeof rf->temp, "%s.tmp", name) >= int(sizeof rf->temp)) {
        rf->temp[0] = '\0';
        errno = ENAMETOOLONG;
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        rf->temp[0] = '\0';
        rf->f = fopen(rf->target, mode);
        return rf->f != nullptr;
    }
    int fd = OpenLockedTemporary(rf->temp);
    if (fd < 0) return false;
    // The replacement keeps the permissions of the file it replaces.
    if (exists) fchmod(fd, st.st_mode & 07777);
    // A second descriptor keeps the lock from the close of the stream to the rename.
    rf->lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    rf->f = fdopen(fd, mode);
    if (!rf->f) {
        int error = errno;
        close(fd);
        remove(rf->temp);
        ReleaseLock(rf);
        errno = error;
        return false;
    }
    return true;
}

void NoteReplacementError(ReplacementFile *rf) {
    if (!rf->error) rf->error = errno ? errno : EIO;
}

bool CommitReplacement(ReplacementFile *rf) {
    FILE *f = rf->f;
    rf->f = nullptr;
    if (!f) {
        ReleaseLock(rf);
        errno = EBADF;
        return false;
    }
    // A failed write leaves the stream's error flag set; flushing repeats the failed write,
    // which tells why, unless the writer noted the reason when it happened.
    errno = 0;
    int error = rf->error;
    if (fflush(f) != 0 || ferror(f))
        if (!error) error = errno ? errno : EIO;
    // On a regular file the data must be on the disk before the rename makes it the target.
    if (!error && rf->temp[0] && fsync(fileno(f)) != 0) error = errno;
    if (fclose(f) != 0 && !error) error = errno ? errno : EIO;
    if (!error && rf->temp[0] && rename(rf->temp, rf->target) != 0) error = errno;
    if (error && rf->temp[0]) remove(rf->temp);
    ReleaseLock(rf);
    if (error) {
        errno = error;
        return false;
    }
    return true;
}

void AbandonReplacement(ReplacementFile *rf) {
    int error = errno;
    if (rf->f) fclose(rf->f);
    rf->f = nullptr;
    if (rf->temp[0]) remove(rf->temp);
    ReleaseLock(rf);
    errno = error;
}

bool RemoveLeftoverTemporary(const char *target) {
    char temp[4096];
    if (snprintf(temp, sizeof temp, "%s.tmp", target) >= int(sizeof temp)) return false;
    struct stat named;
    if (lstat(temp, &named) != 0 || !S_ISREG(named.st_mode)) return false;
    int fd = open(temp, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool removed = false;
    // A writer at work holds the lock; a killed one no longer does.
    struct stat opened;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && lstat(temp, &named) == 0 &&
        SameFile(opened, named))
        removed = unlink(temp) == 0;
    close(fd);
    return removed;
}
