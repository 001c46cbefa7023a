/*
 * The two kinds of in-memory index of a table by key (a label or a 20-byte
 * digest, compared by its bytes).  Neither holds a key: each holds the
 * indices of entries in the master index's array, with the key's hash
 * cached beside them, and compares a key against the entry's own through
 * the caller's keyOf(entry).  So a build is one allocation and a walk of
 * that array, with no key copied; a compaction of the array renumbers the
 * entries in place, since a slot's place depends on its hash alone.
 *
 * FileDBUniqueIndex holds one entry per key.  FileDBMultiIndex holds one
 * slot per key with the first and last of its entries, chained in the
 * order they were inserted: entries must be inserted in increasing index
 * order (the array's order of entering), and a key with thousands of
 * records (a CA's subject) costs its slot no longer a probe run.
 */
#ifndef FILEDBINDEX_H
#define FILEDBINDEX_H

#include "filedbindexkey.h"
#include "filedbprobetable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct FileDBUniqueSlot {
    static constexpr uint32_t NONE = 0xFFFFFFFFu;
    uint32_t keyHash;
    uint32_t entry;

    uint32_t hash() const { return keyHash; }
    bool used() const { return entry != NONE; }
    static FileDBUniqueSlot empty() { return FileDBUniqueSlot {0, NONE}; }
    void renumber(const std::vector<uint32_t>& to) { entry = to[entry]; }
};

class FileDBUniqueIndex : public FileDBProbeTable<FileDBUniqueSlot> {
public:
    static constexpr uint32_t NONE = FileDBUniqueSlot::NONE;

    template <class KeyOf>
    uint32_t find(const FileDBIndexKey& key, uint32_t hash, const KeyOf& keyOf) const
    {
        const size_t at = slotFor(key, hash, keyOf);
        return at == NOWHERE ? NONE : m_slots[at].entry;
    }

    // An equal key already held is taken over by the new entry.
    template <class KeyOf>
    void insert(uint32_t entry, uint32_t hash, const KeyOf& keyOf)
    {
        const size_t at = slotFor(keyOf(entry), hash, keyOf);
        if (at != NOWHERE) {
            m_slots[at].entry = entry;
            return;
        }
        reserve(size() + 1);
        add(FileDBUniqueSlot {hash, entry});
    }

    // The key, if this entry holds it (a key taken over stays).
    template <class KeyOf>
    void erase(uint32_t entry, uint32_t hash, const KeyOf& keyOf)
    {
        const size_t at = slotFor(keyOf(entry), hash, keyOf);
        if (at != NOWHERE && m_slots[at].entry == entry)
            remove(at);
    }

private:
    template <class KeyOf>
    size_t slotFor(const FileDBIndexKey& key, uint32_t hash, const KeyOf& keyOf) const
    {
        return slotOf(hash, [&](const FileDBUniqueSlot& slot) {
            return slot.keyHash == hash && keyOf(slot.entry) == key;
        });
    }
};

struct FileDBMultiSlot {
    static constexpr uint32_t NONE = 0xFFFFFFFFu;
    uint32_t keyHash;
    uint32_t first;
    uint32_t last;

    uint32_t hash() const { return keyHash; }
    bool used() const { return first != NONE; }
    static FileDBMultiSlot empty() { return FileDBMultiSlot {0, NONE, NONE}; }
    void renumber(const std::vector<uint32_t>& to)
    {
        first = to[first];
        last = to[last];
    }
};

class FileDBMultiIndex : public FileDBProbeTable<FileDBMultiSlot> {
public:
    static constexpr uint32_t NONE = FileDBMultiSlot::NONE;

    // The key's first entry; next() walks the rest in insertion order.
    template <class KeyOf>
    uint32_t find(const FileDBIndexKey& key, uint32_t hash, const KeyOf& keyOf) const
    {
        const size_t at = slotFor(key, hash, keyOf);
        return at == NOWHERE ? NONE : m_slots[at].first;
    }
    uint32_t next(uint32_t entry) const { return m_next[entry]; }

    template <class KeyOf>
    void insert(uint32_t entry, uint32_t hash, const KeyOf& keyOf)
    {
        if (m_next.size() <= entry)
            m_next.resize(entry + 1, NONE);
        m_next[entry] = NONE;
        const size_t at = slotFor(keyOf(entry), hash, keyOf);
        if (at != NOWHERE) {
            m_next[m_slots[at].last] = entry;
            m_slots[at].last = entry;
            return;
        }
        reserve(size() + 1);
        add(FileDBMultiSlot {hash, entry, entry});
    }

    // The entry leaves its key's chain; the key goes with its last entry.
    template <class KeyOf>
    void erase(uint32_t entry, uint32_t hash, const KeyOf& keyOf)
    {
        const size_t at = slotFor(keyOf(entry), hash, keyOf);
        if (at == NOWHERE)
            return;
        FileDBMultiSlot& slot = m_slots[at];
        uint32_t before = NONE;
        for (uint32_t held = slot.first; held != entry; held = m_next[held]) {
            if (held == NONE)
                return;
            before = held;
        }
        (before == NONE ? slot.first : m_next[before]) = m_next[entry];
        if (slot.last == entry)
            slot.last = before;
        m_next[entry] = NONE;
        if (slot.first == NONE)
            remove(at);
    }

    // next: room for the entries kept, made before anything moved.
    void renumber(const std::vector<uint32_t>& to, std::vector<uint32_t>&& next)
    {
        for (size_t old = 0; old < m_next.size(); ++old)
            if (to[old] != NONE && m_next[old] != NONE)
                next[to[old]] = to[m_next[old]];
        m_next.swap(next);
        FileDBProbeTable<FileDBMultiSlot>::renumber(to);
    }

    void reserveEntries(size_t entries)
    {
        if (entries > m_next.capacity())
            m_next.reserve(std::max(entries, m_next.capacity() * 2));
    }

    void clear()
    {
        FileDBProbeTable<FileDBMultiSlot>::clear();
        m_next.clear();
    }

private:
    template <class KeyOf>
    size_t slotFor(const FileDBIndexKey& key, uint32_t hash, const KeyOf& keyOf) const
    {
        return slotOf(hash, [&](const FileDBMultiSlot& slot) {
            return slot.keyHash == hash && keyOf(slot.first) == key;
        });
    }

    std::vector<uint32_t> m_next;  // by entry: the next of its key's entries
};

#endif
