/* CertificateRevocationLists ::= SET OF CertificateList (PKCS #7). */
#ifndef CERTIFICATEREVOCATIONLISTS_H
#define CERTIFICATEREVOCATIONLISTS_H

#include "asn_sequence_of.h"
#include "certificatelist.h"

/* A set whose elements are whole CertificateList records. The constructor passes sec to the base
   set, but CertificateList itself ignores its security argument and stays ASN_ORDINARY. */
class CertificateRevocationLists : public asn_set_of<CertificateList> {
public:
    explicit CertificateRevocationLists(security_t sec = ASN_ORDINARY)
        : asn_set_of<CertificateList>(sec)
    {
        set_type_name("SETOF");
    }
    ~CertificateRevocationLists() override {}
};

#endif
