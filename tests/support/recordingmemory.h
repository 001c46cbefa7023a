// A recording allocator for the buffers of the toolkit: while one of these
// lives, every buffer made through TRVASNUtility::DEFAULT_MEMORY_FUNCS (so
// every TRVBuffer representation) allocates through it, and each block is
// copied aside just before it is freed.  Tests then ask whether some bytes
// (a key, a PIN) were still in a block when it went back to the allocator.
//
// Every buffer made while the recorder lives must be gone before it is
// destroyed: the buffers keep the recorder's address.
#ifndef RECORDINGMEMORY_H
#define RECORDINGMEMORY_H

#include "trvasnutility.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace trvtest {

class RecordingMemory
{
public:
    using Bytes = std::vector<unsigned char>;

    RecordingMemory() : m_saved(TRVASNUtility::DEFAULT_MEMORY_FUNCS)
    {
        TRVASNUtility::DEFAULT_MEMORY_FUNCS = memory_funcs_t(&allocate, &release, &reallocate, &allocateZeroed, this);
    }

    ~RecordingMemory() { TRVASNUtility::DEFAULT_MEMORY_FUNCS = m_saved; }

    RecordingMemory(const RecordingMemory&) = delete;
    RecordingMemory& operator=(const RecordingMemory&) = delete;

    // Some block held the bytes when it was freed (or moved by realloc).
    bool freedHolding(const Bytes& bytes) const
    {
        return std::any_of(m_freed.begin(), m_freed.end(), [&](const Bytes& block) { return holds(block, bytes); });
    }

    size_t freedCount() const { return m_freed.size(); }
    size_t liveCount() const { return m_live.size(); }

private:
    static bool holds(const Bytes& block, const Bytes& bytes)
    {
        return std::search(block.begin(), block.end(), bytes.begin(), bytes.end()) != block.end();
    }

    static RecordingMemory& self(void* context) { return *static_cast<RecordingMemory*>(context); }

    static void* allocate(void* context, unsigned long size)
    {
        void* block = std::malloc(size == 0 ? 1 : size);
        if (block != nullptr)
            self(context).m_live[block] = size;
        return block;
    }

    static void* allocateZeroed(void* context, unsigned long count, unsigned long size)
    {
        void* block = allocate(context, count * size);
        if (block != nullptr)
            std::memset(block, 0, count * size);
        return block;
    }

    static void release(void* context, void* block)
    {
        RecordingMemory& me = self(context);
        auto found = me.m_live.find(block);
        if (found != me.m_live.end()) {
            const unsigned char* bytes = static_cast<const unsigned char*>(block);
            me.m_freed.emplace_back(bytes, bytes + found->second);
            me.m_live.erase(found);
        }
        std::free(block);
    }

    // Always moves, so that a block's old bytes are seen as given back.
    static void* reallocate(void* context, void* block, unsigned long size)
    {
        void* moved = allocate(context, size);
        if (moved != nullptr && block != nullptr) {
            std::memcpy(moved, block, std::min(size, self(context).m_live[block]));
            release(context, block);
        }
        return moved;
    }

    memory_funcs_t m_saved;
    std::map<void*, unsigned long> m_live;
    std::vector<Bytes> m_freed;
};

} // namespace trvtest

#endif
