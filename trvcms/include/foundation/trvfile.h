/*
 * Files: opening with a byte-range lock, locks, size, truncation, renaming.
 *
 * Byte-range locks are open-file-description locks (F_OFD_SETLK and
 * F_OFD_SETLKW): they belong to the open file, not to the process, so two
 * opens of one file in one process conflict, and closing some other
 * descriptor of the file drops no lock.  A lock goes when the last
 * descriptor of its open file is closed.  A child made by fork shares the
 * parent's open files and so their locks; the opening functions here set
 * O_CLOEXEC so that a program the process runs does not inherit them.
 *
 * Open flags and modes are the O_* and S_I* symbols.
 */
#ifndef TRVFILE_H
#define TRVFILE_H

#include "trvbase.h"

#include <cstdio>

/* trv_lockfile flags. */
#define TRV_LOCK_NOWAIT 1     /* fail at once when someone else holds the range */
#define TRV_LOCK_EXCLUSIVE 2  /* exclusive; without it the lock is shared */

/* Length in bytes, or -1. */
TRV_EXPORT long trv_filesize(int descriptor);

/* Truncates the file or extends it with zeros: 0 or -1. */
TRV_EXPORT int trv_chsize(int descriptor, unsigned int size);

/* The stream's descriptor, -1 for a null stream. */
TRV_EXPORT int trv_fileno(FILE* stream);

/* Locks length bytes from offset (flags above), waiting without a time
 * limit unless TRV_LOCK_NOWAIT.  Converts a lock this open file already has
 * on the range.  0, or the host's errno code (EAGAIN: held by another open
 * file; EINVAL for a zero length, which would mean "to the end" here). */
TRV_EXPORT int trv_lockfile(int descriptor, unsigned int offset, unsigned int length, int flags);

/* Removes the lock on exactly that range: 0 or the host's code. */
TRV_EXPORT int trv_unlockfile(int descriptor, unsigned int offset, unsigned int length);

/* Opens read-only (the access, create, truncate, append and exclusive bits
 * of flags are replaced; others stay) and takes a shared, non-waiting lock
 * on byte 0.  0 with the descriptor set; else descriptor -1 and the open's
 * errno code or the lock's code. */
TRV_EXPORT int trv_openSharedRead(int& descriptor, const char* path, int flags);

/* Opens with flags and mode and takes an exclusive, non-waiting lock on
 * byte 0; results as trv_openSharedRead.  O_TRUNC is applied only once the
 * lock is held, so a file locked by someone else keeps its contents. */
TRV_EXPORT int trv_openExclusive(int& descriptor, const char* path, int flags, int mode);

/* Moves a file, also across file systems: copies it to a new file beside
 * the target, flushes that to disk, renames it over the target, then deletes
 * the old path.  0 on success, 1 on failure; the old file is deleted only
 * when everything before succeeded, and a failure leaves no partial target.
 * The same file under both names is left alone (0). */
TRV_EXPORT int trv_rename(const char* oldPath, const char* newPath);

#endif
