/*
 * A row of the key table: a certificate (entry alternative 1) or a
 * certificate with its encrypted private key (alternative 2).
 */
#ifndef TRVASNKEYRECORD_H
#define TRVASNKEYRECORD_H

#include "trvasnentryrecord.h"

class TRV_EXPORT TRVASNKeyRecord : public TRVASNEntryRecord {
public:
    explicit TRVASNKeyRecord(security_t sec = ASN_ORDINARY) : TRVASNEntryRecord(sec, "KeyRecord") {}
    ~TRVASNKeyRecord() override;

    // The certificate of either alternative; TRVASNException ASN_WRONG_TYPE
    // when the entry holds a key pair or nothing.
    const x509_certificate& getCertificate() const;
    x509_certificate& getCertificate();
    // The private key of alternative 2, null for alternative 1 (no key);
    // otherwise TRVASNException ASN_WRONG_TYPE.
    const EncryptedPrivateKeyInfo* getEncryptedPrivateKeyInfo() const;
    EncryptedPrivateKeyInfo* getEncryptedPrivateKeyInfo();
};

#endif
