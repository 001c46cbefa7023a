// The interface's memory functions: every block the library hands out
// comes from these and goes back through TRVKM_Free.
#include "trvkm.h"

#include "trvbase.h"

void* TRVKM_Malloc(unsigned int size)
{
    return trv_malloc(size, nullptr);
}

void* TRVKM_Calloc(unsigned int count, unsigned int size)
{
    return trv_calloc(count, size, nullptr);
}

void* TRVKM_Realloc(void* block, unsigned int size)
{
    return trv_realloc(block, size, nullptr);
}

void TRVKM_Free(void* block)
{
    trv_free(block, nullptr);
}

char* TRVKM_Strdup(const char* text)
{
    return text != nullptr ? trv_strdup(text, nullptr) : nullptr;
}
