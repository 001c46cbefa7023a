/*
 * PKCS #10 CertificationRequestInfo:
 *   SEQUENCE {
 *       version       INTEGER (0),
 *       subject       Name,
 *       subjectPKInfo SubjectPublicKeyInfo,
 *       attributes    [0] IMPLICIT Attributes }
 * The attributes are required: a request without any carries A0 00.
 */
#ifndef CERTIFICATIONREQUESTINFO_H
#define CERTIFICATIONREQUESTINFO_H

#include "asn_implicit.h"
#include "asn_integer.h"
#include "asn_x500name.h"
#include "attributes.h"
#include "subjectpublickeyinfo.h"

class CertificationRequestInfo : public asn_sequence {
public:
    asn_integer version;
    asn_x500name subject;
    SubjectPublicKeyInfo subjectPKInfo;
    asn_implicit<Attributes, 0> attributes;

    explicit CertificationRequestInfo(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("SEQUENCE");
        asn_register_members(*this, version, subject, subjectPKInfo, attributes);
    }
    ~CertificationRequestInfo() override {}
};

#endif
