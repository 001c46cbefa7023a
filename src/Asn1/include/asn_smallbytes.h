/*
 * asn_small_bytes: the value bytes of a primitive, in 24 bytes.  Values of
 * up to 21 bytes (every 32-bit integer, the serial numbers RFC 5280 allows,
 * a UTCTime or GeneralizedTime text, most identifiers and short strings) are
 * kept in the holder itself; longer ones in one C library block of their
 * exact size.  A zero byte always follows the value (not counted in its
 * length), so text can be handed out as a C string.  Sensitive bytes are
 * wiped before they are dropped and a block that held them is never grown
 * in place: every change of length makes a new block.
 */
#ifndef ASN_SMALLBYTES_H
#define ASN_SMALLBYTES_H

#include "asn_memory.h"

#include <cstring>

class alignas(8) asn_small_bytes {
public:
    explicit asn_small_bytes(security_t sec) : m_small(0), m_security(sec) { m_raw[0] = 0; }
    // Values move by encoding, like the objects holding them: both throw.
    asn_small_bytes(const asn_small_bytes&);
    asn_small_bytes& operator=(const asn_small_bytes&);
    ~asn_small_bytes() { release(); }

    // The bytes may lie in this holder's own value.
    void assign(const unsigned char* bytes, unsigned long n)
    {
        if (n <= kInPlace && plain_in_place()) {
            if (n)
                std::memmove(m_raw, bytes, n);
            m_raw[n] = 0;
            m_small = static_cast<unsigned char>(n);
            return;
        }
        replace(bytes, n, nullptr, n);
    }
    // The value followed by n more bytes (which may lie in the value).
    void append(const unsigned char* bytes, unsigned long n);
    // The first n bytes kept, any further ones zero.
    void resize(unsigned long n);
    void clear() { release(); }

    const unsigned char* data() const { return on_heap() ? heap_bytes() : m_raw; }
    // The value's bytes, to change in place (never past length()).
    unsigned char* mutable_data() { return on_heap() ? heap_bytes() : m_raw; }
    unsigned long length() const { return on_heap() ? heap_length() : m_small; }
    void set_security(security_t sec) { m_security = sec; }

    // Most value bytes kept in the holder.
    static const unsigned long kInPlace = 21;

private:
    static const unsigned char kOnHeap = 0xFF;
    bool on_heap() const { return m_small == kOnHeap; }
    unsigned char* heap_bytes() const
    {
        unsigned char* p;
        std::memcpy(&p, m_raw, sizeof p);
        return p;
    }
    unsigned long heap_length() const
    {
        unsigned long n;
        std::memcpy(&n, m_raw + sizeof(unsigned char*), sizeof n);
        return n;
    }
    // Ordinary bytes held in place: nothing to free or wipe.
    bool plain_in_place() const { return m_small != kOnHeap && m_security != ASN_SENSITIVE; }
    void release()
    {
        if (plain_in_place()) {
            m_small = 0;
            m_raw[0] = 0;
        } else {
            release_held();
        }
    }
    void release_held();
    // Replaces the value by the n bytes head[0..h) then tail[0..n-h), zero
    // where a part is null.
    void replace(const unsigned char* head, unsigned long h, const unsigned char* tail,
                 unsigned long n);

    // In place: the value and its zero.  On the heap: the block's address
    // then the value's length.
    unsigned char m_raw[kInPlace + 1];
    unsigned char m_small;   // the length in place, or kOnHeap
    security_t m_security;
};

static_assert(sizeof(asn_small_bytes) == 24, "a pointer and two lengths");

#endif
