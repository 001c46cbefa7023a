/*
 * The two kinds of in-memory index of a table.  Both map an index key (a
 * label or a 20-byte digest, compared by its bytes) to the slot position
 * and record ID of a live record, hashed: a table opens with one insert
 * per key and record, so the map's cost per key is what opening costs
 * beyond reading and hashing the file.
 *
 * FileDBUniqueIndex holds one value per key.  FileDBMultiIndex holds any
 * number, kept in insertion order per key, and walks one key's values with
 * find/findNext; every change resets that walk, so callers collect first and
 * change afterwards.
 */
#ifndef FILEDBINDEX_H
#define FILEDBINDEX_H

#include "filedbindexkey.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct FileDBIndexValue {
    uint32_t position;
    uint32_t recordID;
};

class FileDBUniqueIndex {
public:
    const FileDBIndexValue* find(const FileDBIndexKey& key) const
    {
        const auto entry = m_map.find(key);
        return entry == m_map.end() ? nullptr : &entry->second;
    }
    void insert(const FileDBIndexKey& key, const FileDBIndexValue& value) { m_map[key] = value; }
    void erase(const FileDBIndexKey& key) { m_map.erase(key); }
    void erase() { m_map.clear(); }
    void reserve(size_t keys) { m_map.reserve(keys); }

private:
    std::unordered_map<FileDBIndexKey, FileDBIndexValue, FileDBIndexKey::Hash> m_map;
};

class FileDBMultiIndex {
public:
    const FileDBIndexValue* find(const FileDBIndexKey& key)
    {
        const auto entry = m_map.find(key);
        m_values = entry == m_map.end() ? nullptr : &entry->second;
        m_next = 0;
        return findNext();
    }
    const FileDBIndexValue* findNext()
    {
        if (m_values == nullptr || m_next >= m_values->size())
            return nullptr;
        return &m_values->at(m_next++);
    }
    void insert(const FileDBIndexKey& key, const FileDBIndexValue& value)
    {
        const auto made = m_map.try_emplace(key);
        if (made.second)
            made.first->second.first = value;
        else
            made.first->second.more.push_back(value);
        resetCursor();
    }
    // The key's first entry with the value's position and record ID.
    void erase(const FileDBIndexKey& key, const FileDBIndexValue& value)
    {
        const auto entry = m_map.find(key);
        if (entry != m_map.end() && !entry->second.erase(value))
            m_map.erase(entry);
        resetCursor();
    }
    void erase()
    {
        m_map.clear();
        resetCursor();
    }
    void reserve(size_t keys) { m_map.reserve(keys); }

private:
    // A key's values in insertion order.  Most keys (a subject's name) name
    // one record, whose value is held in the map's node: only the further
    // ones take a block of their own.
    struct Values {
        FileDBIndexValue first {};
        std::vector<FileDBIndexValue> more;

        size_t size() const { return 1 + more.size(); }
        const FileDBIndexValue& at(size_t i) const { return i == 0 ? first : more[i - 1]; }
        // Removes the first value equal to this one; false when none is left.
        bool erase(const FileDBIndexValue& value)
        {
            for (size_t i = 0; i < size(); ++i) {
                const FileDBIndexValue& held = at(i);
                if (held.position != value.position || held.recordID != value.recordID)
                    continue;
                if (more.empty())
                    return false;
                if (i == 0)
                    first = more.front();
                more.erase(more.begin() + static_cast<std::ptrdiff_t>(i == 0 ? 0 : i - 1));
                return true;
            }
            return true;
        }
    };

    void resetCursor() { m_values = nullptr; }

    std::unordered_map<FileDBIndexKey, Values, FileDBIndexKey::Hash> m_map;
    const Values* m_values = nullptr;
    size_t m_next = 0;
};

#endif
