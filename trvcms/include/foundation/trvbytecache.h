/*
 * TRVByteCache: what was worked out from exact bytes (a signature that
 * verified, a list read, a public key made ready), kept for the next request
 * that brings the same bytes.  Each value is a pure function of its key's bytes,
 * so a hit changes nothing but time, and bytes that changed (a database
 * updated) simply miss.  Bounded in entries and in bytes (keys and values
 * counted), the least recently used going first; an entry larger than the
 * byte bound is not kept.  Safe for concurrent requests: one mutex guards
 * each cache, held only while the map is looked up or changed.
 */
#ifndef TRVBYTECACHE_H
#define TRVBYTECACHE_H

#include "trvmutex.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

template <class Value>
class TRVByteCache {
public:
    // Bytes with their hash, worked out once: a miss that is then filled
    // looks the map up twice, and a key of a kilobyte or more costs more to
    // hash than the lookups themselves.
    class Key {
    public:
        explicit Key(std::string bytes) : m_bytes(std::move(bytes)), m_hash(std::hash<std::string_view>()(m_bytes)) {}
        // Hashed over hashed alone, the caller's copy of a part that any
        // equal bytes share (a signature within the key, say): the hash
        // only picks the bucket, the bytes whole still decide a match, and
        // a long key need not be hashed whole.
        Key(std::string bytes, std::string_view hashed)
            : m_bytes(std::move(bytes)), m_hash(std::hash<std::string_view>()(hashed))
        {
        }
        const std::string& bytes() const { return m_bytes; }

    private:
        friend class TRVByteCache;
        std::string m_bytes;
        size_t m_hash;
    };

    TRVByteCache(size_t maxEntries, size_t maxBytes) : m_maxEntries(maxEntries), m_maxBytes(maxBytes) {}
    TRVByteCache(const TRVByteCache&) = delete;
    TRVByteCache& operator=(const TRVByteCache&) = delete;

    // The value kept for exactly these bytes; null when none is.
    std::shared_ptr<const Value> find(const Key& key) { return find(Hashed {key.m_bytes, key.m_hash}); }
    std::shared_ptr<const Value> find(std::string_view key)
    {
        return find(Hashed {key, std::hash<std::string_view>()(key)});
    }

    // valueBytes: what the value holds besides its key.
    void insert(Key key, std::shared_ptr<const Value> value, size_t valueBytes)
    {
        const size_t bytes = key.m_bytes.size() + valueBytes;
        if (bytes > m_maxBytes || m_maxEntries == 0)
            return;
        TRVMutexLocker hold(&m_mutex);
        m_entries.push_front(Entry {std::move(key.m_bytes), std::move(value), bytes, key.m_hash});
        const Entry& entry = m_entries.front();
        bool added = false;
        try {
            added = m_index.try_emplace(Hashed {entry.key, entry.hash}, m_entries.begin()).second;
        } catch (...) {
            // No entry may stay in the list without its place in the index.
            m_entries.pop_front();
            throw;
        }
        if (!added) {
            m_entries.pop_front();
            return;
        }
        m_bytes += bytes;
        while (m_entries.size() > m_maxEntries || m_bytes > m_maxBytes) {
            const Entry& last = m_entries.back();
            m_bytes -= last.bytes;
            m_index.erase(Hashed {last.key, last.hash});
            m_entries.pop_back();
        }
    }
    void insert(std::string key, std::shared_ptr<const Value> value, size_t valueBytes)
    {
        insert(Key(std::move(key)), std::move(value), valueBytes);
    }

    size_t size()
    {
        TRVMutexLocker hold(&m_mutex);
        return m_entries.size();
    }

private:
    struct Hashed;

    std::shared_ptr<const Value> find(const Hashed& key)
    {
        TRVMutexLocker hold(&m_mutex);
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->value;
    }

    struct Entry {
        std::string key;
        std::shared_ptr<const Value> value;
        size_t bytes;
        size_t hash;
    };

    // A view of an entry's (or a caller's) bytes and their hash.
    struct Hashed {
        std::string_view bytes;
        size_t hash;
        bool operator==(const Hashed& other) const { return hash == other.hash && bytes == other.bytes; }
    };
    struct HashOf {
        size_t operator()(const Hashed& key) const { return key.hash; }
    };

    const size_t m_maxEntries;
    const size_t m_maxBytes;
    TRVMutex m_mutex;
    std::list<Entry> m_entries;   // most recently used first
    std::unordered_map<Hashed, typename std::list<Entry>::iterator, HashOf> m_index;   // keys in m_entries
    size_t m_bytes = 0;
};

#endif
