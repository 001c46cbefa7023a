/*
 * A row of the CRL table:
 *   CRLRecord ::= SEQUENCE {
 *       recordID   INTEGER,
 *       crl        CertificateList,
 *       label      LabelString,
 *       userFields UserFields OPTIONAL }
 */
#ifndef TRVASNCRLRECORD_H
#define TRVASNCRLRECORD_H

#include "asn_integer.h"
#include "certificatelist.h"
#include "trvasnlabelstring.h"
#include "trvasnuserfields.h"

class TRV_EXPORT TRVASNCRLRecord : public asn_sequence {
public:
    asn_integer recordID;
    CertificateList crl;
    TRVASNLabelString label;
    TRVASNUserFields userFields;

    explicit TRVASNCRLRecord(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("CRLRecord");
        userFields.set_optional(1);
        asn_register_members(*this, recordID, crl, label, userFields);
    }
    ~TRVASNCRLRecord() override;
};

#endif
