// The certificates a PKCS #7 signed-data message carries, ordered issuers
// first.  The ordering scan follows issuer names; names that form a cycle
// without a self-issued certificate would send it round for ever, so a
// scan takes its current candidate once it has moved as often as there
// are certificates left.
#include "trvkmvalidate.h"

#include "trvkmguard.h"
#include "trvkmrecords.h"

#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvasnsigneddata.h"
#include "trvasnutility.h"
#include "x509_certificate.h"

#include <memory>
#include <vector>

namespace {

typedef std::vector<std::unique_ptr<x509_certificate> > Certificates;

const unsigned kSignedDataArcs = 7;

bool isSelfIssued(const x509_certificate& certificate)
{
    return certificate.tbsCertificate.issuer == certificate.tbsCertificate.subject;
}

Certificates certificatesOf(const unsigned char* data, unsigned int length)
{
    TRVASNSignedDataContentInfo info;
    TRVASNUtility::setDEREncoding(r_buffer_t(data, length), info);
    if (!info.contentType.is_equal(TRVASNOID::VALUE_PKCS7SignedDataID, kSignedDataArcs))
        throw TRVASNException(TRVKM_CMS_SOURCE, __LINE__, 0, "");
    const TRVBuffer content = TRVASNUtility::getDEREncoding(info.content.value());
    TRVASNSignedData signedData;
    TRVASNUtility::setDEREncoding(r_buffer_t(content.getValue(), content.getLength()), signedData);
    Certificates result;
    if (!signedData.certificates.is_present())
        return result;
    const x509_certificates& carried = signedData.certificates.value();
    for (int i = 0; i < carried.get_child_count(); ++i) {
        const TRVBuffer der = TRVASNUtility::getDEREncoding(*carried[i]);
        std::unique_ptr<x509_certificate> copy(new x509_certificate);
        TRVASNUtility::setDEREncoding(r_buffer_t(der.getValue(), der.getLength()), *copy);
        result.push_back(std::move(copy));
    }
    return result;
}

// The index of the certificate to take next: a self-issued one met during
// the scan, else the topmost issuer reachable from the first certificate.
size_t nextIssuer(const Certificates& work)
{
    size_t candidate = 0;
    size_t moves = 0;
    for (size_t i = 1; i < work.size(); ++i) {
        if (isSelfIssued(*work[i]))
            return i;
        if (i != candidate && work[i]->tbsCertificate.subject == work[candidate]->tbsCertificate.issuer) {
            candidate = i;
            if (++moves >= work.size())
                return candidate;
            i = size_t(-1);  // the scan starts again at index 0
        }
    }
    return candidate;
}

Certificates issuersFirst(Certificates work)
{
    Certificates ordered;
    while (!work.empty()) {
        const size_t next = nextIssuer(work);
        ordered.push_back(std::move(work[next]));
        work.erase(work.begin() + long(next));
    }
    return ordered;
}

// Appends each certificate's item at the tail; the nodes built so far stay
// in the list when something fails.
void appendItems(const Certificates& certificates, TRVKM_CertItemList*& list)
{
    TRVKM_CertItemList** tail = &list;
    for (const std::unique_ptr<x509_certificate>& certificate : certificates) {
        auto* node = static_cast<TRVKM_CertItemList*>(TRVKM_Malloc(sizeof(TRVKM_CertItemList)));
        if (node == nullptr)
            throw int(TRVKM_ERR_MEMORY_ALLOCATE);
        node->certItem = nullptr;
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
        node->certItem = KMCMS_GetCertItemFromAsnCert(*certificate);
    }
}

}  // namespace

int KMCMS_ExtractCertListFromPKCS7Data(const unsigned char* pkcs7Data, unsigned int pkcs7DataLen,
                                       TRVKM_CertItemList** certList)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ExtractCertListFromPKCS7Data()");
    if (pkcs7Data == nullptr || certList == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *certList = nullptr;
    TRVKM_CertItemList* list = nullptr;
    const int rc = KMCMS_Guarded([&] {
        appendItems(issuersFirst(certificatesOf(pkcs7Data, pkcs7DataLen)), list);
        return 0;
    });
    if (rc != 0) {
        TRVKM_FreeCertItemList(list);
        return rc;
    }
    *certList = list;
    return 0;
}

int TRVKM_ExtractCertListFromPKCS7Data(const unsigned char* pkcs7Data, unsigned int pkcs7DataLen,
                                       TRVKM_CertItemList** certList)
{
    return KMCMS_ExtractCertListFromPKCS7Data(pkcs7Data, pkcs7DataLen, certList);
}
