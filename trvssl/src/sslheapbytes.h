// SSLHeapBytes: bytes in a trv_malloc block with their length, owned and
// freed with the holder.
#ifndef SSLHEAPBYTES_H
#define SSLHEAPBYTES_H

#include <cstdint>

class SSLHeapBytes
{
public:
    SSLHeapBytes() = default;
    ~SSLHeapBytes() { reset(); }
    SSLHeapBytes(const SSLHeapBytes&) = delete;
    SSLHeapBytes& operator=(const SSLHeapBytes&) = delete;

    // A copy of length bytes (none for 0); throws std::bad_alloc.
    void copy(const unsigned char* bytes, uint32_t length);
    // Takes over a trv_malloc block.
    void take(unsigned char* bytes, uint32_t length);
    void reset();
    void swap(SSLHeapBytes& other);

    const unsigned char* data() const { return m_length != 0 ? m_data : nullptr; }
    uint32_t length() const { return m_length; }

private:
    unsigned char* m_data = nullptr;
    uint32_t m_length = 0;
};

#endif
