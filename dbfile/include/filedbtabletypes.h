/*
 * What sets the three tables apart: their record, slot layout, selectors,
 * unique and multi-valued keys, duplicate codes, file type and versions.
 * FileDBTable builds every table from one of these.
 *
 * slotKeys reads a live slot's record ID, where its DER lies, and its keys
 * as uniqueKeys and multiKeys give them of its fields, and fails on a
 * damaged slot as reading the fields would.
 * uniqueKeyOf and multiKeyOf turn a caller's key object into its index
 * key; selector values start at 1 for the unique keys (0 is the record ID)
 * and at 0 for the multi-valued ones, and are in range when they get here.
 * checkMultiKey refuses a key object of the wrong type as multiKeyOf does,
 * without deriving the key.
 */
#ifndef FILEDBTABLETYPES_H
#define FILEDBTABLETYPES_H

#include "filedbrecordfields.h"
#include "filedbslotkeys.h"
#include "trvasncrlrecord.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvdbmanager.h"

#include <array>
#include <cstdint>

class asn_object;
class FileDBDigest;
class TRVKRYAlgorithmFactory;

// What every description defines besides its types and sizes.
#define FILEDB_TABLE_DESCRIPTION()                                                                              \
    static const char SOURCE[];                                                                                 \
    static const char NAME[];                                                                                   \
    static const unsigned char TYPE[8];                                                                         \
    static const int DUPLICATE_CODES[UNIQUE];                                                                   \
    static Fields fieldsOf(FileDBDigest& digest, const Record& record);                                        \
    static std::array<TRVBuffer, UNIQUE> uniqueKeys(const Fields& fields);                                      \
    static std::array<TRVBuffer, MULTI> multiKeys(const Fields& fields);                                        \
    static void slotKeys(FileDBBuffer& slot, FileDBSlotKeys<UNIQUE, MULTI>& keys);                              \
    static TRVBuffer uniqueKeyOf(unsigned selector, const asn_object& key, FileDBDigest& digests);              \
    static TRVBuffer multiKeyOf(unsigned selector, const asn_object& key, FileDBDigest& digests);               \
    static void checkMultiKey(unsigned selector, const asn_object& key)

struct FileDBKeyTable {
    typedef TRVASNKeyRecord Record;
    typedef TRVASNKeyRecordContainer Container;
    typedef FileDBKeyRecordFields Fields;
    typedef TRVDBManager::KeyUniqueIndex Unique;
    typedef TRVDBManager::KeyMultiIndex Multi;
    static const unsigned UNIQUE = 4;
    static const unsigned MULTI = 2;
    static const uint8_t MINOR = 2;
    static const uint8_t OLD_MINOR = 1;
    FILEDB_TABLE_DESCRIPTION();
};

struct FileDBKeyPairTable {
    typedef TRVASNKeyPairRecord Record;
    typedef TRVASNKeyPairRecordContainer Container;
    typedef FileDBKeyPairRecordFields Fields;
    typedef TRVDBManager::KeyPairUniqueIndex Unique;
    typedef TRVDBManager::KeyPairMultiIndex Multi;
    static const unsigned UNIQUE = 2;
    static const unsigned MULTI = 0;
    static const uint8_t MINOR = 1;
    static const uint8_t OLD_MINOR = 0;
    FILEDB_TABLE_DESCRIPTION();
};

struct FileDBCRLTable {
    typedef TRVASNCRLRecord Record;
    typedef TRVASNCRLRecordContainer Container;
    typedef FileDBCRLRecordFields Fields;
    typedef TRVDBManager::CRLUniqueIndex Unique;
    typedef TRVDBManager::CRLMultiIndex Multi;
    static const unsigned UNIQUE = 3;
    static const unsigned MULTI = 1;
    static const uint8_t MINOR = 1;
    static const uint8_t OLD_MINOR = 0;
    FILEDB_TABLE_DESCRIPTION();
};

#endif
