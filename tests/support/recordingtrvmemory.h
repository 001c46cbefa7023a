// A recording allocator for the toolkit's own heap (trv_malloc and its
// relatives): while one lives it stands in the core's pointer table to
// TRVBASE, and each block is copied aside just before it is freed.  Tests
// then ask whether some bytes (a password, a PIN) were still in a block when
// it went back.
//
// Blocks made while the recorder lives may be freed after it is gone: the
// recorder only forwards to the allocator it replaced.
#ifndef TRVTEST_RECORDINGTRVMEMORY_H
#define TRVTEST_RECORDINGTRVMEMORY_H

#include "trvsysmap.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace trvtest {

class RecordingTrvMemory {
public:
    using Bytes = std::vector<unsigned char>;

    RecordingTrvMemory()
        : m_malloc(gTRVMallocPtr), m_calloc(gTRVCallocPtr), m_realloc(gTRVReallocPtr), m_free(gTRVFreePtr),
          m_strdup(gTRVStrdupPtr)
    {
        s_self = this;
        gTRVMallocPtr = &allocate;
        gTRVCallocPtr = &allocateZeroed;
        gTRVReallocPtr = &reallocate;
        gTRVFreePtr = &release;
        gTRVStrdupPtr = &duplicate;
    }
    ~RecordingTrvMemory()
    {
        gTRVMallocPtr = m_malloc;
        gTRVCallocPtr = m_calloc;
        gTRVReallocPtr = m_realloc;
        gTRVFreePtr = m_free;
        gTRVStrdupPtr = m_strdup;
        s_self = nullptr;
    }
    RecordingTrvMemory(const RecordingTrvMemory&) = delete;
    RecordingTrvMemory& operator=(const RecordingTrvMemory&) = delete;

    bool freedHolding(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::any_of(m_freed.begin(), m_freed.end(), [&](const Bytes& block) {
            // Compared as bytes: a plain char above 0x7F is negative and would never match.
            return std::search(block.begin(), block.end(), text.begin(), text.end(),
                               [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })
                   != block.end();
        });
    }
    size_t freedCount() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_freed.size();
    }
    size_t liveCount() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_live.size();
    }

private:
    void keep(void* block, unsigned int size)
    {
        if (block == nullptr)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        m_live[block] = size;
    }
    void copyAside(void* block)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = m_live.find(block);
        if (found == m_live.end())
            return;
        const unsigned char* bytes = static_cast<const unsigned char*>(block);
        m_freed.emplace_back(bytes, bytes + found->second);
        m_live.erase(found);
    }

    static void* allocate(unsigned int size, void* context)
    {
        void* block = s_self->m_malloc(size, context);
        s_self->keep(block, size);
        return block;
    }
    static void* allocateZeroed(unsigned int count, unsigned int size, void* context)
    {
        void* block = s_self->m_calloc(count, size, context);
        s_self->keep(block, count * size);
        return block;
    }
    // Always moves, so that the old block's bytes are seen as given back.
    static void* reallocate(void* block, unsigned int size, void* context)
    {
        void* moved = allocate(size, context);
        if (moved != nullptr && block != nullptr) {
            unsigned int old = 0;
            {
                std::lock_guard<std::mutex> hold(s_self->m_lock);
                auto found = s_self->m_live.find(block);
                old = found != s_self->m_live.end() ? found->second : size;
            }
            std::memcpy(moved, block, std::min(old, size));
            release(block, context);
        }
        return moved;
    }
    static void release(void* block, void* context)
    {
        if (block != nullptr)
            s_self->copyAside(block);
        s_self->m_free(block, context);
    }
    static char* duplicate(const char* text, void* context)
    {
        char* copy = s_self->m_strdup(text, context);
        if (copy != nullptr)
            s_self->keep(copy, static_cast<unsigned int>(std::strlen(copy) + 1));
        return copy;
    }

    static inline RecordingTrvMemory* s_self = nullptr;
    TRVMallocFunc m_malloc;
    TRVCallocFunc m_calloc;
    TRVReallocFunc m_realloc;
    TRVFreeFunc m_free;
    TRVStrdupFunc m_strdup;
    mutable std::mutex m_lock;
    std::map<void*, unsigned int> m_live;
    std::vector<Bytes> m_freed;
};

}  // namespace trvtest

#endif
