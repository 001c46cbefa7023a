/*
 * The parameters of the PKCS #5 and PKCS #12 password-based encryption
 * algorithms: SEQUENCE { salt OCTET STRING, iterationCount INTEGER }.
 */
#ifndef PBEPARAMETER_H
#define PBEPARAMETER_H

#include "asn_integer.h"
#include "asn_octetstring.h"
#include "asn_record.h"
#include "asn_sequence.h"

class PBEParameter : public asn_sequence {
public:
    asn_octetstring salt;
    asn_integer iterationCount;

    explicit PBEParameter(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("SEQUENCE");
        asn_register_members(*this, salt, iterationCount);
    }
    ~PBEParameter() override {}
};

#endif
