/*
 * Opens files by name, turning missing names and directories into ordinary failures with errno
 * set; the reporting variant wraps the quiet one.
 */
#include "db/input_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "base/print.h"

FILE *OpenInputFileQuietly(const char *name, const char *mode) {
    FILE *f = nullptr;
    if (!name || !*name)
        errno = ENOENT;
    else
        f = fopen(name, mode);
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        f = nullptr;
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
    }
    return f;
}

FILE *OpenInputFile(const char *name, const char *mode) {
    FILE *f = OpenInputFileQuietly(name, mode);
    if (!f) {
        // Saved because printing may overwrite errno.
        int error = errno;
        Print(0, "Can't open %s: %s\n", name ? name : "", strerror(error));
        errno = error;
    }
    return f;
}
