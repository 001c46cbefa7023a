/*
 * Keeps blocks as a stack and takes bytes only from the newest, at m_blocks. add pushes a block;
 * dropBlock wipes the used bytes before freeing it. A mark is a block with its fill level, so
 * dropTo pops the newer blocks, then winds that one back.
 */
#include "trvkmitemarena.h"

#include "trvkm.h"

#include <climits>
#include <cstring>
#include <new>

void* KMCMSItemArena::takeFromNewBlock(size_t n)
{
    add(n);
    m_blocks->used = n;
    return m_blocks->bytes();
}

void KMCMSItemArena::reserve(size_t n)
{
    // The fill is rounded up to kAlign, the worst case for the next piece: at 16, 20 used bytes
    // count as 32.
    const size_t at = m_blocks != nullptr ? (m_blocks->used + kAlign - 1) & ~(kAlign - 1) : 0;
    if (m_blocks == nullptr || at > m_blocks->capacity || m_blocks->capacity - at < n)
        add(n);
}

KMCMSItemArena::Mark KMCMSItemArena::mark() const
{
    return {m_blocks, m_blocks != nullptr ? m_blocks->used : 0};
}

void KMCMSItemArena::dropTo(const Mark& mark)
{
    while (m_blocks != nullptr && m_blocks != mark.block)
        dropBlock();
    if (m_blocks == nullptr)
        return;
    explicit_bzero(m_blocks->bytes() + mark.used, m_blocks->used - mark.used);
    m_blocks->used = mark.used;
}

void KMCMSItemArena::clear()
{
    while (m_blocks != nullptr)
        dropBlock();
}

// A block that holds at least n bytes; what the block before it did not
// use stays unused.
void KMCMSItemArena::add(size_t n)
{
    const size_t capacity = n > m_blockSize ? n : m_blockSize;
    // Keeps the sum within TRVKM_Malloc's unsigned int, as the cast would cut it short.
    if (capacity > UINT_MAX - sizeof(Block))
        throw std::bad_alloc();
    auto* block = static_cast<Block*>(TRVKM_Malloc(static_cast<unsigned int>(sizeof(Block) + capacity)));
    if (block == nullptr)
        throw std::bad_alloc();
    block->next = m_blocks;
    block->capacity = capacity;
    block->used = 0;
    m_blocks = block;
}

void KMCMSItemArena::dropBlock()
{
    Block* next = m_blocks->next;
    explicit_bzero(m_blocks->bytes(), m_blocks->used);
    TRVKM_Free(m_blocks);
    m_blocks = next;
}
