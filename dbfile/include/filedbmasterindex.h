/*
 * FileDBMasterIndex: every index of one table over its live slots.  The
 * table description (FileDBKeyTable, FileDBKeyPairTable, FileDBCRLTable)
 * names the unique keys of a slot (the label first, then the digests, in
 * the order their duplicates are checked) and its multi-valued keys.
 *
 * The entries (each slot's position, record ID and keys) lie in one array
 * in the order they were entered: an erased one is only marked, and the
 * array is compacted, order kept, once the marked pass half of it.  The
 * record-ID map and each index by key hold indices into that array and
 * compare keys against the entry's own, so a record leaves every index
 * without its slot being read, and building an index is one walk of the
 * array.  An open fills the record-ID map and every index by key in its
 * own walk (reserveEveryIndex), so the first insert or lookup after it
 * builds nothing.  An index that was not filled that way is built when
 * first used (a lookup by label builds the label's alone; the first insert
 * the unique ones), in the order of entering, so it holds what entering
 * the records one by one would have left.
 */
#ifndef FILEDBMASTERINDEX_H
#define FILEDBMASTERINDEX_H

#include "filedbindex.h"
#include "filedbrecordidmap.h"
#include "filedbslotkeys.h"
#include "trvdbexception.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Hash: of a key's bytes; a test passes a weak one to crowd the tables.
template <class Table, class Hash = FileDBIndexKey::Hash>
class FileDBMasterIndex {
public:
    typedef typename Table::Fields Fields;
    static const unsigned UNIQUE = Table::UNIQUE;
    static const unsigned MULTI = Table::MULTI;

    struct Entry {
        uint32_t position;
        uint32_t recordID;
        std::array<FileDBIndexKey, UNIQUE> unique;
        std::array<FileDBIndexKey, MULTI> multi;
        bool live;
    };

    FileDBMasterIndex() = default;
    // The indexes' slots are indices into this object's own array.
    FileDBMasterIndex(const FileDBMasterIndex&) = delete;
    FileDBMasterIndex& operator=(const FileDBMasterIndex&) = delete;

    // Valid until the next change.
    const Entry* find(uint32_t recordID) const
    {
        const uint32_t at = m_records.find(recordID);
        return at == FileDBRecordIDMap::NONE ? nullptr : &m_entries[at];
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

    // A record ID already held (a damaged file's second slot of one ID)
    // replaces the record that had it.
    void insert(uint32_t position, Keys&& keys)
    {
        if (const Entry* held = find(keys.recordID))
            erase(keys.recordID, *held);
        makeRoomForOne();
        const uint32_t at = static_cast<uint32_t>(m_entries.size());
        m_entries.push_back(Entry {position, keys.recordID, std::move(keys.unique), std::move(keys.multi), true});
        m_records.set(keys.recordID, at);
        for (unsigned i = 0; i < UNIQUE; ++i)
            if (m_uniqueBuilt[i])
                m_unique[i].insert(at, hashOf(m_entries[at].unique[i]), uniqueKeyOf(i));
        for (unsigned i = 0; i < MULTI; ++i)
            if (m_multiBuilt[i])
                m_multi[i].insert(at, hashOf(m_entries[at].multi[i]), multiKeyOf(i));
    }

    void erase(uint32_t recordID, const Entry& stored)
    {
        const uint32_t at = static_cast<uint32_t>(&stored - m_entries.data());
        Entry& entry = m_entries[at];
        for (unsigned i = 0; i < UNIQUE; ++i)
            if (m_uniqueBuilt[i])
                m_unique[i].erase(at, hashOf(entry.unique[i]), uniqueKeyOf(i));
        for (unsigned i = 0; i < MULTI; ++i)
            if (m_multiBuilt[i])
                m_multi[i].erase(at, hashOf(entry.multi[i]), multiKeyOf(i));
        m_records.erase(recordID);
        entry.live = false;
        entry.unique = {};
        entry.multi = {};
        ++m_erased;
        if (m_erased >= COMPACT_AFTER && m_erased * 2 >= m_entries.size())
            compact();
    }

    // Room for that many records, made at once rather than grown into.
    void reserve(size_t records)
    {
        m_entries.reserve(records);
        m_records.reserve(records);
    }

    // As reserve, and every index built from here on by the inserts that
    // follow: an open fills them in its own walk, each entry still in
    // cache, so the first insert or lookup after it builds nothing.
    void reserveEveryIndex(size_t records)
    {
        reserve(records);
        if (!m_entries.empty())
            return;  // the ones entered already: built when first used
        for (unsigned i = 0; i < UNIQUE; ++i) {
            m_unique[i].reserve(records);
            m_uniqueBuilt[i] = true;
        }
        for (unsigned i = 0; i < MULTI; ++i) {
            m_multi[i].reserve(records);
            m_multi[i].reserveEntries(records);
            m_multiBuilt[i] = true;
        }
    }

    void erase()
    {
        for (unsigned i = 0; i < UNIQUE; ++i) {
            m_unique[i].clear();
            m_uniqueBuilt[i] = false;
        }
        for (unsigned i = 0; i < MULTI; ++i) {
            m_multi[i].clear();
            m_multiBuilt[i] = false;
        }
        m_records.clear();
        m_entries.clear();
        m_erased = 0;
    }

    // Before an insert: the record ID, then each unique key in order (the
    // keys made once for the check and the insert after it).
    void uniqueKeyIntegrityCheck(const Keys& keys)
    {
        if (find(keys.recordID) != nullptr)
            throw TRVDBException(Table::SOURCE, __LINE__, TRVDB_ERR_DUP_UNIQUE_KEY_RECORD_ID, "");
        buildUnique();
        for (unsigned i = 0; i < UNIQUE; ++i) {
            if (findUnique(i, keys.unique[i]) != nullptr)
                throw TRVDBException(Table::SOURCE, __LINE__, Table::DUPLICATE_CODES[i], "");
        }
    }

    // Index i serves unique selector i + 1 (0 is the record ID).
    const Entry* findUnique(unsigned i, const FileDBIndexKey& key)
    {
        if (!m_uniqueBuilt[i]) {
            m_unique[i].reserve(m_records.size());
            for (uint32_t at = 0; at < m_entries.size(); ++at)
                if (m_entries[at].live)
                    m_unique[i].insert(at, hashOf(m_entries[at].unique[i]), uniqueKeyOf(i));
            m_uniqueBuilt[i] = true;
        }
        const uint32_t at = m_unique[i].find(key, hashOf(key), uniqueKeyOf(i));
        return at == FileDBUniqueIndex::NONE ? nullptr : &m_entries[at];
    }

    // The record IDs of multi-valued key i, in the order entered.
    std::vector<uint32_t> findMulti(unsigned i, const FileDBIndexKey& key)
    {
        std::vector<uint32_t> found;
        for (uint32_t at = firstMulti(i, key); at != FileDBMultiIndex::NONE; at = m_multi[i].next(at))
            found.push_back(m_entries[at].recordID);
        return found;
    }
    size_t countMulti(unsigned i, const FileDBIndexKey& key)
    {
        size_t count = 0;
        for (uint32_t at = firstMulti(i, key); at != FileDBMultiIndex::NONE; at = m_multi[i].next(at))
            ++count;
        return count;
    }

private:
    // Below this many erased entries the array is left as it is.
    static constexpr size_t COMPACT_AFTER = 16;

    struct UniqueKeyOf {
        const std::vector<Entry>& entries;
        unsigned which;
        const FileDBIndexKey& operator()(uint32_t at) const { return entries[at].unique[which]; }
    };
    struct MultiKeyOf {
        const std::vector<Entry>& entries;
        unsigned which;
        const FileDBIndexKey& operator()(uint32_t at) const { return entries[at].multi[which]; }
    };
    UniqueKeyOf uniqueKeyOf(unsigned i) const { return UniqueKeyOf {m_entries, i}; }
    MultiKeyOf multiKeyOf(unsigned i) const { return MultiKeyOf {m_entries, i}; }

    static uint32_t hashOf(const FileDBIndexKey& key) { return static_cast<uint32_t>(Hash()(key)); }

    uint32_t firstMulti(unsigned i, const FileDBIndexKey& key)
    {
        if (!m_multiBuilt[i]) {
            m_multi[i].reserve(m_records.size());
            m_multi[i].reserveEntries(m_entries.size());
            for (uint32_t at = 0; at < m_entries.size(); ++at)
                if (m_entries[at].live)
                    m_multi[i].insert(at, hashOf(m_entries[at].multi[i]), multiKeyOf(i));
            m_multiBuilt[i] = true;
        }
        return m_multi[i].find(key, hashOf(key), multiKeyOf(i));
    }

    // Every unique index not built yet, in one walk of the entries: an
    // insert asks them all.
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
        for (uint32_t at = 0; at < m_entries.size(); ++at) {
            if (!m_entries[at].live)
                continue;
            for (unsigned i = 0; i < UNIQUE; ++i)
                if (wanted[i])
                    m_unique[i].insert(at, hashOf(m_entries[at].unique[i]), uniqueKeyOf(i));
        }
        for (unsigned i = 0; i < UNIQUE; ++i)
            m_uniqueBuilt[i] = m_uniqueBuilt[i] || wanted[i];
    }

    // Every allocation an insert may make, before it changes anything, so
    // that running short of memory leaves the indexes as they were.
    void makeRoomForOne()
    {
        const size_t entries = m_entries.size() + 1;
        if (entries > m_entries.capacity())
            m_entries.reserve(std::max<size_t>(16, m_entries.capacity() * 2));
        m_records.reserve(m_records.size() + 1);
        for (unsigned i = 0; i < UNIQUE; ++i)
            if (m_uniqueBuilt[i])
                m_unique[i].reserve(m_unique[i].size() + 1);
        for (unsigned i = 0; i < MULTI; ++i)
            if (m_multiBuilt[i]) {
                m_multi[i].reserve(m_multi[i].size() + 1);
                m_multi[i].reserveEntries(entries);
            }
    }

    // Drops the erased entries, keeping the order of the rest, and
    // renumbers every index to match.  What it needs is allocated first:
    // short of memory, the marked entries stay, which is only slower.
    void compact()
    {
        const size_t kept = m_entries.size() - m_erased;
        std::vector<uint32_t> to;
        std::array<std::vector<uint32_t>, MULTI> next;
        try {
            to.assign(m_entries.size(), FileDBRecordIDMap::NONE);
            for (unsigned i = 0; i < MULTI; ++i)
                if (m_multiBuilt[i])
                    next[i].assign(kept, FileDBMultiIndex::NONE);
        } catch (const std::bad_alloc&) {
            return;
        }
        uint32_t at = 0;
        for (size_t old = 0; old < m_entries.size(); ++old) {
            if (!m_entries[old].live)
                continue;
            to[old] = at;
            if (at != old)
                m_entries[at] = std::move(m_entries[old]);
            ++at;
        }
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(kept), m_entries.end());
        m_erased = 0;
        m_records.renumber(to);
        for (unsigned i = 0; i < UNIQUE; ++i)
            if (m_uniqueBuilt[i])
                m_unique[i].renumber(to);
        for (unsigned i = 0; i < MULTI; ++i)
            if (m_multiBuilt[i])
                m_multi[i].renumber(to, std::move(next[i]));
    }

    std::vector<Entry> m_entries;
    size_t m_erased = 0;
    FileDBRecordIDMap m_records;
    std::array<FileDBUniqueIndex, UNIQUE> m_unique;
    std::array<FileDBMultiIndex, MULTI> m_multi;
    std::array<bool, UNIQUE> m_uniqueBuilt {};
    std::array<bool, MULTI> m_multiBuilt {};
};

#endif
