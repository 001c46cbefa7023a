// A key item made straight from a stored key record's DER, for the lookup
// of a handle whose item cache has none: no record objects are built.  It
// reads only the strict DER it knows (the shortest definite lengths, the
// tags the record and certificate use, UTCTime and GeneralizedTime in Z,
// known OIDs, RSA keys, names the name reader takes) and declines anything
// else, so that an item it makes is the one the decoded record gives,
// field for field, and a record the decoder would refuse is never read.
#ifndef TRVKMKEYITEMDER_H
#define TRVKMKEYITEMDER_H

#include "trvkmrecords.h"

// The item, or null where the caller must decode the record instead.
// Raises std::bad_alloc when a block cannot be had, leaving nothing
// allocated.
TRVKM_KeyItem* KMCMS_GetKeyItemFromRecordDER(const unsigned char* bytes, unsigned long length);

#endif
