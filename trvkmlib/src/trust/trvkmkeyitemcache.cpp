// A full cache is emptied rather than trimmed: the bound only has to hold,
// and a table larger than it still costs no more than an uncached lookup
// and a copy.
#include "trvkmkeyitemcache.h"

#include "trvkmkeyitemcopy.h"

#include <tuple>
#include <utility>

KMCMSKeyItemCache::~KMCMSKeyItemCache()
{
    dropAll();
}

TRVKM_KeyItem* KMCMSKeyItemCache::find(const char* label, uint64_t changes)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    moveTo(changes);
    const auto kept = m_items.find(label);
    return kept != m_items.end() ? KMCMS_CopyKeyItem(&kept->second.item()) : nullptr;
}

void KMCMSKeyItemCache::keep(const char* label, uint64_t changes, const TRVKM_KeyItem& item)
{
    const size_t size = KMCMS_KeyItemSize(&item);
    if (size > MAX_BYTES)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    moveTo(changes);
    std::string key(label);
    if (m_items.count(key) != 0)
        return;
    if (m_items.size() >= MAX_ITEMS || m_bytes + size > MAX_BYTES)
        dropAll();
    m_items.emplace(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                    std::forward_as_tuple(item, size));
    m_bytes += size;
}

void KMCMSKeyItemCache::dropAll()
{
    m_items.clear();
    m_bytes = 0;
}

void KMCMSKeyItemCache::moveTo(uint64_t changes)
{
    if (changes == m_changes)
        return;
    dropAll();
    m_changes = changes;
}
