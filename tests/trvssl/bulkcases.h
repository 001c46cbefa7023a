// The bulk ciphers with their openssl enc names, key and IV lengths.
#ifndef TESTS_TRVSSL_BULKCASES_H
#define TESTS_TRVSSL_BULKCASES_H

#include "commandrunner.h"
#include "ssldes.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <cstddef>

struct BulkCase {
    int bulkCipher;
    const char* opensslCipher;
    size_t keyLength;
    size_t ivLength;
};

const BulkCase kBulkCases[] = {
    {SSL_BULK_DES_CBC, "des-cbc", 8, 8},
    {SSL_BULK_RC2_CBC, "rc2-cbc", 16, 8},
    {SSL_BULK_DES3_CBC, "des-ede3-cbc", 24, 8},
    {SSL_BULK_RC4, "rc4", 16, 0},
};

// Bytes that differ with the seed.
inline Bytes pattern(size_t n, unsigned char seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed * 7 + i * 13);
    return b;
}

// openssl enc without padding (no IV for a stream cipher).
inline Bytes opensslEncrypt(const std::string& cipher, const Bytes& key, const Bytes& iv, const Bytes& data)
{
    std::vector<std::string> args = {"enc", "-" + cipher, "-nopad", "-K", toHex(key)};
    if (!iv.empty())
        args.insert(args.end(), {"-iv", toHex(iv)});
    const CommandResult r = runCommand(openssl(args), data);
    EXPECT_EQ(r.status, 0) << cipher;
    return r.out;
}

#endif
