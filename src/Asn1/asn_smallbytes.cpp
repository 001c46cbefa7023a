#include "asn_smallbytes.h"
#include "asn_read_budget.h"

#include <string.h>   // explicit_bzero

#include <cstdint>
#include <cstdlib>

asn_small_bytes::asn_small_bytes(const asn_small_bytes&) : m_small(0), m_security(ASN_ORDINARY)
{
    throw "Copy not supported by asn_small_bytes objects";
}

asn_small_bytes& asn_small_bytes::operator=(const asn_small_bytes&)
{
    throw "Assignment not supported by asn_small_bytes objects";
}

void asn_small_bytes::release_held()
{
    if (on_heap()) {
        unsigned char* block = heap_bytes();
        const unsigned long n = heap_length();
        if (m_security == ASN_SENSITIVE)
            explicit_bzero(block, n + 1);
        asn_read_budget::credit(n + 1);
        std::free(block);
    } else if (m_security == ASN_SENSITIVE) {
        explicit_bzero(m_raw, sizeof m_raw);
    }
    m_small = 0;
    m_raw[0] = 0;
}

namespace {

// h bytes of head (zeros when null), then n - h bytes of tail (zeros when
// null), then the zero that ends every value.
void fill(unsigned char* to, const unsigned char* head, unsigned long h, const unsigned char* tail,
          unsigned long n)
{
    if (head)
        std::memcpy(to, head, h);
    else
        std::memset(to, 0, h);
    if (tail)
        std::memcpy(to + h, tail, n - h);
    else
        std::memset(to + h, 0, n - h);
    to[n] = 0;
}

}  // namespace

void asn_small_bytes::replace(const unsigned char* head, unsigned long h, const unsigned char* tail,
                              unsigned long n)
{
    // The parts may lie in the value being replaced: they are copied out
    // before it is released.
    if (n > kInPlace) {
        if (n >= static_cast<unsigned long>(PTRDIFF_MAX))
            throw "Out of memory in asn_small_bytes::assign";
        asn_read_budget::charge(n + 1);
        auto* block = static_cast<unsigned char*>(std::malloc(n + 1));
        if (!block)
            throw "Out of memory in asn_small_bytes::assign";
        fill(block, head, h, tail, n);
        release();
        std::memcpy(m_raw, &block, sizeof block);
        std::memcpy(m_raw + sizeof block, &n, sizeof n);
        m_small = kOnHeap;
        return;
    }
    unsigned char copy[kInPlace + 1];
    fill(copy, head, h, tail, n);
    release();
    std::memcpy(m_raw, copy, n + 1);
    m_small = static_cast<unsigned char>(n);
    if (m_security == ASN_SENSITIVE)
        explicit_bzero(copy, sizeof copy);
}

void asn_small_bytes::append(const unsigned char* bytes, unsigned long n)
{
    const unsigned long had = length();
    if (n > static_cast<unsigned long>(PTRDIFF_MAX) - had)
        throw "Out of memory in asn_small_bytes::append";
    if (n != 0)
        replace(data(), had, bytes, had + n);
}

void asn_small_bytes::resize(unsigned long n)
{
    const unsigned long had = length();
    if (n != had)
        replace(data(), n < had ? n : had, nullptr, n);
}
