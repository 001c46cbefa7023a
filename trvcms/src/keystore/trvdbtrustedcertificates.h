// The certificate query the two key-database data sources share: copies of
// the trusted certificates of the database whose subject is the name, kept
// when accept says so.  The copies go through DER, so the result shares
// nothing with the records; the records are deleted before it returns.
#ifndef TRVDBTRUSTEDCERTIFICATES_H
#define TRVDBTRUSTEDCERTIFICATES_H

#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvautoptr.h"
#include "trvdbmanager.h"

template <class Accept>
TRVASNCertificateContainer* trvTrustedCertificates(TRVDBManager& manager, const asn_x500name& subject,
                                                   const char* source, Accept accept)
{
    TRVAutoPtr<TRVASNCertificateContainer> result(new TRVASNCertificateContainer(OWNERSHIP_OWNED));
    if (!manager.isKeyEnabled())
        return result.release();
    TRVAutoPtr<TRVASNKeyRecordContainer> records(manager.getKeyByIndex(TRVDBManager::KEY_SUBJECT_NAME, subject));
    for (unsigned int i = 0; records.get() != nullptr && i < records->size(); ++i) {
        const TRVASNKeyRecord& record = *(*records)[i];
        long flags = 0;
        if (int rc = record.flags.get_value(flags))
            throw TRVASNException(source, __LINE__, rc, "");
        if ((flags & TRVASNKeyRecordFlags::TRUSTED) == 0 || !accept(record.getCertificate()))
            continue;
        TRVAutoPtr<x509_certificate> copy(new x509_certificate);
        TRVASNUtility::copyASNObject(*copy, record.getCertificate());
        if (result->push_back(copy.get()))
            copy.release();
    }
    return result.release();
}

#endif
