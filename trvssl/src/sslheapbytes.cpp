/*
 * Owns one heap block: copying and taking over both free the earlier block through reset, while
 * swapping exchanges blocks without allocating.
 */
#include "sslheapbytes.h"

#include "trvbase.h"

#include <cstring>
#include <utility>
#include <new>

void SSLHeapBytes::copy(const unsigned char* bytes, uint32_t length)
{
    unsigned char* fresh = nullptr;
    if (bytes != nullptr && length != 0) {
        fresh = static_cast<unsigned char*>(trv_malloc(length, nullptr));
        if (fresh == nullptr)
            throw std::bad_alloc();
        std::memcpy(fresh, bytes, length);
    }
    // The old block goes only after the copy is made, so a failed allocation leaves the holder
    // unchanged.
    take(fresh, fresh != nullptr ? length : 0);
}

void SSLHeapBytes::take(unsigned char* bytes, uint32_t length)
{
    reset();
    m_data = bytes;
    m_length = bytes != nullptr ? length : 0;
}

void SSLHeapBytes::reset()
{
    trv_free(m_data, nullptr);
    m_data = nullptr;
    m_length = 0;
}

void SSLHeapBytes::swap(SSLHeapBytes& other)
{
    std::swap(m_data, other.m_data);
    std::swap(m_length, other.m_length);
}
