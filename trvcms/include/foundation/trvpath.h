/*
 * Path pieces, the temporary and current directory, existence tests.
 *
 * Paths are NUL-terminated byte strings with "/" as the separator; a
 * backslash is an ordinary character.  Every path handled here, given or
 * built, is limited to TRV_PATH_MAX - 1 bytes: a longer one is refused
 * (null or -1 result), never cut down.  Destination buffers must hold
 * TRV_PATH_MAX bytes.
 *
 * trv_filename, trv_dirname, trv_basename and trv_extnname may work in
 * place (destination equal to the path).  Functions returning char* return
 * the destination, or null when a pointer argument is null or a path is too
 * long.
 */
#ifndef TRVPATH_H
#define TRVPATH_H

#include "trvbase.h"

#include <climits>

#define TRV_PATH_MAX PATH_MAX

/* The first of $TMP, $TEMP, $TMPDIR, $TEMPDIR that names an existing path,
 * else "/tmp" when it exists, else "."; always ending in "/". */
TRV_EXPORT char* trv_tmpdir(char* destination);

/* The current directory ending in "/"; null when it cannot be read. */
TRV_EXPORT char* trv_getcwd(char* destination);

/* Changes the current directory (a trailing "/" is ignored): 0 or -1. */
TRV_EXPORT int trv_chdir(const char* path);

/* The absolute form of the path: relative paths are taken from the current
 * directory, runs of "/" collapse, "/./" pieces go and each "/../" removes
 * itself and the name before it (never above "/").  A final "/." or "/.."
 * stays.  Symbolic links are not followed: this is text only. */
TRV_EXPORT char* trv_fullpath(char* destination, const char* path);

/* The text after the last "/" (all of it when there is none). */
TRV_EXPORT char* trv_filename(char* destination, const char* path);

/* The text up to and including the last "/"; "./" when there is none. */
TRV_EXPORT char* trv_dirname(char* destination, const char* path);

/* The path without its extension: without the text from the last "." that
 * follows the last "/".  A dot in a directory part is no extension. */
TRV_EXPORT char* trv_basename(char* destination, const char* path);

/* The extension with its dot, or "" when there is none. */
TRV_EXPORT char* trv_extnname(char* destination, const char* path);

/* 0 when the path exists with the access mode (access(2) modes), else -1.
 * One trailing "/" is not part of the test. */
TRV_EXPORT int trv_access(const char* path, int mode);

#endif
