/*
 * FileDBMasterIndex: every index of one table over its live slots.  The
 * table description (FileDBKeyTable, FileDBKeyPairTable, FileDBCRLTable)
 * names the unique keys of a slot (the label first, then the digests, in
 * the order their duplicates are checked) and its multi-valued keys; the
 * record-ID map keeps a copy of each slot's keys, so a record leaves every
 * index without its slot being read.
 */
#ifndef FILEDBMASTERINDEX_H
#define FILEDBMASTERINDEX_H

#include "filedbindex.h"
#include "trvdbexception.h"

#include <array>
#include <map>

template <class Table>
class FileDBMasterIndex {
public:
    typedef typename Table::Fields Fields;
    static const unsigned UNIQUE = Table::UNIQUE;
    static const unsigned MULTI = Table::MULTI;

    struct Entry {
        uint32_t position;
        uint32_t recordID;
        std::array<TRVBuffer, UNIQUE> unique;
        std::array<TRVBuffer, MULTI> multi;
    };

    const Entry* find(uint32_t recordID) const
    {
        const auto entry = m_records.find(recordID);
        return entry == m_records.end() ? nullptr : &entry->second;
    }

    void insert(uint32_t position, const Fields& fields)
    {
        Entry entry;
        entry.position = position;
        entry.recordID = fields.recordID;
        entry.unique = Table::uniqueKeys(fields);
        entry.multi = Table::multiKeys(fields);
        const FileDBIndexValue value = {position, fields.recordID};
        for (unsigned i = 0; i < UNIQUE; ++i)
            m_unique[i].insert(entry.unique[i], value);
        for (unsigned i = 0; i < MULTI; ++i)
            m_multi[i].insert(entry.multi[i], value);
        m_records[fields.recordID] = entry;
    }

    // The entry is copied first: it may be the one being removed.
    void erase(uint32_t recordID, const Entry& stored)
    {
        const Entry entry = stored;
        const FileDBIndexValue value = {entry.position, recordID};
        for (unsigned i = 0; i < UNIQUE; ++i)
            m_unique[i].erase(entry.unique[i]);
        for (unsigned i = 0; i < MULTI; ++i)
            m_multi[i].erase(entry.multi[i], value);
        m_records.erase(recordID);
    }

    void erase()
    {
        for (FileDBUniqueIndex& index : m_unique)
            index.erase();
        for (FileDBMultiIndex& index : m_multi)
            index.erase();
        m_records.clear();
    }

    // Before an insert: the record ID, then each unique key in order.
    void uniqueKeyIntegrityCheck(const Fields& fields) const
    {
        if (find(fields.recordID) != nullptr)
            throw TRVDBException(Table::SOURCE, __LINE__, TRVDB_ERR_DUP_UNIQUE_KEY_RECORD_ID, "");
        const std::array<TRVBuffer, UNIQUE> keys = Table::uniqueKeys(fields);
        for (unsigned i = 0; i < UNIQUE; ++i) {
            if (m_unique[i].find(keys[i]) != nullptr)
                throw TRVDBException(Table::SOURCE, __LINE__, Table::DUPLICATE_CODES[i], "");
        }
    }

    // Index i serves unique selector i + 1 (0 is the record ID).
    const FileDBUniqueIndex& unique(unsigned i) const { return m_unique[i]; }
    FileDBMultiIndex& multi(unsigned i) { return m_multi[i]; }

private:
    std::array<FileDBUniqueIndex, UNIQUE> m_unique;
    std::array<FileDBMultiIndex, MULTI> m_multi;
    std::map<uint32_t, Entry> m_records;
};

#endif
