// SSLMessageReader: a bounded cursor over a handshake message's body that
// reads its big-endian integers and length-prefixed vectors.  Every read
// checks what is left and fails without moving; a message is accepted only
// when its fields end exactly where its body does.
#ifndef SSLMESSAGEREADER_H
#define SSLMESSAGEREADER_H

#include "sslbytereader.h"

#include <cstdint>

class SSLMessageReader
{
public:
    SSLMessageReader(const unsigned char* body, uint32_t length) : m_bytes(body, length), m_left(length) {}

    // An unsigned integer of width bytes (1 to 3).
    bool number(int width, uint32_t& value)
    {
        const unsigned char* at = bytes(static_cast<uint32_t>(width));
        if (at == nullptr)
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
            value = value << 8 | at[i];
        return true;
    }

    // The next n bytes, or null when fewer are left.
    const unsigned char* bytes(uint32_t n)
    {
        const unsigned char* at = m_bytes.take(n);
        if (at != nullptr)
            m_left -= n;
        return at;
    }

    // A vector behind a length of width bytes; data may be null for an
    // empty one.
    bool vector(int width, const unsigned char*& data, uint32_t& length)
    {
        SSLMessageReader saved = *this;
        uint32_t n = 0;
        if (!number(width, n) || n > m_left) {
            *this = saved;
            return false;
        }
        data = bytes(n);
        length = n;
        return true;
    }

    bool atEnd() const { return m_left == 0; }

private:
    SSLByteReader m_bytes;
    uint32_t m_left;
};

#endif
