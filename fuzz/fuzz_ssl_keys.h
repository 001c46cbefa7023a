// The fixed keys of the SSL 2.0 record target and of the program that makes
// its seeds: RC4 with a 16-byte key, DES with an 8-byte key and IV.
#ifndef FUZZ_SSL_KEYS_H
#define FUZZ_SSL_KEYS_H

#include "ssldes.h"
#include "vectorfile.h"

#include <vector>

struct FuzzKeys {
    const char* name;
    int bulkCipher;
    Bytes key;
    Bytes iv;
};

inline const std::vector<FuzzKeys>& fuzzKeys()
{
    static const std::vector<FuzzKeys> keys = {
        {"rc4", SSL_BULK_RC4, Bytes(16, 0x4B), Bytes()},
        {"des", SSL_BULK_DES_CBC, Bytes{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1}, Bytes(8, 0x1F)},
    };
    return keys;
}

#endif
