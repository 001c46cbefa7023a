// The key items an open handle's lookups by label built, kept as copies so
// that the next lookup of a label hands out a copy instead of decoding the
// record again.  Every kept item belongs to one change count of the key
// table: a lookup at another count drops them all, so a record changed,
// deleted, moved or rolled back through any handle is never seen stale.
// The items hold what the table holds (private keys stay encrypted), kept
// packed with their labels in the blocks of one arena, as they are only
// ever dropped all together; the cache is bounded in items and bytes and
// safe on any number of threads.
#ifndef TRVKMKEYITEMCACHE_H
#define TRVKMKEYITEMCACHE_H

#include "trvkmitemarena.h"
#include "trvkmrecords.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

class KMCMSKeyItemCache {
public:
    static const size_t MAX_ITEMS = 16384;
    static const size_t MAX_BYTES = size_t(32) << 20;

    KMCMSKeyItemCache();
    ~KMCMSKeyItemCache();
    KMCMSKeyItemCache(const KMCMSKeyItemCache&) = delete;
    KMCMSKeyItemCache& operator=(const KMCMSKeyItemCache&) = delete;

    // A new copy of the item kept for the label at that count, or null.
    // Raises std::bad_alloc when the copy cannot be made.
    TRVKM_KeyItem* find(const char* label, uint64_t changes);
    // Keeps a copy of the item for the label at that count.  Raises
    // std::bad_alloc, keeping nothing new, when it cannot be made: the
    // lookup then fails as any lookup short of memory does.
    void keep(const char* label, uint64_t changes, const TRVKM_KeyItem& item);

private:
    // Under the mutex.
    void dropAll();
    void moveTo(uint64_t changes);

    // The label's copy in the arena.
    std::string_view keptLabel(const char* label);

    std::mutex m_mutex;
    KMCMSItemArena m_arena;
    // Labels and items in the arena.
    std::unordered_map<std::string_view, const TRVKM_KeyItem*> m_items;
    size_t m_bytes = 0;
    uint64_t m_changes = 0;
};

#endif
