/*
 * r_buffer_t: a read view and decoding cursor over bytes owned elsewhere.
 * buffer_t: an owned, growable byte buffer that receives encodings.
 *
 * Every decoder of the runtime reads through an r_buffer_t: `data` is the
 * next byte, `length` the bytes still to be read.  In a buffer_t `data` stays
 * at the storage start and `length` counts the bytes written.
 */
#ifndef ASN_BUFFER_H
#define ASN_BUFFER_H

#include "asn_memory.h"

#include <cstring>

class r_buffer_t {
public:
    const unsigned char* start;   // whole extent last given by set
    unsigned long start_length;
    const unsigned char* data;    // cursor
    unsigned long length;         // bytes left (buffer_t: bytes written)
    // Constructed and indefinite-length elements the cursor is inside of;
    // travels with copies of the view so decoders can bound recursion.
    unsigned depth;

    r_buffer_t() : start(nullptr), start_length(0), data(nullptr), length(0), depth(0) {}
    r_buffer_t(const unsigned char* bytes, unsigned long n)
        : start(bytes), start_length(n), data(bytes), length(n), depth(0) {}
    r_buffer_t(const r_buffer_t& other) = default;

    virtual void set(const unsigned char* bytes, unsigned long n);
    virtual void reset();

    r_buffer_t& operator=(const r_buffer_t& other);
    bool operator==(const r_buffer_t& other) const;
    bool operator!=(const r_buffer_t& other) const { return !(*this == other); }

    // Moves the cursor on by n bytes; the caller has checked n <= length.
    void skip(unsigned long n) { data += n; length -= n; }
};

// True when at least two bytes remain and both are zero (end-of-contents).
bool check_EOC(r_buffer_t view);

class buffer_t : public r_buffer_t {
public:
    // security (and the flag below) come first so that they fill the
    // view's tail padding.
    security_t security;
private:
    bool m_room_storage = false;   // storage is the room after this object
public:
    unsigned char* storage;       // owned block, null when none
    memory_funcs_holder_t memfuncs;
    unsigned long capacity;       // 0 exactly when there is no storage

    // A decode makes buffers by the thousand, nearly all empty or in room
    // and ordinary: making, filling within capacity, clearing and
    // destroying one are inline; only growth, wiping sensitive storage and
    // giving a block back go out of line.
    explicit buffer_t(const memory_funcs_t& funcs) : buffer_t(funcs, ASN_ORDINARY) {}
    explicit buffer_t(security_t sec = ASN_ORDINARY)
        : security(sec), storage(nullptr), memfuncs(), capacity(0) {}
    buffer_t(const memory_funcs_t& funcs, security_t sec)
        : security(sec), storage(nullptr), memfuncs(funcs), capacity(0) {}
    buffer_t(unsigned long cap, security_t sec);
    buffer_t(unsigned long cap, const memory_funcs_t& funcs);
    buffer_t(unsigned long cap, const memory_funcs_t& funcs, security_t sec);
    buffer_t(const buffer_t&);              // throws: buffers are not copied
    buffer_t& operator=(const buffer_t&);   // throws
    virtual ~buffer_t()
    {
        // Room that is not sensitive needs nothing; it is not ours to free.
        if (storage && (security == ASN_SENSITIVE || !m_room_storage))
            release_storage();
    }

    void clear()
    {
        data = storage;
        length = 0;
        wipe_storage();
    }
    void detach();
    void extend(unsigned long n);
    void append(unsigned char byte)
    {
        if (length < capacity)
            storage[length++] = byte;
        else
            grow_and_append(byte);
    }
    void append(const unsigned char* bytes, unsigned long n)
    {
        if (n > capacity - length) {   // capacity < length + n, without wrapping
            grow_and_append(bytes, n);
        } else if (n) {
            // The source may lie in our own storage.
            std::memmove(storage + length, bytes, n);
            length += n;
        }
    }
    void append(const char* text);
    void append(const r_buffer_t& view) { append(view.data, view.length); }
    void append_int(long value);

    // Takes over `from`'s bytes and storage, leaving it empty, when this
    // buffer has no storage yet and both allocate through the C library,
    // `from` in a block of its own, with the same sensitivity.  False (and
    // nothing changed) otherwise.
    bool take_storage(buffer_t& from);

    // Drops written bytes beyond n (n <= length); the storage is kept.
    void truncate(unsigned long n) { if (n < length) length = n; }
    void set_security(security_t sec) { security = sec; }
    bool is_sensitive() const { return security == ASN_SENSITIVE; }

    // A buffer made in one block with room for n bytes after it (a cache
    // that is filled once costs one allocation); released with destroy.
    // Growing past the room moves the bytes to storage of their own.
    static buffer_t* make_with_room(unsigned long n, security_t sec);
    // A buffer (of the C library) that starts in the caller's n bytes of
    // room, which must outlive it.
    buffer_t(unsigned char* room, unsigned long n, security_t sec) : buffer_t(sec)
    {
        start_in_room(room, n);
    }
    // The same over the memory functions of a record that outlives the
    // buffer, which growth past the room allocates through; the record is
    // borrowed, not copied.
    buffer_t(unsigned char* room, unsigned long n, const memory_funcs_t& record,
             memory_funcs_holder_t::borrowed_t, security_t sec)
        : security(sec), storage(nullptr), memfuncs(record, memory_funcs_holder_t::borrowed), capacity(0)
    {
        start_in_room(room, n);
    }
    static void destroy(buffer_t* buffer)
    {
        if (buffer)
            destroy_made_with_room(buffer);
    }

private:
    void start_in_room(unsigned char* room, unsigned long n)
    {
        if (n == 0)
            return;
        storage = room;
        start = data = room;
        capacity = start_length = n;
        m_room_storage = true;
    }
    void wipe_storage()
    {
        if (security == ASN_SENSITIVE && storage)
            wipe_sensitive_storage();
    }
    void wipe_sensitive_storage();
    // Wipes sensitive storage, then gives the block back.
    void release_storage();
    static void destroy_made_with_room(buffer_t* buffer);
    void grow_and_append(unsigned char byte);
    void grow_and_append(const unsigned char* bytes, unsigned long n);
};

#endif
