// Deep copies of the interface's key items: every block the copy holds is
// its own, released by the item's Free function, and every field equals
// the original's.
#ifndef TRVKMKEYITEMCOPY_H
#define TRVKMKEYITEMCOPY_H

#include "trvkmrecords.h"

#include <cstddef>

// A copy of the item, null for null; raises std::bad_alloc when a block
// cannot be had, leaving nothing allocated.
TRVKM_KeyItem* KMCMS_CopyKeyItem(const TRVKM_KeyItem* item);

TRVKM_DNItem* KMCMS_CopyDNItem(const TRVKM_DNItem* item);

// The bytes the item's blocks hold, its structures included: the weight of
// a kept copy.
size_t KMCMS_KeyItemSize(const TRVKM_KeyItem* item);

#endif
