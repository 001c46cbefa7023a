/*
 * Routes allocations to a caller's plain functions, to functions taking a context, or to the C
 * library. A holder stores the choice in one word: nothing, a record of its own, or a borrowed
 * one.
 */
#include "asn_memory.h"
#include "asn_read_budget.h"

#include <cstdlib>

memory_funcs_t asn_default_memory_funcs;

void* memory_funcs_t::malloc(unsigned long size) const
{
    // Plain functions win when both kinds are set. All four methods test in this order, so that a
    // block is freed by the family that allocated it.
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

const memory_funcs_t memory_funcs_holder_t::c_library;

// A holder marks a borrowed record in its pointer's low bit.
static_assert(alignof(memory_funcs_t) > 1, "a record's address has a free low bit");

memory_funcs_t* memory_funcs_holder_t::own_copy(const memory_funcs_t& funcs)
{
    // Null stands for the C library, which needs no record.
    if (!funcs.plain && !funcs.with_context)
        return nullptr;
    asn_read_budget::charge(sizeof(memory_funcs_t));
    return new memory_funcs_t(funcs);
}

void memory_funcs_holder_t::release()
{
    // Matches the charge made with the record. m_bits still holds the old address afterwards, so
    // the caller must overwrite it.
    asn_read_budget::credit(sizeof(memory_funcs_t));
    delete record();
}

memory_funcs_holder_t::memory_funcs_holder_t(const memory_funcs_holder_t& other)
    : m_bits(reinterpret_cast<std::uintptr_t>(own_copy(other.get())))
{
}

memory_funcs_holder_t& memory_funcs_holder_t::operator=(const memory_funcs_holder_t& other)
{
    return *this = other.get();
}

memory_funcs_holder_t& memory_funcs_holder_t::operator=(const memory_funcs_t& funcs)
{
    // Assigning the holder's current record to itself changes nothing.
    if (m_bits != 0 && &funcs == record())
        return *this;
    // Copied before the old record is released, so a failed allocation leaves the holder as it
    // was.
    memory_funcs_t* copy = own_copy(funcs);
    if (owns_record())
        release();
    m_bits = reinterpret_cast<std::uintptr_t>(copy);
    return *this;
}

// A borrowed record is copied before it changes: its owner's other users
// keep it as it was.
memory_funcs_t* memory_funcs_holder_t::operator->()
{
    // A holder with no record also gets its own here, so there is always one to change.
    if (!owns_record()) {
        asn_read_budget::charge(sizeof(memory_funcs_t));
        m_bits = reinterpret_cast<std::uintptr_t>(new memory_funcs_t(get()));
    }
    return record();
}
