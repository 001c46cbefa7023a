// What the receipt and renewal units share: the caller's certificate bytes
// decoded, and the stored key records of its public key and issuer.
#ifndef TRVKMRECEIVEDCERT_H
#define TRVKMRECEIVEDCERT_H

#include "trvkmguard.h"
#include "trvkmopendb.h"

#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "x509_certificate.h"

#include <memory>

// Decodes the bytes; a decoding failure raises the runtime's exception.
inline void KMCMS_DecodeReceivedCert(const unsigned char* data, unsigned int length, x509_certificate& certificate)
{
    TRVASNUtility::setDEREncoding(r_buffer_t(data, length), certificate);
}

// Calls visit, in the manager's order, for every key record of the
// certificate's public key whose certificate has the certificate's issuer;
// visit answers whether to go on.
template <class Visit>
void KMCMS_ForEachRecordOfKeyAndIssuer(TRVDBManager& manager, const x509_certificate& certificate, Visit visit)
{
    std::unique_ptr<TRVASNKeyRecordContainer> records(manager.getKeyByIndex(
        TRVDBManager::KEY_SUBJECT_PUBLIC_KEY_INFO, certificate.tbsCertificate.subjectPublicKeyInfo));
    if (!records)
        return;
    for (unsigned int i = 0; i < records->size(); ++i) {
        TRVASNKeyRecord* record = (*records)[i];
        if (record == nullptr || record->getCertificate().tbsCertificate.issuer != certificate.tbsCertificate.issuer)
            continue;
        if (!visit(*record))
            return;
    }
}

#endif
