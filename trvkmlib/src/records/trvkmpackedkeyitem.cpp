// The copy is begun in a block with room for the item's weight and the
// alignment of a few dozen structures; a field that would not fit (an item
// of many extensions or certificates) goes to a further block, so the copy
// is always whole.
#include "trvkmpackedkeyitem.h"

#include "trvkmkeyitemcopier.h"
#include "trvkmkeyitemcopy.h"

#include <cstring>

class KMCMSPackedKeyItem::Blocks {
public:
    // Structures are aligned for any of the item's types; texts and byte
    // strings need no alignment.
    static const size_t kStructuresReserved = 32;

    template <class Record>
    class Building {
    public:
        // Nothing to release on a failure: the arena's owner drops what
        // was taken.
        Building(Blocks& blocks, void (*)(Record*)) : m_record(static_cast<Record*>(blocks.zeroed(sizeof(Record))))
        {
        }
        Record* operator->() { return m_record; }
        Record& operator*() { return *m_record; }
        Record* release() { return m_record; }

    private:
        Record* m_record;
    };

    explicit Blocks(KMCMSItemArena& arena) : m_arena(arena) {}

    void* bytes(size_t n) { return m_arena.take(n, 1); }
    void* zeroed(size_t n)
    {
        void* block = m_arena.take(n, KMCMSItemArena::kAlign);
        std::memset(block, 0, n);
        return block;
    }
    // Room for the item's weight and the alignment of as many structures
    // as most items hold.
    void reserve(size_t weight) { m_arena.reserve(weight + kStructuresReserved * KMCMSItemArena::kAlign); }

private:
    KMCMSItemArena& m_arena;
};

namespace {

// A copy of its own: its first block is sized for it, further ones small.
const size_t kSpill = 1024;

}  // namespace

KMCMSPackedKeyItem::KMCMSPackedKeyItem(const TRVKM_KeyItem& item)
    : m_arena(kSpill), m_item(packInto(m_arena, item, KMCMS_KeyItemSize(&item)))
{
}

const TRVKM_KeyItem* KMCMSPackedKeyItem::packInto(KMCMSItemArena& arena, const TRVKM_KeyItem& item, size_t weight)
{
    Blocks blocks(arena);
    blocks.reserve(weight);
    return KMCMSKeyItemCopier<Blocks>(blocks).keyItem(&item);
}
