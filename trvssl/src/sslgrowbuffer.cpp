/*
 * Grows, fills and frees a heap buffer whose pointer, capacity and fill count the caller holds.
 * Appending grows first; growing copies to a new block and releases the old one, so pointers into
 * the buffer do not survive it.
 */
#include "sslgrowbuffer.h"

#include "sslhelpers.h"
#include "trvbase.h"

#include <algorithm>
#include <cstring>

namespace {

const int64_t kLargest = 0x7FFFFFFF;

}  // namespace

bool SSL_GrowBuffer(unsigned char*& buffer, int32_t& size, int64_t needed, int32_t kept)
{
    if (needed <= size)
        return true;
    if (needed > kLargest)
        return false;
    // With size 100, needed 120 gives 200 and needed 500 gives 500; the 64-bit doubling cannot
    // overflow before the cap.
    const int64_t capacity = std::min<int64_t>(kLargest, std::max<int64_t>(needed, int64_t(size) * 2));
    auto* fresh = static_cast<unsigned char*>(trv_malloc(static_cast<unsigned int>(capacity), nullptr));
    if (fresh == nullptr)
        return false;
    if (kept > 0)
        std::memcpy(fresh, buffer, static_cast<size_t>(kept));
    SSL_FreeBuffer(buffer, size);
    buffer = fresh;
    size = static_cast<int32_t>(capacity);
    return true;
}

bool SSL_AppendBuffer(unsigned char*& buffer, int32_t& size, int32_t& fill, const unsigned char* data,
                      int32_t length)
{
    if (length <= 0)
        return true;
    // Summed in 64 bits, so a total past the cap is refused instead of wrapping.
    if (!SSL_GrowBuffer(buffer, size, int64_t(fill) + length, fill))
        return false;
    std::memcpy(buffer + fill, data, static_cast<size_t>(length));
    fill += length;
    return true;
}

void SSL_FreeBuffer(unsigned char*& buffer, int32_t& size)
{
    void* block = buffer;
    S_Zfree(&block, static_cast<unsigned int>(size > 0 ? size : 0));
    buffer = nullptr;
    size = 0;
}
