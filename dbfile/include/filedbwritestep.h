/*
 * FileDBWriteStep: every step of the store that changes a file on disk
 * (a write, a flush, a length change, a file created or removed) passes
 * reach() first, naming the step.  With no hook set that costs one test.  A
 * test sets a hook to stop its process at a chosen step, which is how the
 * crash safety of the tables is shown.
 */
#ifndef FILEDBWRITESTEP_H
#define FILEDBWRITESTEP_H

namespace FileDBWriteStep {

typedef void (*Hook)(const char* step);

// A new hook replaces the one set before; null removes it.
void setHook(Hook hook);
void reach(const char* step);

}  // namespace FileDBWriteStep

#endif
