// A copy of a key item kept inside the library (the handle's key item
// cache): every structure, text and byte string of the copy lies in one
// block, so that keeping an item costs one allocation where a copy of
// blocks of its own costs one for each field, and dropping it one release.
// The bytes are wiped when it is dropped.  The copy is read only, through
// item(); a caller is handed KMCMS_CopyKeyItem of it.
#ifndef TRVKMPACKEDKEYITEM_H
#define TRVKMPACKEDKEYITEM_H

#include "trvkmrecords.h"

#include <cstddef>

class KMCMSPackedKeyItem {
public:
    // Raises std::bad_alloc, holding nothing, when the block cannot be had.
    explicit KMCMSPackedKeyItem(const TRVKM_KeyItem& item);
    // The same where the caller has KMCMS_KeyItemSize of the item already.
    KMCMSPackedKeyItem(const TRVKM_KeyItem& item, size_t weight);
    ~KMCMSPackedKeyItem();
    KMCMSPackedKeyItem(const KMCMSPackedKeyItem&) = delete;
    KMCMSPackedKeyItem& operator=(const KMCMSPackedKeyItem&) = delete;

    const TRVKM_KeyItem& item() const { return *m_item; }

    // Where the copy's blocks come from (for the copier).
    class Blocks;

private:
    struct Chunk;

    void drop();

    Chunk* m_chunks = nullptr;
    TRVKM_KeyItem* m_item = nullptr;
};

#endif
