/*
 * FileDBSlotKeys: what the indexes need of one live slot, its record ID
 * and index keys, taken from the slot in place, and where the record's
 * DER lies in the slot.  A table's open builds its indexes from these, so
 * it makes no copy of the DER and no heap block per field for the
 * thousands of slots it walks; a lookup decodes the DER where it lies.
 */
#ifndef FILEDBSLOTKEYS_H
#define FILEDBSLOTKEYS_H

#include "asn_buffer.h"
#include "filedbindexkey.h"

#include <array>
#include <cstdint>

template <unsigned UNIQUE, unsigned MULTI>
struct FileDBSlotKeys {
    uint32_t recordID = 0;
    // Into the slot buffer read: valid until it is read again.
    r_buffer_t der;
    // In the order of the table's uniqueKeys and multiKeys.
    std::array<FileDBIndexKey, UNIQUE> unique;
    std::array<FileDBIndexKey, MULTI> multi;
};

#endif
