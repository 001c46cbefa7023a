/* Allocation functions: the C runtime's, behind names the toolkit can
 * replace as one library. */
#include "trvbase.h"

#include <stdlib.h>
#include <string.h>

void* trv_malloc(unsigned int size, void* context)
{
    (void)context;
    return malloc(size);
}

void* trv_calloc(unsigned int count, unsigned int size, void* context)
{
    (void)context;
    return calloc(count, size);
}

/* On failure realloc returns null and leaves the old block allocated, so the caller must keep its
   pointer until the result is checked. */
void* trv_realloc(void* block, unsigned int size, void* context)
{
    (void)context;
    return realloc(block, size);
}

void trv_free(void* block, void* context)
{
    (void)context;
    free(block);
}

char* trv_strdup(const char* text, void* context)
{
    if (text == NULL)
        return NULL;
    size_t length = strlen(text) + 1;
    /* trv_malloc takes an unsigned int: a greater length would be cut by the cast below, and
       memcpy would then write past the block. */
    if (length > 0xFFFFFFFFu)
        return NULL;
    char* copy = (char*)trv_malloc((unsigned int)length, context);
    if (copy != NULL)
        memcpy(copy, text, length);
    return copy;
}
