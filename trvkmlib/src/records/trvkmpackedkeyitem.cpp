// The block is sized from the item's weight with room for the alignment
// of a few dozen structures; a field that would not fit (an item of many
// extensions or certificates) goes to a further block, so the copy is
// always whole.
#include "trvkmpackedkeyitem.h"

#include "trvkmkeyitemcopier.h"
#include "trvkmkeyitemcopy.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <strings.h>

// A block: this header, then capacity bytes of which used are taken.
struct alignas(std::max_align_t) KMCMSPackedKeyItem::Chunk {
    Chunk* next;
    size_t capacity;
    size_t used;

    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
};

class KMCMSPackedKeyItem::Blocks {
public:
    // Structures are aligned for any of the item's types; texts and byte
    // strings need no alignment.
    static const size_t kAlign = alignof(std::max_align_t);
    static const size_t kStructuresReserved = 32;

    template <class Record>
    class Building {
    public:
        // Nothing to release on a failure: the packed item drops its blocks.
        Building(Blocks& blocks, void (*)(Record*)) : m_record(static_cast<Record*>(blocks.zeroed(sizeof(Record))))
        {
        }
        Record* operator->() { return m_record; }
        Record& operator*() { return *m_record; }
        Record* release() { return m_record; }

    private:
        Record* m_record;
    };

    explicit Blocks(Chunk*& chunks) : m_chunks(chunks) {}

    void* bytes(size_t n) { return take(n, 1); }
    void* zeroed(size_t n)
    {
        void* block = take(n, kAlign);
        std::memset(block, 0, n);
        return block;
    }
    // The first block: the item's weight and the alignment of as many
    // structures as most items hold.
    void reserve(size_t weight) { add(weight + kStructuresReserved * kAlign); }

private:
    // n bytes at a multiple of align from the block's start (the header
    // keeps the start aligned).
    void* take(size_t n, size_t align)
    {
        size_t at = m_chunks != nullptr ? (m_chunks->used + align - 1) / align * align : 0;
        if (m_chunks == nullptr || at > m_chunks->capacity || m_chunks->capacity - at < n) {
            add(n > kSpill ? n : kSpill);
            at = 0;
        }
        m_chunks->used = at + n;
        return m_chunks->bytes() + at;
    }

    void add(size_t capacity)
    {
        if (capacity > UINT_MAX - sizeof(Chunk))
            throw std::bad_alloc();
        auto* chunk = static_cast<Chunk*>(TRVKM_Malloc(static_cast<unsigned int>(sizeof(Chunk) + capacity)));
        if (chunk == nullptr)
            throw std::bad_alloc();
        chunk->next = m_chunks;
        chunk->capacity = capacity;
        chunk->used = 0;
        m_chunks = chunk;
    }

    static const size_t kSpill = 1024;

    Chunk*& m_chunks;
};

KMCMSPackedKeyItem::KMCMSPackedKeyItem(const TRVKM_KeyItem& item) : KMCMSPackedKeyItem(item, KMCMS_KeyItemSize(&item))
{
}

KMCMSPackedKeyItem::KMCMSPackedKeyItem(const TRVKM_KeyItem& item, size_t weight)
{
    try {
        Blocks blocks(m_chunks);
        blocks.reserve(weight);
        m_item = KMCMSKeyItemCopier<Blocks>(blocks).keyItem(&item);
    } catch (...) {
        drop();
        throw;
    }
}

KMCMSPackedKeyItem::~KMCMSPackedKeyItem()
{
    drop();
}

void KMCMSPackedKeyItem::drop()
{
    while (m_chunks != nullptr) {
        Chunk* next = m_chunks->next;
        explicit_bzero(m_chunks->bytes(), m_chunks->used);
        TRVKM_Free(m_chunks);
        m_chunks = next;
    }
    m_item = nullptr;
}
