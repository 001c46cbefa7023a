// Certificate chains handed in by applications: entries of a 3-byte
// big-endian length and that many bytes of one DER certificate, the
// certificate to validate first, the others chain candidates.  The framing
// is checked whole before any certificate is decoded, so a cut or overlong
// length is refused with 571002 (57) and nothing outside the input is read.
#include "trvkmvalidate.h"

#include "trvkmguard.h"
#include "trvkmopendb.h"

#include "issuerandserialnumber.h"
#include "trvasncertificatecontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trverrorcodes.h"
#include "trvvalexception.h"
#include "trvvalmanager.h"
#include "x509_certificate.h"

#include <memory>
#include <vector>

namespace {

const unsigned int kLengthField = 3;

[[noreturn]] void refuseFraming(int line)
{
    throw TRVVALException(TRVKM_CMS_SOURCE, line, TRV_ERR_INVALID_ARGUMENT, "Certificate chain lengths do not fit");
}

unsigned long lengthAt(const unsigned char* field)
{
    return (static_cast<unsigned long>(field[0]) << 16) | (static_cast<unsigned long>(field[1]) << 8) | field[2];
}

struct Entry {
    const unsigned char* bytes;
    unsigned long length;
};

// The further entries behind the first certificate, which starts at bytes
// and is firstLength long; available counts the bytes from bytes on.
std::vector<Entry> furtherEntries(const unsigned char* bytes, unsigned long available, unsigned long firstLength)
{
    if (firstLength > available)
        refuseFraming(__LINE__);
    std::vector<Entry> entries;
    unsigned long at = firstLength;
    while (at != available) {
        if (available - at < kLengthField)
            refuseFraming(__LINE__);
        const unsigned long length = lengthAt(bytes + at);
        at += kLengthField;
        if (length > available - at)
            refuseFraming(__LINE__);
        entries.push_back(Entry{bytes + at, length});
        at += length;
    }
    return entries;
}

std::unique_ptr<x509_certificate> decoded(const r_buffer_t& entry)
{
    std::unique_ptr<x509_certificate> result(new x509_certificate);
    TRVASNUtility::setDEREncoding(entry, *result);
    return result;
}

// Validates the first certificate with the further ones as candidates;
// raises TRVVALException with the validators' code.
void validateEntries(TRVDBManager* manager, const unsigned char* bytes, unsigned long available,
                     unsigned long firstLength)
{
    const std::vector<Entry> entries = furtherEntries(bytes, available, firstLength);
    std::unique_ptr<TRVVALManager> validators(KMCMS_MakeTRVVALManager(manager));
    TRVASNCertificateContainer further(OWNERSHIP_OWNED);
    for (const Entry& entry : entries)
        further.push_back(decoded(r_buffer_t(entry.bytes, entry.length)).release());
    const std::unique_ptr<x509_certificate> target = decoded(r_buffer_t(bytes, firstLength));
    const int result = validators->validateCertificate(*target, &further);
    if (result != 0)
        throw TRVVALException(TRVKM_CMS_SOURCE, __LINE__, result, "");
}

// Whether the database holds the certificate as a trusted record.
bool storedTrusted(TRVDBManager& manager, const r_buffer_t& der)
{
    const std::unique_ptr<x509_certificate> certificate = decoded(der);
    IssuerAndSerialNumber key;
    TRVASNUtility::getIssuerAndSerialNumber(certificate->tbsCertificate.issuer,
                                            certificate->tbsCertificate.serialNumber, key);
    const std::unique_ptr<TRVASNKeyRecord> record(
        manager.getKeyByIndex(TRVDBManager::KEY_ISSUER_AND_SERIAL_NUMBER, key));
    return record != nullptr && KMCMS_GetIsTrusted(*record) == 1;
}

}  // namespace

int KMCMS_ValidateCertChain(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* DERCertificateChain,
                            unsigned int DERCertificateChainLength, TRVKM_BOOL* validCertificateChain)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_ValidateCertChain(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* DERCertificateChain, "
                        "unsigned int DERCertificateChainLength, TRVKM_BOOL* validCertificateChain)");
    if (validCertificateChain == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *validCertificateChain = 0;
    if (keyDbHandle == 0)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    if (DERCertificateChainLength == 0 || DERCertificateChain == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    const int rc = KMCMS_OnHeldDb(keyDbHandle, [&](const KMCMSDBEntryHold& hold) {
        TRVDBManager* manager = hold.manager();
        if (DERCertificateChainLength < kLengthField)
            refuseFraming(__LINE__);
        const unsigned long firstLength = lengthAt(DERCertificateChain);
        const unsigned char* first = DERCertificateChain + kLengthField;
        validateEntries(manager, first, DERCertificateChainLength - kLengthField, firstLength);
        TRVKM_BOOL selfSigned = 0;
        const int code = KMCMS_IsSelfSignedCert(first, static_cast<unsigned int>(firstLength), &selfSigned);
        if (code != 0)
            return code;
        if (selfSigned && !storedTrusted(*manager, r_buffer_t(first, firstLength)))
            return int(TRVKM_ERR_VALIDATION_KEY_ROOT_KEY_NOT_TRUSTED);
        return 0;
    });
    if (rc == 0)
        *validCertificateChain = 1;
    return rc;
}

int TRVKM_ValidateCertChain(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* DERCertificateChain,
                            unsigned int DERCertificateChainLength, TRVKM_BOOL* validCertificateChain)
{
    return KMCMS_ValidateCertChain(keyDbHandle, DERCertificateChain, DERCertificateChainLength,
                                   validCertificateChain);
}

void KMCMS_ValidateCertChain(TRVDBManager* manager, const r_buffer_t& list, unsigned int firstLength)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ValidateCertChain()");
    // The view starts behind the first length field but counts it.
    if (list.data == nullptr || list.length < kLengthField)
        refuseFraming(__LINE__);
    validateEntries(manager, list.data, list.length - kLengthField, firstLength);
}
