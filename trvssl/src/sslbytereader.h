// SSLByteReader: a bounded cursor over bytes from outside (an application's
// cache, the wire).  Every read checks what is left in one place and fails
// without moving.
#ifndef SSLBYTEREADER_H
#define SSLBYTEREADER_H

#include "asn_buffer.h"

#include <cstdint>
#include <cstring>

class SSLByteReader
{
public:
    SSLByteReader(const unsigned char* data, unsigned long length) : m_view(data, data != nullptr ? length : 0) {}

    // The next n bytes, or null when fewer are left.
    const unsigned char* take(unsigned long n)
    {
        if (n > m_view.length)
            return nullptr;
        const unsigned char* at = m_view.data;
        m_view.skip(n);
        return at;
    }

    // A 4-byte integer in the machine's byte order.
    bool native32(uint32_t& value)
    {
        const unsigned char* at = take(sizeof value);
        if (at != nullptr)
            std::memcpy(&value, at, sizeof value);
        return at != nullptr;
    }

    unsigned long consumed() const { return m_view.start_length - m_view.length; }

private:
    r_buffer_t m_view;
};

#endif
