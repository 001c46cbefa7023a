#include "asn_buffer.h"
#include "asn_read_budget.h"

#include <string.h>   // explicit_bzero

#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>
#include <cstring>

void r_buffer_t::set(const unsigned char* bytes, unsigned long n)
{
    start = data = bytes;
    start_length = length = n;
    depth = 0;
}

void r_buffer_t::reset()
{
    data = start;
    length = start_length;
}

r_buffer_t& r_buffer_t::operator=(const r_buffer_t& other)
{
    start = other.start;
    data = other.data;
    start_length = other.start_length;
    length = other.length;
    return *this;
}

bool r_buffer_t::operator==(const r_buffer_t& other) const
{
    if (length != other.length)
        return false;
    return length == 0 || std::memcmp(data, other.data, length) == 0;
}

bool check_EOC(r_buffer_t view)
{
    return view.length >= 2 && view.data[0] == 0 && view.data[1] == 0;
}

buffer_t::buffer_t(unsigned long cap, security_t sec) : buffer_t(sec)
{
    extend(cap);
}

buffer_t::buffer_t(unsigned long cap, const memory_funcs_t& funcs)
    : buffer_t(cap, funcs, ASN_ORDINARY)
{
}

buffer_t::buffer_t(unsigned long cap, const memory_funcs_t& funcs, security_t sec)
    : buffer_t(funcs, sec)
{
    extend(cap);
}

buffer_t::buffer_t(const buffer_t&)
    : r_buffer_t(), security(ASN_ORDINARY), storage(nullptr), memfuncs(), capacity(0)
{
    throw "Copy not supported by buffer_t objects";
}

buffer_t& buffer_t::operator=(const buffer_t&)
{
    throw "Assignment not supported by buffer_t objects";
}

void buffer_t::release_storage()
{
    wipe_storage();
    if (storage && !m_room_storage) {
        asn_read_budget::credit(capacity);
        memfuncs.free(storage);
    }
    m_room_storage = false;
}

buffer_t* buffer_t::make_with_room(unsigned long n, security_t sec)
{
    if (n > ULONG_MAX - sizeof(buffer_t))
        throw "Out of memory in buffer_t::make_with_room";
    asn_read_budget::charge(sizeof(buffer_t) + n);
    void* block = ::operator new(sizeof(buffer_t) + n);
    return new (block) buffer_t(static_cast<unsigned char*>(block) + sizeof(buffer_t), n, sec);
}

void buffer_t::destroy_made_with_room(buffer_t* buffer)
{
    // The room is credited while the bytes are still in it; storage of
    // their own is credited as the buffer releases it.
    asn_read_budget::credit(sizeof(buffer_t) + (buffer->m_room_storage ? buffer->capacity : 0));
    buffer->~buffer_t();
    ::operator delete(buffer);
}

void buffer_t::wipe_sensitive_storage()
{
    explicit_bzero(storage, capacity);
}

void buffer_t::detach()
{
    if (m_room_storage)
        throw "detach() of a buffer without storage of its own";
    storage = nullptr;
    capacity = 0;
    start = nullptr;
    start_length = 0;
    clear();
}

// The new capacity is at least n bytes more, and at least double the old
// one, so a buffer filled a byte at a time costs linear time; blocks are
// sized in 16-byte steps.
static unsigned long grown_capacity(unsigned long capacity, unsigned long n)
{
    // A size past what an object may span (PTRDIFF_MAX) is as unsatisfiable
    // as one the allocator refuses.
    const unsigned long most = PTRDIFF_MAX - 15;
    if (capacity > most || n > most - capacity)
        throw "Out of memory in buffer_t::extend";
    unsigned long grown = capacity + n;
    if (capacity <= most / 2 && grown < 2 * capacity)
        grown = 2 * capacity;
    return (grown + 15) & ~15UL;
}

void buffer_t::extend(unsigned long n)
{
    const unsigned long grown = grown_capacity(capacity, n ? n : 1);
    const unsigned long offset = storage ? static_cast<unsigned long>(data - storage) : 0;
    asn_read_budget::charge(grown);
    unsigned char* block;
    if (security == ASN_SENSITIVE || m_room_storage) {
        // Never realloc: that could leave a copy of the secret in freed
        // memory (and the room after the object is no block of its own).
        block = static_cast<unsigned char*>(memfuncs.malloc(grown));
        if (!block)
            throw "Out of memory in buffer_t::extend";
        if (storage) {
            std::memcpy(block, storage, capacity);
            release_storage();
        }
    } else {
        block = static_cast<unsigned char*>(memfuncs.realloc(storage, grown));
        if (!block)
            throw "Out of memory in buffer_t::extend";
        if (storage)
            asn_read_budget::credit(capacity);
    }
    storage = block;
    start = block;
    capacity = start_length = grown;
    data = block + offset;
}

bool buffer_t::take_storage(buffer_t& from)
{
    if (storage || !from.storage || from.m_room_storage || security != from.security ||
        !memfuncs.is_c_library() || !from.memfuncs.is_c_library())
        return false;
    storage = from.storage;
    capacity = from.capacity;
    start = data = storage;
    start_length = capacity;
    length = from.length;
    from.storage = nullptr;
    from.capacity = 0;
    from.start = from.data = nullptr;
    from.start_length = from.length = 0;
    return true;
}

void buffer_t::grow_and_append(unsigned char byte)
{
    extend(1);
    storage[length++] = byte;
}

void buffer_t::grow_and_append(const unsigned char* bytes, unsigned long n)
{
    // The source may lie in our own storage, which extend can move.
    const bool inside = storage && bytes >= storage && bytes < storage + capacity;
    const unsigned long offset = inside ? static_cast<unsigned long>(bytes - storage) : 0;
    extend(n);
    if (inside)
        bytes = storage + offset;
    std::memmove(storage + length, bytes, n);
    length += n;
}

void buffer_t::append(const char* text)
{
    append(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

void buffer_t::append_int(long value)
{
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%ld", value);
    append(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned long>(n));
}
