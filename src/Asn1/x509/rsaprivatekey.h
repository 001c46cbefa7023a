/*
 * PKCS #1 RSAPrivateKey (two primes):
 *   SEQUENCE { version, modulus, publicExponent, privateExponent, prime1,
 *              prime2, exponent1, exponent2, coefficient }   -- all INTEGER
 * Built with ASN_SENSITIVE, every number lives in storage that is zeroed
 * before it is released.
 */
#ifndef RSAPRIVATEKEY_H
#define RSAPRIVATEKEY_H

#include "asn_integer.h"
#include "asn_record.h"
#include "asn_sequence.h"

class RSAPrivateKey : public asn_sequence {
public:
    asn_integer version;
    asn_integer modulus;
    asn_integer publicExponent;
    asn_integer privateExponent;
    asn_integer prime1;
    asn_integer prime2;
    asn_integer exponent1;
    asn_integer exponent2;
    asn_integer coefficient;

    explicit RSAPrivateKey(security_t sec = ASN_ORDINARY)
        : asn_sequence(sec), version(sec), modulus(sec), publicExponent(sec),
          privateExponent(sec), prime1(sec), prime2(sec), exponent1(sec), exponent2(sec),
          coefficient(sec)
    {
        set_type_name("RSAPrivKey");
        asn_register_members(*this, version, modulus, publicExponent, privateExponent, prime1,
                             prime2, exponent1, exponent2, coefficient);
    }
    ~RSAPrivateKey() override {}
};

#endif
