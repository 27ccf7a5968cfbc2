#include "db/replace_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool OpenReplacement(ReplacementFile *rf, const char *name, const char *mode) {
    rf->f = nullptr;
    rf->temp[0] = '\0';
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
    if (exists && !S_ISREG(st.st_mode)) rf->temp[0] = '\0';
    rf->f = fopen(rf->temp[0] ? rf->temp : rf->target, mode);
    // The replacement keeps the permissions of the file it replaces.
    if (rf->f && rf->temp[0] && exists) fchmod(fileno(rf->f), st.st_mode & 07777);
    return rf->f != nullptr;
}

bool CommitReplacement(ReplacementFile *rf) {
    FILE *f = rf->f;
    rf->f = nullptr;
    if (!f) {
        errno = EBADF;
        return false;
    }
    // A failed write leaves the stream's error flag set; flushing repeats the failed write,
    // which tells why.
    errno = 0;
    int error = 0;
    if (fflush(f) != 0 || ferror(f)) error = errno ? errno : EIO;
    // On a regular file the data must be on the disk before the rename makes it the target.
    if (!error && rf->temp[0] && fsync(fileno(f)) != 0) error = errno;
    if (fclose(f) != 0 && !error) error = errno ? errno : EIO;
    if (!error && rf->temp[0] && rename(rf->temp, rf->target) != 0) error = errno;
    if (error) {
        if (rf->temp[0]) remove(rf->temp);
        errno = error;
        return false;
    }
    return true;
}
