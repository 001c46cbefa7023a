// Network byte order.  Stores go byte by byte, so the destination needs no
// alignment.
#include "trvbyteorder.h"

#include <cstring>

uint16_t trv_hton(uint16_t value)
{
    // The result is filled through its memory, so it is network order on any host: 0x1234 is
    // stored as 12 34, which a little-endian host reads back as 0x3412.
    uint16_t result;
    trv_hton(&result, value);
    return result;
}

uint32_t trv_hton(uint32_t value)
{
    uint32_t result;
    trv_hton(&result, value);
    return result;
}

void* trv_hton(void* destination, uint16_t value)
{
    if (destination == nullptr)
        return nullptr;
    auto* bytes = static_cast<unsigned char*>(destination);
    bytes[0] = static_cast<unsigned char>(value >> 8);
    bytes[1] = static_cast<unsigned char>(value);
    return destination;
}

void* trv_hton(void* destination, uint32_t value)
{
    if (destination == nullptr)
        return nullptr;
    auto* bytes = static_cast<unsigned char*>(destination);
    // The highest byte goes first: 0x01020304 is stored as 01 02 03 04.
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
    return destination;
}

void* trv_htoncpy(void* destination, const void* source, unsigned int count)
{
    if (destination == nullptr || source == nullptr)
        return nullptr;
    // The bytes keep their order, whatever the host. memmove allows source and destination to
    // overlap, which memcpy would not.
    memmove(destination, source, count);
    return destination;
}

void* trv_ntohcpy(void* destination, const void* source, unsigned int count)
{
    // Same copy, so a null pointer gives null here too.
    return trv_htoncpy(destination, source, count);
}
