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
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

template <class Value>
class TRVByteCache {
public:
    TRVByteCache(size_t maxEntries, size_t maxBytes) : m_maxEntries(maxEntries), m_maxBytes(maxBytes) {}
    TRVByteCache(const TRVByteCache&) = delete;
    TRVByteCache& operator=(const TRVByteCache&) = delete;

    // The value kept for exactly these bytes; null when none is.
    std::shared_ptr<const Value> find(std::string_view key)
    {
        TRVMutexLocker hold(&m_mutex);
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->value;
    }

    // valueBytes: what the value holds besides its key.
    void insert(std::string key, std::shared_ptr<const Value> value, size_t valueBytes)
    {
        const size_t bytes = key.size() + valueBytes;
        if (bytes > m_maxBytes || m_maxEntries == 0)
            return;
        TRVMutexLocker hold(&m_mutex);
        if (m_index.count(key) != 0)
            return;
        m_entries.push_front(Entry{std::move(key), std::move(value), bytes});
        m_index.emplace(m_entries.front().key, m_entries.begin());
        m_bytes += bytes;
        while (m_entries.size() > m_maxEntries || m_bytes > m_maxBytes) {
            m_bytes -= m_entries.back().bytes;
            m_index.erase(m_entries.back().key);
            m_entries.pop_back();
        }
    }

    size_t size()
    {
        TRVMutexLocker hold(&m_mutex);
        return m_entries.size();
    }

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const Value> value;
        size_t bytes;
    };

    const size_t m_maxEntries;
    const size_t m_maxBytes;
    TRVMutex m_mutex;
    std::list<Entry> m_entries;   // most recently used first
    std::unordered_map<std::string_view, typename std::list<Entry>::iterator> m_index;   // keys in m_entries
    size_t m_bytes = 0;
};

#endif
