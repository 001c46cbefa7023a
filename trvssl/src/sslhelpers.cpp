/*
 * Wipes and frees heap blocks, compares bytes in constant time and passes error codes through.
 */
#include "sslhelpers.h"

#include "trvbase.h"

#include <cstring>

void S_Zfree(void** buffer, unsigned int length)
{
    if (buffer == nullptr || *buffer == nullptr)
        return;
    // Unlike a plain memset, this wipe is not optimised away.
    explicit_bzero(*buffer, length);
    trv_free(*buffer, nullptr);
    *buffer = nullptr;
}

bool S_EqualConstantTime(const unsigned char* a, const unsigned char* b, unsigned int n)
{
    unsigned char difference = 0;
    // No early exit on a difference.
    for (unsigned int i = 0; i < n; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

int S_Error(int code)
{
    return code;
}
