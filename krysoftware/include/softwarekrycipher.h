// The init, update and final steps of a kit cipher in one direction, shared
// by the encryption and decryption objects.  RSA's update and final steps
// pass the kit a fresh random object, which PKCS #1 padding draws from; the
// symmetric ciphers never draw, so their steps pass none and spend nothing
// on one.
#ifndef KRYSOFTWARE_SOFTWAREKRYCIPHER_H
#define KRYSOFTWARE_SOFTWAREKRYCIPHER_H

#include "bsafeutility.h"
#include "trvbuffer.h"

class SoftwareKRYCipher {
public:
    enum Code : unsigned char { RSA_PKCS = 1, DES_CBC = 2, DES3_EDE_CBC = 3, RC2_CBC = 4, RC4 = 5 };

    SoftwareKRYCipher(Code code, const BSAFEUtility::Algorithm& algorithm, const BSAFEUtility::Key& key,
                      unsigned keySizeInBits, bool encrypt);

    void init();
    TRVBuffer update(const r_buffer_t& data);
    TRVBuffer final();
    // init, update and final into one result: one buffer for the whole
    // output rather than one a step and their join.
    TRVBuffer whole(const r_buffer_t& data);

private:
    // Room the kit may need for the output of a step over `length` bytes.
    unsigned maxOutput(unsigned length) const;
    bool drawsRandom() const { return m_code == RSA_PKCS; }

    unsigned char m_code;
    BSAFEUtility::Algorithm m_algorithm;
    BSAFEUtility::Key m_key;
    uint32_t m_keySizeInBits;
    bool m_encrypt;
};

#endif
