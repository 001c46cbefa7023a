// The far end of a record layer test, built outside the engine: records of
// a server written with libcrypto (3DES-EDE-CBC or no cipher, HMAC-SHA1 or
// the SSL 3.0 MAC written here from RFC 6101) under the keys the Python
// known answers give for a master secret, so a record the engine reads or
// writes is checked against an implementation it shares nothing with.
#ifndef TESTS_TRVSSL_RECORDPEER_H
#define TESTS_TRVSSL_RECORDPEER_H

#include "vectorfile.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ssltest {

// The key-block vector of a version ("0300", "0301") and suite ("0002",
// "000a").
inline Vector keyVector(const std::string& version, const std::string& suite)
{
    for (const Vector& v : readVectors("../trvssl/ssl_keys.vec"))
        if (toHex(v.bytes("version")) == version && toHex(v.bytes("suite")) == suite)
            return v;
    ADD_FAILURE() << "no key vector for " << version << " " << suite;
    return Vector("", 0);
}

// How a record is spoiled on its way out.
enum class Spoil { None, MacByte, PaddingByte, PaddingLength8, ZeroPadding, CutByte, PaddingOverBody };

class RecordPeer {
public:
    // The server's direction of the vector's keys; cbc: 3DES-EDE-CBC, else no
    // cipher (suite 02).  decrypt: the peer reads what a server wrote.
    RecordPeer(const Vector& keys, bool cbc, bool decrypt = false)
        : m_tls(keys.bytes("version")[1] == 1), m_cbc(cbc), m_mac(keys.bytes("server_mac"))
    {
        if (!cbc)
            return;
        m_cipher.reset(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        const Bytes key = keys.bytes("server_key"), iv = keys.bytes("server_iv");
        EVP_CipherInit_ex(m_cipher.get(), EVP_des_ede3_cbc(), nullptr, key.data(), iv.data(), decrypt ? 0 : 1);
        EVP_CIPHER_CTX_set_padding(m_cipher.get(), 0);
    }

    // A whole record of type with data, its MAC and (CBC) padding.
    Bytes record(int type, const Bytes& data, Spoil spoil = Spoil::None)
    {
        Bytes body = data;
        const Bytes mac = macOf(type, data);
        body.insert(body.end(), mac.begin(), mac.end());
        if (spoil == Spoil::MacByte)
            body[data.size()] ^= 0x01;
        if (m_cbc) {
            pad(body, spoil);
            body = crypt(body);
        }
        if (spoil == Spoil::CutByte)
            body.pop_back();
        Bytes out = {static_cast<unsigned char>(type), 3, static_cast<unsigned char>(m_tls ? 1 : 0),
                     static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

    // The plaintext body of one record another server wrote (header first).
    Bytes open(const Bytes& record)
    {
        const Bytes body(record.begin() + 5, record.end());
        return m_cbc ? crypt(body) : body;
    }

    // The MAC this side sends next, advancing its sequence number.
    Bytes macOf(int type, const Bytes& data)
    {
        Bytes in;
        for (int i = 0; i < 8; ++i)
            in.push_back(static_cast<unsigned char>(m_seq >> (56 - 8 * i)));
        ++m_seq;
        in.push_back(static_cast<unsigned char>(type));
        if (m_tls) {
            in.push_back(3);
            in.push_back(1);
        }
        in.push_back(static_cast<unsigned char>(data.size() >> 8));
        in.push_back(static_cast<unsigned char>(data.size()));
        in.insert(in.end(), data.begin(), data.end());
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (m_tls) {
            HMAC(EVP_sha1(), m_mac.data(), int(m_mac.size()), in.data(), in.size(), out, &n);
            return Bytes(out, out + n);
        }
        // SHA-1(secret, pad_2, SHA-1(secret, pad_1, sequence, type, length, data)), 40-byte pads.
        Bytes inner = m_mac;
        inner.insert(inner.end(), 40, 0x36);
        inner.insert(inner.end(), in.begin(), in.end());
        EVP_Digest(inner.data(), inner.size(), out, &n, EVP_sha1(), nullptr);
        Bytes outer = m_mac;
        outer.insert(outer.end(), 40, 0x5C);
        outer.insert(outer.end(), out, out + n);
        EVP_Digest(outer.data(), outer.size(), out, &n, EVP_sha1(), nullptr);
        return Bytes(out, out + n);
    }

    void sequence(uint64_t value) { m_seq = value; }

private:
    // p + 1 bytes of value p; spoiled as asked.
    static void pad(Bytes& body, Spoil spoil)
    {
        size_t padding = 8 - body.size() % 8;
        if (spoil == Spoil::PaddingLength8)
            padding += 8;
        for (size_t i = 0; i < padding; ++i)
            body.push_back(static_cast<unsigned char>(spoil == Spoil::ZeroPadding && i + 1 < padding ? 0 : padding - 1));
        if (spoil == Spoil::PaddingByte && padding > 1)
            body[body.size() - 2] ^= 0x01;
        if (spoil == Spoil::PaddingOverBody)
            body.back() = 0xFF;
    }

    Bytes crypt(const Bytes& in)
    {
        Bytes out(in.size() + 8);
        int n = 0;
        EVP_CipherUpdate(m_cipher.get(), out.data(), &n, in.data(), int(in.size()));
        out.resize(size_t(n));
        return out;
    }

    bool m_tls;
    bool m_cbc;
    Bytes m_mac;
    uint64_t m_seq = 0;
    std::shared_ptr<EVP_CIPHER_CTX> m_cipher;
};

}  // namespace ssltest

#endif
