#include "asn_memory.h"

#include <cstdlib>

memory_funcs_t asn_default_memory_funcs;

void* memory_funcs_t::malloc(unsigned long size) const
{
    if (plain)
        return plain_malloc(size);
    if (with_context)
        return ctx_malloc(context, size);
    return std::malloc(size);
}

void memory_funcs_t::free(void* block) const
{
    if (plain)
        plain_free(block);
    else if (with_context)
        ctx_free(context, block);
    else
        std::free(block);
}

void* memory_funcs_t::realloc(void* block, unsigned long size) const
{
    if (plain)
        return plain_realloc(block, size);
    if (with_context)
        return ctx_realloc(context, block, size);
    return std::realloc(block, size);
}

void* memory_funcs_t::calloc(unsigned long count, unsigned long size) const
{
    if (plain)
        return plain_calloc(count, size);
    if (with_context)
        return ctx_calloc(context, count, size);
    return std::calloc(count, size);
}
