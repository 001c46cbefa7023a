// A copy of a key item kept inside the library (the handle's key item
// cache): every structure, text and byte string of the copy is taken from
// an arena's blocks, so that keeping an item costs no allocation of its
// own where a copy of blocks of its own costs one for each field.  The
// bytes are wiped when they are dropped.  The copy is read only, through
// item(); a caller is handed KMCMS_CopyKeyItem of it.
#ifndef TRVKMPACKEDKEYITEM_H
#define TRVKMPACKEDKEYITEM_H

#include "trvkmitemarena.h"
#include "trvkmrecords.h"

#include <cstddef>

class KMCMSPackedKeyItem {
public:
    // A copy in blocks of its own, dropped with it.  Raises std::bad_alloc,
    // holding nothing, when a block cannot be had.
    explicit KMCMSPackedKeyItem(const TRVKM_KeyItem& item);
    KMCMSPackedKeyItem(const KMCMSPackedKeyItem&) = delete;
    KMCMSPackedKeyItem& operator=(const KMCMSPackedKeyItem&) = delete;

    const TRVKM_KeyItem& item() const { return *m_item; }

    // A copy taken from the arena and dropped with its blocks, where weight
    // is KMCMS_KeyItemSize of the item.  Raises std::bad_alloc when a block
    // cannot be had; what was taken stays for the caller to drop (to a mark
    // made before).
    static const TRVKM_KeyItem* packInto(KMCMSItemArena& arena, const TRVKM_KeyItem& item, size_t weight);

    // Where the copy's blocks come from (for the copier).
    class Blocks;

private:
    KMCMSItemArena m_arena;
    const TRVKM_KeyItem* m_item;
};

#endif
