/*
 * FileDBSlotKeys: what the indexes need of one live slot, its record ID
 * and index keys, taken from the slot in place.  A table's open builds
 * its indexes from these, so it makes no copy of the record's DER and no
 * heap block per field for the thousands of slots it walks.
 */
#ifndef FILEDBSLOTKEYS_H
#define FILEDBSLOTKEYS_H

#include "filedbindexkey.h"

#include <array>
#include <cstdint>

template <unsigned UNIQUE, unsigned MULTI>
struct FileDBSlotKeys {
    uint32_t recordID = 0;
    // In the order of the table's uniqueKeys and multiKeys.
    std::array<FileDBIndexKey, UNIQUE> unique;
    std::array<FileDBIndexKey, MULTI> multi;
};

#endif
