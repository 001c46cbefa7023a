#include "sslhelpers.h"

#include "trvbase.h"

#include <cstring>

void S_Zfree(void** buffer, unsigned int length)
{
    if (buffer == nullptr || *buffer == nullptr)
        return;
    explicit_bzero(*buffer, length);
    trv_free(*buffer, nullptr);
    *buffer = nullptr;
}

int S_Error(int code)
{
    return code;
}
