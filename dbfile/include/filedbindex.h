/*
 * The two kinds of in-memory index of a table.  Both map an index key (a
 * label or a 20-byte digest, ordered as TRVBuffer orders) to the slot
 * position and record ID of a live record.
 *
 * FileDBUniqueIndex holds one value per key.  FileDBMultiIndex holds any
 * number, kept in insertion order per key, and walks one key's values with
 * find/findNext; every change resets that walk, so callers collect first and
 * change afterwards.
 */
#ifndef FILEDBINDEX_H
#define FILEDBINDEX_H

#include "trvbuffer.h"

#include <cstdint>
#include <map>

struct FileDBIndexValue {
    uint32_t position;
    uint32_t recordID;
};

class FileDBUniqueIndex {
public:
    const FileDBIndexValue* find(const TRVBuffer& key) const
    {
        const auto entry = m_map.find(key);
        return entry == m_map.end() ? nullptr : &entry->second;
    }
    void insert(const TRVBuffer& key, const FileDBIndexValue& value) { m_map[key] = value; }
    void erase(const TRVBuffer& key) { m_map.erase(key); }
    void erase() { m_map.clear(); }

private:
    std::map<TRVBuffer, FileDBIndexValue> m_map;
};

class FileDBMultiIndex {
public:
    FileDBMultiIndex() : m_current(m_map.end()), m_end(m_map.end()) {}

    const FileDBIndexValue* find(const TRVBuffer& key)
    {
        const auto range = m_map.equal_range(key);
        m_current = range.first;
        m_end = range.second;
        return findNext();
    }
    const FileDBIndexValue* findNext()
    {
        if (m_current == m_end)
            return nullptr;
        return &(m_current++)->second;
    }
    void insert(const TRVBuffer& key, const FileDBIndexValue& value)
    {
        m_map.emplace(key, value);
        resetCursor();
    }
    // The key's first entry with the value's position and record ID.
    void erase(const TRVBuffer& key, const FileDBIndexValue& value)
    {
        const auto range = m_map.equal_range(key);
        for (auto entry = range.first; entry != range.second; ++entry) {
            if (entry->second.position == value.position && entry->second.recordID == value.recordID) {
                m_map.erase(entry);
                break;
            }
        }
        resetCursor();
    }
    void erase()
    {
        m_map.clear();
        resetCursor();
    }

private:
    typedef std::multimap<TRVBuffer, FileDBIndexValue> Map;

    void resetCursor() { m_current = m_end = m_map.end(); }

    Map m_map;
    Map::iterator m_current;
    Map::iterator m_end;
};

#endif
