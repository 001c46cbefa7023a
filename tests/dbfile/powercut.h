// A power failure in a test process, as the disk would leave the files:
// the layer follows every step of the store that changes a file (the
// write-step hook) and keeps, for each file, what its last sync made
// durable and the writes since.  Cut at a step, it puts every file back to
// what a disk that lost the unsynced writes would hold: all of them, or as
// a disk that wrote some back on its own and in its own order, the later
// half of each file's (the earlier lost), or a random choice of them.  It drops
// files whose directory was not synced since they were made, and kills the
// process.  On the way it checks the order the store's durability rests
// on, and ends the process with status 7 at the first step against it:
//   - a table is written only while no log has unsynced writes (the
//     frames of a change are on disk before any of its table writes);
//   - a log is emptied (cut, or given a new header) only while no table
//     has unsynced writes (a checkpoint syncs the tables first).
// Files of the store that no step touched before the cut are left as
// they are, taken as durable when first seen.
#ifndef POWERCUT_H
#define POWERCUT_H

#include "filedbwritestep.h"

namespace powercut {

enum Loss { EVERY_UNSYNCED_WRITE, EARLIER_UNSYNCED_WRITES, SOME_UNSYNCED_WRITES };

// For the process about to run (a test's child): cut at step `at` (0:
// never), counting every step the hook sees.
void arm(unsigned int at, Loss loss, unsigned int seed);

// The hook: to be called at every step, before the step is carried out.
void seen(const FileDBWriteStep::Step& step);

}  // namespace powercut

#endif
