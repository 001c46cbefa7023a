/*
 * Bytes handed to a caller in a block of its own from TRVKM_Malloc, the
 * block the caller gives back with TRVKM_Free.
 */
#ifndef TRVKMMALLOCCOPY_H
#define TRVKMMALLOCCOPY_H

#include "trvkm.h"

#include <cstring>

// At least one byte is allocated, so that an empty copy is still a block
// to free.  Raises the code 71 when memory runs out.
inline unsigned char* KMCMS_MallocCopy(const unsigned char* bytes, unsigned int length)
{
    auto* copy = static_cast<unsigned char*>(TRVKM_Malloc(length > 0 ? length : 1));
    if (copy == nullptr)
        throw int(TRVKM_ERR_MEMORY_ALLOCATE);
    if (length > 0)
        std::memcpy(copy, bytes, length);
    return copy;
}

#endif
