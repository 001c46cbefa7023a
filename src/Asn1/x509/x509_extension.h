/*
 * One certificate, CRL or CRL-entry extension (RFC 5280):
 *   Extension ::= SEQUENCE {
 *       extnID    OBJECT IDENTIFIER,
 *       critical  BOOLEAN DEFAULT FALSE,
 *       extnValue OCTET STRING }     -- the DER of the extension's value
 * The value stays opaque here; its users decode the extensions they check.
 */
#ifndef X509_EXTENSION_H
#define X509_EXTENSION_H

#include "asn_boolean.h"
#include "asn_octetstring.h"
#include "asn_oid.h"
#include "asn_record.h"
#include "asn_sequence.h"

class x509_Extension : public asn_sequence {
public:
    asn_oid extnID;
    asn_boolean critical;
    asn_octetstring extnValue;

    explicit x509_Extension(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("X509Extension");
        critical.set_default_value(0);
        asn_register_members(*this, extnID, critical, extnValue);
    }
    ~x509_Extension() override {}
};

#endif
