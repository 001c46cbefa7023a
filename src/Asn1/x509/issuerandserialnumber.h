/*
 * PKCS #7 IssuerAndSerialNumber, also a key-database index key:
 *   SEQUENCE { issuer Name, serialNumber CertificateSerialNumber }
 */
#ifndef ISSUERANDSERIALNUMBER_H
#define ISSUERANDSERIALNUMBER_H

#include "asn_integer.h"
#include "asn_record.h"
#include "asn_x500name.h"

class IssuerAndSerialNumber : public asn_sequence {
public:
    asn_x500name issuer;
    asn_integer serialNumber;

    explicit IssuerAndSerialNumber(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("SEQUENCE");
        asn_register_members(*this, issuer, serialNumber);
    }
    ~IssuerAndSerialNumber() override {}
};

#endif
