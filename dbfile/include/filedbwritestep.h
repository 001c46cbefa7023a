/*
 * FileDBWriteStep: every step of the store that changes a file on disk
 * (a write, a flush, a length change, a file created or removed) passes
 * reach() first, naming the step and, for a step of one file, the file and
 * what changes in it.  With no hook set that costs one test.  A test sets a
 * hook to stop its process at a chosen step, or to follow what reaches the
 * disk when, which is how the crash safety and durability of the tables
 * are shown.
 */
#ifndef FILEDBWRITESTEP_H
#define FILEDBWRITESTEP_H

#include <cstdint>

namespace FileDBWriteStep {

// file is the path ("" for an anonymous temporary file, or for a step of
// no one file); a "write" has its offset, bytes and length, a "set length"
// its length in length, a "flush directory" the directory in file.
struct Step {
    const char* name;
    const char* file;
    uint64_t offset;
    const unsigned char* bytes;
    uint64_t length;
};

typedef void (*Hook)(const Step& step);

// A new hook replaces the one set before; null removes it.
void setHook(Hook hook);
bool hooked();
void reach(const Step& step);
// A step that names no file.
void reach(const char* name);

}  // namespace FileDBWriteStep

#endif
