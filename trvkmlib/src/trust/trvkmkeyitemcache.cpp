// A full cache is emptied rather than trimmed: the bound only has to hold,
// and a table larger than it still costs no more than an uncached lookup
// and a copy.
#include "trvkmkeyitemcache.h"

#include "trvkmkeyitemcopy.h"
#include "trvkmpackedkeyitem.h"

#include <cstring>

namespace {

// Blocks of a few dozen items of a certificate each.
const size_t kArenaBlock = size_t(64) << 10;

}  // namespace

KMCMSKeyItemCache::KMCMSKeyItemCache() : m_arena(kArenaBlock) {}

KMCMSKeyItemCache::~KMCMSKeyItemCache()
{
    dropAll();
}

TRVKM_KeyItem* KMCMSKeyItemCache::find(const char* label, uint64_t changes)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    moveTo(changes);
    const auto kept = m_items.find(label);
    return kept != m_items.end() ? KMCMS_CopyKeyItem(kept->second) : nullptr;
}

void KMCMSKeyItemCache::keep(const char* label, uint64_t changes, const TRVKM_KeyItem& item)
{
    const size_t size = KMCMS_KeyItemSize(&item);
    if (size > MAX_BYTES)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    moveTo(changes);
    if (m_items.count(label) != 0)
        return;
    if (m_items.size() >= MAX_ITEMS || m_bytes + size > MAX_BYTES)
        dropAll();
    const KMCMSItemArena::Mark mark = m_arena.mark();
    try {
        const std::string_view key = keptLabel(label);
        m_items.emplace(key, KMCMSPackedKeyItem::packInto(m_arena, item, size));
    } catch (...) {
        m_arena.dropTo(mark);
        throw;
    }
    m_bytes += size;
}

std::string_view KMCMSKeyItemCache::keptLabel(const char* label)
{
    const size_t length = std::strlen(label);
    char* copy = static_cast<char*>(m_arena.take(length, 1));
    std::memcpy(copy, label, length);
    return std::string_view(copy, length);
}

void KMCMSKeyItemCache::dropAll()
{
    m_items.clear();
    m_arena.clear();
    m_bytes = 0;
}

void KMCMSKeyItemCache::moveTo(uint64_t changes)
{
    if (changes == m_changes)
        return;
    dropAll();
    m_changes = changes;
}
