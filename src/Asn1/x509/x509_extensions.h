/*
 * Extensions ::= SEQUENCE OF Extension: the extensions of a certificate, a
 * CRL or a CRL entry.  The list owns its elements.
 */
#ifndef X509_EXTENSIONS_H
#define X509_EXTENSIONS_H

#include "asn_sequence_of.h"
#include "x509_extension.h"

class x509_Extensions : public asn_sequence_of<x509_Extension> {
public:
    explicit x509_Extensions(security_t sec = ASN_ORDINARY) : asn_sequence_of<x509_Extension>(sec)
    {
        set_type_name("X509Extensions");
    }
    ~x509_Extensions() override {}
};

#endif
