// Blocks for read-only copies of key items that are all dropped together
// (a handle's key item cache): each copy's structures, texts and byte
// strings are taken one after another from large blocks, so that keeping
// an item costs no allocation of its own, and dropping them all costs one
// release per block.  The bytes taken are wiped when they are dropped.
// Not safe for threads of its own: its owner serialises the calls.
#ifndef TRVKMITEMARENA_H
#define TRVKMITEMARENA_H

#include <cstddef>

class KMCMSItemArena {
public:
    // Alignment for any structure of an item.
    static const size_t kAlign = alignof(std::max_align_t);

    // Blocks of at least blockSize bytes.
    explicit KMCMSItemArena(size_t blockSize) : m_blockSize(blockSize) {}
    ~KMCMSItemArena() { clear(); }
    KMCMSItemArena(const KMCMSItemArena&) = delete;
    KMCMSItemArena& operator=(const KMCMSItemArena&) = delete;

    // n bytes at a multiple of align (a power of two up to kAlign).
    // Raises std::bad_alloc when no block can be had.  Inline: a copy
    // takes a few dozen pieces.
    void* take(size_t n, size_t align)
    {
        if (m_blocks != nullptr) {
            const size_t at = (m_blocks->used + align - 1) & ~(align - 1);
            if (at <= m_blocks->capacity && m_blocks->capacity - at >= n) {
                m_blocks->used = at + n;
                return m_blocks->bytes() + at;
            }
        }
        return takeFromNewBlock(n);
    }
    // Room for n bytes taken one after another, so that a copy of about
    // that weight lies in one block.  Raises std::bad_alloc.
    void reserve(size_t n);

    // Where the bytes taken end, to drop what is taken after it.
    struct Mark {
        const void* block;
        size_t used;
    };
    Mark mark() const;
    // Wipes and drops what was taken since the mark.
    void dropTo(const Mark& mark);
    // Wipes and releases every block.
    void clear();

private:
    // A block: this header, then capacity bytes of which used are taken.
    // The header keeps the bytes' start aligned.
    struct alignas(std::max_align_t) Block {
        Block* next;
        size_t capacity;
        size_t used;

        unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
    };

    void* takeFromNewBlock(size_t n);
    void add(size_t capacity);
    void dropBlock();

    Block* m_blocks = nullptr;
    size_t m_blockSize;
};

#endif
