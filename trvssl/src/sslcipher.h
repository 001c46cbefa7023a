// SSLCipher: the suite lists of one connection, built from its cipher-spec
// strings and never changed after, and the choice of a suite against a
// peer's list, in which the local preference order always decides.
#ifndef SSLCIPHER_H
#define SSLCIPHER_H

#include <vector>

class SSLCipher
{
public:
    // v3Spec: two hex characters per SSL 3.0 / TLS 1.0 suite; v2Spec: one
    // digit per SSL 2.0 cipher kind; both in preference order, either may be
    // null.  The null suite "00" is accepted and left out: it is never
    // negotiated.  An entry not recognised throws the engine code
    // SSL_ERR_BAD_V2_CIPHER (for a V2 digit) or SSL_ERR_BAD_V3_CIPHER.
    SSLCipher(const char* v3Spec, const char* v2Spec);

    // Lists and their lengths in bytes: V3 suites as {0x00, code}, the same
    // suites as three-byte SSL 2.0 specs {0x00, 0x00, code}, SSL 2.0 kinds.
    const unsigned char* GetV3CipherSuites() const { return m_v3.data(); }
    unsigned int GetV3CipherSuitesLen() const { return static_cast<unsigned int>(m_v3.size()); }
    const unsigned char* GetV3CipherSuitesInV2Format() const { return m_v3InV2.data(); }
    unsigned int GetV3CipherSuitesInV2FormatLen() const { return static_cast<unsigned int>(m_v3InV2.size()); }
    const unsigned char* GetV2CipherSuites() const { return m_v2.data(); }
    unsigned int GetV2CipherSuitesLen() const { return static_cast<unsigned int>(m_v2.size()); }

    // The matching entry inside the peer's list, or null.  Unit 2 selects
    // the V3 list, 3 the V3 list in SSL 2.0 format; any other unit gives null.
    const unsigned char* SelectV3Cipher(const unsigned char* peer, unsigned int length, unsigned int unit) const;
    const unsigned char* SelectV2Cipher(const unsigned char* peer, unsigned int length, unsigned int unit) const;

    // The peer entry equal to the first own entry that the peer offers, both
    // lists read in whole units only; null when none matches.
    static const unsigned char* SelectCipher(const unsigned char* own, unsigned int ownLength,
                                             const unsigned char* peer, unsigned int peerLength, unsigned int unit);

private:
    bool addV3(char high, char low);
    bool addV2(char digit);

    std::vector<unsigned char> m_v3;
    std::vector<unsigned char> m_v3InV2;
    std::vector<unsigned char> m_v2;
};

#endif
