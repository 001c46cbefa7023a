/*
 * PKCS #1 RSAPublicKey: SEQUENCE { modulus INTEGER, publicExponent INTEGER }.
 * The DER is the contents of a SubjectPublicKeyInfo bit string.
 */
#ifndef RSAPUBLICKEY_H
#define RSAPUBLICKEY_H

#include "asn_integer.h"
#include "asn_record.h"
#include "asn_sequence.h"

class RSAPublicKey : public asn_sequence {
public:
    asn_integer modulus;
    asn_integer publicExponent;

    explicit RSAPublicKey(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("RSAPubKey");
        asn_register_members(*this, modulus, publicExponent);
    }
    ~RSAPublicKey() override {}
};

#endif
