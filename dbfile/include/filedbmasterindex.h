/*
 * FileDBMasterIndex: every index of one table over its live slots.  The
 * table description (FileDBKeyTable, FileDBKeyPairTable, FileDBCRLTable)
 * names the unique keys of a slot (the label first, then the digests, in
 * the order their duplicates are checked) and its multi-valued keys; the
 * record-ID map keeps a copy of each slot's keys, so a record leaves every
 * index without its slot being read.
 *
 * The record-ID map is built as the table opens; each index by key is
 * built from it when first used (a lookup by label builds the label's
 * alone; the first insert the unique ones), in the order the records were
 * entered, so it holds what entering them one by one would have left.
 */
#ifndef FILEDBMASTERINDEX_H
#define FILEDBMASTERINDEX_H

#include "filedbindex.h"
#include "filedbslotkeys.h"
#include "trvdbexception.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

template <class Table>
class FileDBMasterIndex {
public:
    typedef typename Table::Fields Fields;
    static const unsigned UNIQUE = Table::UNIQUE;
    static const unsigned MULTI = Table::MULTI;

    struct Entry {
        uint32_t position;
        uint32_t recordID;
        uint64_t order;  // of entering
        std::array<FileDBIndexKey, UNIQUE> unique;
        std::array<FileDBIndexKey, MULTI> multi;
    };

    const Entry* find(uint32_t recordID) const
    {
        const auto entry = m_records.find(recordID);
        return entry == m_records.end() ? nullptr : &entry->second;
    }

    typedef FileDBSlotKeys<UNIQUE, MULTI> Keys;

    static Keys keysOf(const Fields& fields)
    {
        Keys keys;
        keys.recordID = fields.recordID;
        const std::array<TRVBuffer, UNIQUE> unique = Table::uniqueKeys(fields);
        const std::array<TRVBuffer, MULTI> multi = Table::multiKeys(fields);
        for (unsigned i = 0; i < UNIQUE; ++i)
            keys.unique[i] = FileDBIndexKey(unique[i]);
        for (unsigned i = 0; i < MULTI; ++i)
            keys.multi[i] = FileDBIndexKey(multi[i]);
        return keys;
    }
    void insert(uint32_t position, const Fields& fields) { insert(position, keysOf(fields)); }

    void insert(uint32_t position, Keys&& keys)
    {
        Entry entry;
        entry.position = position;
        entry.recordID = keys.recordID;
        entry.order = m_entered++;
        entry.unique = std::move(keys.unique);
        entry.multi = std::move(keys.multi);
        const FileDBIndexValue value = {position, keys.recordID};
        for (unsigned i = 0; i < UNIQUE; ++i)
            if (m_uniqueBuilt[i])
                m_unique[i].insert(entry.unique[i], value);
        for (unsigned i = 0; i < MULTI; ++i)
            if (m_multiBuilt[i])
                m_multi[i].insert(entry.multi[i], value);
        m_records[keys.recordID] = std::move(entry);
    }

    // The entry is copied first: it may be the one being removed.
    void erase(uint32_t recordID, const Entry& stored)
    {
        const Entry entry = stored;
        const FileDBIndexValue value = {entry.position, recordID};
        for (unsigned i = 0; i < UNIQUE; ++i)
            if (m_uniqueBuilt[i])
                m_unique[i].erase(entry.unique[i]);
        for (unsigned i = 0; i < MULTI; ++i)
            if (m_multiBuilt[i])
                m_multi[i].erase(entry.multi[i], value);
        m_records.erase(recordID);
    }

    // Room for that many records, made at once rather than grown into.
    void reserve(size_t records) { m_records.reserve(records); }

    void erase()
    {
        for (unsigned i = 0; i < UNIQUE; ++i) {
            m_unique[i].erase();
            m_uniqueBuilt[i] = false;
        }
        for (unsigned i = 0; i < MULTI; ++i) {
            m_multi[i].erase();
            m_multiBuilt[i] = false;
        }
        m_records.clear();
        m_entered = 0;
    }

    // Before an insert: the record ID, then each unique key in order (the
    // keys made once for the check and the insert after it).
    void uniqueKeyIntegrityCheck(const Keys& keys)
    {
        if (find(keys.recordID) != nullptr)
            throw TRVDBException(Table::SOURCE, __LINE__, TRVDB_ERR_DUP_UNIQUE_KEY_RECORD_ID, "");
        buildUnique();
        for (unsigned i = 0; i < UNIQUE; ++i) {
            if (unique(i).find(keys.unique[i]) != nullptr)
                throw TRVDBException(Table::SOURCE, __LINE__, Table::DUPLICATE_CODES[i], "");
        }
    }

    // Index i serves unique selector i + 1 (0 is the record ID).
    const FileDBUniqueIndex& unique(unsigned i)
    {
        if (!m_uniqueBuilt[i]) {
            m_unique[i].reserve(m_records.size());
            for (const Entry* entry : entered())
                m_unique[i].insert(entry->unique[i], FileDBIndexValue {entry->position, entry->recordID});
            m_uniqueBuilt[i] = true;
        }
        return m_unique[i];
    }
    FileDBMultiIndex& multi(unsigned i)
    {
        if (!m_multiBuilt[i]) {
            m_multi[i].reserve(m_records.size());
            for (const Entry* entry : entered())
                m_multi[i].insert(entry->multi[i], FileDBIndexValue {entry->position, entry->recordID});
            m_multiBuilt[i] = true;
        }
        return m_multi[i];
    }

private:
    // Every unique index not built yet, in one walk of the records in the
    // order they were entered: an insert asks them all, and the walk (the
    // records gathered and sorted) costs as much as filling one index.
    void buildUnique()
    {
        std::array<bool, UNIQUE> wanted {};
        bool any = false;
        for (unsigned i = 0; i < UNIQUE; ++i) {
            wanted[i] = !m_uniqueBuilt[i];
            any = any || wanted[i];
            if (wanted[i])
                m_unique[i].reserve(m_records.size());
        }
        if (!any)
            return;
        for (const Entry* entry : entered()) {
            const FileDBIndexValue value = {entry->position, entry->recordID};
            for (unsigned i = 0; i < UNIQUE; ++i)
                if (wanted[i])
                    m_unique[i].insert(entry->unique[i], value);
        }
        for (unsigned i = 0; i < UNIQUE; ++i)
            m_uniqueBuilt[i] = m_uniqueBuilt[i] || wanted[i];
    }

    std::vector<const Entry*> entered() const
    {
        std::vector<const Entry*> entries;
        entries.reserve(m_records.size());
        for (const auto& record : m_records)
            entries.push_back(&record.second);
        std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
        return entries;
    }

    std::array<FileDBUniqueIndex, UNIQUE> m_unique;
    std::array<FileDBMultiIndex, MULTI> m_multi;
    std::array<bool, UNIQUE> m_uniqueBuilt {};
    std::array<bool, MULTI> m_multiBuilt {};
    std::unordered_map<uint32_t, Entry> m_records;
    uint64_t m_entered = 0;
};

#endif
