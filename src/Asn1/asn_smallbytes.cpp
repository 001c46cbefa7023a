#include "asn_smallbytes.h"
#include "asn_read_budget.h"

#include <string.h>   // explicit_bzero

#include <cstdlib>
#include <cstring>

asn_small_bytes::asn_small_bytes(const asn_small_bytes&) : m_length(0), m_security(ASN_ORDINARY)
{
    throw "Copy not supported by asn_small_bytes objects";
}

asn_small_bytes& asn_small_bytes::operator=(const asn_small_bytes&)
{
    throw "Assignment not supported by asn_small_bytes objects";
}

void asn_small_bytes::release()
{
    if (in_place()) {
        if (m_security == ASN_SENSITIVE)
            explicit_bzero(m_inline, sizeof m_inline);
    } else {
        if (m_security == ASN_SENSITIVE)
            explicit_bzero(m_heap, m_length);
        asn_read_budget::credit(m_length);
        std::free(m_heap);
    }
    m_length = 0;
}

void asn_small_bytes::assign(const unsigned char* bytes, unsigned long n)
{
    if (n > kInPlace) {
        asn_read_budget::charge(n);
        auto* block = static_cast<unsigned char*>(std::malloc(n));
        if (!block)
            throw "Out of memory in asn_small_bytes::assign";
        std::memcpy(block, bytes, n);
        release();
        m_heap = block;
        m_length = n;
        return;
    }
    // The source may be this value itself: copy it out before releasing.
    unsigned char copy[kInPlace];
    if (n)
        std::memcpy(copy, bytes, n);
    release();
    if (n)
        std::memcpy(m_inline, copy, n);
    m_length = n;
    if (m_security == ASN_SENSITIVE)
        explicit_bzero(copy, sizeof copy);
}
