/*
 * asn_small_bytes: the value bytes of a primitive.  Values of up to 24
 * bytes (every 32-bit integer, the serial numbers RFC 5280 allows) are kept
 * in the object itself; longer ones in one C library block of their exact
 * size.  Sensitive bytes are wiped before they are dropped and a block that
 * held them is never grown in place.
 */
#ifndef ASN_SMALLBYTES_H
#define ASN_SMALLBYTES_H

#include "asn_memory.h"

class asn_small_bytes {
public:
    explicit asn_small_bytes(security_t sec) : m_length(0), m_security(sec) {}
    // Values move by encoding, like the objects holding them: both throw.
    asn_small_bytes(const asn_small_bytes&);
    asn_small_bytes& operator=(const asn_small_bytes&);
    ~asn_small_bytes() { release(); }

    // The bytes may lie in this holder's own value.
    void assign(const unsigned char* bytes, unsigned long n);
    const unsigned char* data() const { return in_place() ? m_inline : m_heap; }
    unsigned long length() const { return m_length; }
    void set_security(security_t sec) { m_security = sec; }

private:
    static const unsigned long kInPlace = 24;
    bool in_place() const { return m_length <= kInPlace; }
    void release();

    union {
        unsigned char m_inline[kInPlace];
        unsigned char* m_heap;
    };
    unsigned long m_length;
    security_t m_security;
};

#endif
