// Certificates issued with a key of the open database, acting as a small
// certification authority, for a PKCS #10 request's subject and key or
// for a subject and public key given apart (as from an SPKAC).  They are
// handed out and written to a file, not stored.
#include "trvkmcreate.h"

#include "trvkmarmour.h"
#include "trvkmdn.h"
#include "trvkmguard.h"
#include "trvkmmalloccopy.h"
#include "trvkmopendb.h"
#include "trvkmvalidate.h"

#include "algorithmidentifier.h"
#include "certificationrequest.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <memory>

namespace {

// The named key record, or the default one; null when it holds no private
// key.  A failing default-key lookup passes to the caller.
TRVASNKeyRecord* findIssuer(TRVDBManager& manager, const char* issuerKeyLabel)
{
    // A null label selects the default key record; an empty one is not null and is looked up as a
    // label. The record is owned here from the start, so one turned down below is freed.
    std::unique_ptr<TRVASNKeyRecord> issuer(issuerKeyLabel != nullptr ? KMCMS_GetKeyByLabel(manager, issuerKeyLabel)
                                                                       : KMCMS_KeyDbGetDefaultKeyRec(manager));
    // A record that holds only a certificate cannot sign. Dropping it makes it look like a label
    // that was not found, and issue() answers both with TRVKM_ERR_KEYREC_PRIVATE_KEY_NULL.
    if (issuer && !KMCMS_IsEncryptedPrivateKeyInfoPresent(*issuer))
        issuer.reset();
    // Ownership passes to the caller as a bare pointer; issue() puts it into a unique_ptr at once.
    return issuer.release();
}

// What an issued certificate is made of besides the issuer's key.
struct IssueRequest {
    // The encoded X.509 number, one less than the usual name: 0 is v1 and 2 is v3.
    // checkIssueArguments() lets nothing above 2 through.
    TRVKM_X509CERT_VERSION version;
    // This and the next two are references, not copies. They point at locals of the lambda that
    // calls issue(), so an IssueRequest must not be kept beyond that call.
    const asn_integer& serial;
    const asn_x500name& subject;
    const SubjectPublicKeyInfo& publicKey;
    unsigned int days;
};

// Where an issued certificate goes.
struct IssueOutputs {
    // Null when no file is wanted. A file and a copy in memory may both be asked for, but at least
    // one must be.
    const char* fileName;
    TRVKM_BOOL base64;
    // Null when no copy in memory is wanted; length may then be null too and is left alone.
    unsigned char** data;
    unsigned int* length;
};

// Needs outputs.data to be non-null; checkIssueArguments() has then made sure of outputs.length as
// well. The bytes are copied because der is a local of issue() and is gone when that returns.
int handOut(const TRVBuffer& der, const IssueOutputs& outputs)
{
    *outputs.data = KMCMS_MallocCopy(der.getValue(), der.getLength());
    *outputs.length = der.getLength();
    return 0;
}

// The common end of both issue operations. The database is read inside the transaction; building
// the certificate and writing it out come after the commit. Failures foreseen here are returned as
// codes, while exceptions pass to the handler around the caller's lambda.
int issue(const KMCMSDBEntryHold& hold, const char* issuerKeyLabel, const IssueRequest& request,
          const IssueOutputs& outputs)
{
    TRVDBManager& manager = *hold.manager();
    // The issuer's key and the password that unwraps it read in one
    // transaction: a password change does not come between.
    KMCMSTransaction transaction(manager);
    KMCMSPassword password;
    // A return or an exception between here and commit() destroys the transaction object
    // uncommitted.
    if (int rc = password.copyOf(hold.entry()))
        return rc;
    // Kept to the end of the function: issuerCertificate is taken from this record and is still
    // read after the commit.
    const std::unique_ptr<TRVASNKeyRecord> issuer(findIssuer(manager, issuerKeyLabel));
    if (!issuer)
        return TRVKM_ERR_KEYREC_PRIVATE_KEY_NULL;
    const x509_certificate& issuerCertificate = issuer->getCertificate();
    // No result is read, so an issuer certificate that is refused can stop the issue only by an
    // exception. The check stands before the private key is unwrapped.
    KMCMS_ValidateCert(&manager, issuerCertificate, nullptr);
    PrivateKeyInfo issuerKey(ASN_SENSITIVE);
    KMCMS_GetPrivateKeyInfo(*issuer->getEncryptedPrivateKeyInfo(), TRVKRYUtility::getPasswordAsBuffer(password.text()),
                            issuerKey);
    // Nothing below uses the manager, so the transaction does not stay open while the certificate
    // is made and the file is written.
    transaction.commit();
    AlgorithmIdentifier algorithm;
    KMCMS_MakeSignatureAlgorithm(algorithm);
    x509_certificate certificate;
    // Two names stand side by side: first the issuer certificate's subject, which becomes the
    // issuer name, then the subject of the new certificate. The keys differ in role as well:
    // issuerKey signs, request.publicKey is what gets certified.
    KMCMS_MakeCertificate(request.version, request.serial, issuerCertificate.tbsCertificate.subject, request.subject,
                          request.days, TRVASNUtility::getDEREncoding(issuerCertificate.tbsCertificate.validity),
                          TRVBuffer(), issuerKey, request.publicKey, algorithm, certificate);
    // Encoded once for both destinations, so a binary file and the copy in memory hold the same
    // bytes. The base64 writer takes the certificate object instead.
    const TRVBuffer der = TRVASNUtility::getDEREncoding(certificate);
    if (outputs.fileName != nullptr) {
        const int written = outputs.base64 != 0 ? KMCMS_WriteCertToBase64ArmorFile(outputs.fileName, certificate)
                                                : KMCMS_WriteBufferToFile(outputs.fileName, der);
        // Leaving before handOut() keeps *data null and *length 0, so after a failed write the
        // caller has nothing to free.
        if (written != 0)
            return written;
    }
    return outputs.data != nullptr ? handOut(der, outputs) : 0;
}

// The checks both issue operations share after their own; 0 when the
// arguments may go on.
int checkIssueArguments(const IssueOutputs& outputs, unsigned int days, TRVKM_X509CERT_VERSION version)
{
    if (outputs.fileName == nullptr && outputs.data == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    if (outputs.data != nullptr && outputs.length == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    // The limit itself is still accepted, and so is 0.
    if (days > KMCMS_MAX_VALID_DAYS)
        return TRVKM_ERR_EXPIRE_DAYS_TOO_LARGE;
    if (version > 2)
        return TRVKM_ERR_VALIDATION_KEY_WRONG_VERSION;
    // Cleared only once the arguments have passed: a refusal above leaves the caller's variables
    // untouched, while a failure between here and handOut() leaves them null and 0.
    if (outputs.data != nullptr) {
        *outputs.data = nullptr;
        *outputs.length = 0;
    }
    return 0;
}

// The shared checks, then the issue in the exception handler with the
// open database held.
template <class Issue>
int guardedIssue(TRVKM_DB_HANDLE keyDbHandle, const IssueOutputs& outputs, unsigned int days,
                 TRVKM_X509CERT_VERSION version, Issue issueWith)
{
    // Comes before the handle is looked up. With a handle that is no longer open and version 3,
    // the caller hears about the version, not the handle.
    if (int failure = checkIssueArguments(outputs, days, version))
        return failure;
    return KMCMS_OnHeldDb(keyDbHandle, issueWith);
}

}  // namespace

int KMCMS_IssueCert(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certReqData, unsigned int certReqDataLen,
                    const char* issuerKeyLabel, TRVKM_X509CERT_VERSION version, const unsigned char* serialNumber,
                    unsigned int numValidDays, const char* certFileName, TRVKM_BOOL saveAsBase64EncodedData,
                    unsigned char** certData, unsigned int* certDataLen)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_IssueCert()");
    const IssueOutputs outputs {certFileName, saveAsBase64EncodedData, certData, certDataLen};
    if (keyDbHandle == 0)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    if (certReqData == nullptr || certReqDataLen == 0)
        return TRVKM_ERR_NULL_PARAMETER;
    return guardedIssue(keyDbHandle, outputs, numValidDays, version, [&](const KMCMSDBEntryHold& hold) {
        // The request's signature and attributes are not looked at: the
        // caller decides whom to issue to.
        CertificationRequest request;
        TRVASNUtility::setDEREncoding(r_buffer_t(certReqData, certReqDataLen), request);
        asn_integer serial;
        // The serial is text ending in a zero byte, hence no length argument. "0x0A1B" gives the
        // two bytes 0A 1B; "12" has no 0x prefix and gives its characters, 31 32. Null or empty
        // text gives a random serial of 8 bytes, and more than 64 bytes are cut to the first 64.
        KMCMS_MakeSerialFromText(reinterpret_cast<const char*>(serialNumber), serial);
        // Refers to serial and to the decoded request, both locals of this lambda, which outlive
        // the call to issue() below.
        const IssueRequest made {version, serial, request.certificationRequestInfo.subject,
                                 request.certificationRequestInfo.subjectPKInfo, numValidDays};
        return issue(hold, issuerKeyLabel, made, outputs);
    });
}

int KMCMS_IssueCertWithSubjectInfo(TRVKM_DB_HANDLE keyDbHandle, const TRVKM_DNItem* subject,
                                   const unsigned char* subjectPublicKeyData, unsigned int subjectPublicKeyDataLen,
                                   const char* issuerKeyLabel, TRVKM_X509CERT_VERSION version,
                                   const unsigned char* serialNumber, unsigned int serialNumberLen,
                                   unsigned int numValidDays, const char* certFileName,
                                   TRVKM_BOOL saveAsBase64EncodedData, unsigned char** certData,
                                   unsigned int* certDataLen)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_IssueCertWithSubjectInfo()");
    const IssueOutputs outputs {certFileName, saveAsBase64EncodedData, certData, certDataLen};
    if (keyDbHandle == 0)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    if (subject == nullptr || subjectPublicKeyData == nullptr || subjectPublicKeyDataLen == 0)
        return TRVKM_ERR_NULL_PARAMETER;
    return guardedIssue(keyDbHandle, outputs, numValidDays, version, [&](const KMCMSDBEntryHold& hold) {
        asn_x500name name;
        // The name builder reports a bad subject by a code, which has to be passed on by hand.
        if (int failure = KMCMS_BuildName(*subject, name))
            return failure;
        SubjectPublicKeyInfo publicKey;
        // The input is a whole DER SubjectPublicKeyInfo, algorithm identifier included, not the
        // bare key bits.
        TRVASNUtility::setDEREncoding(r_buffer_t(subjectPublicKeyData, subjectPublicKeyDataLen), publicKey);
        asn_integer serial;
        // Unlike the text serial of KMCMS_IssueCert(), this one has a length and is taken as raw
        // bytes: zero bytes inside it are kept and "0x" has no special meaning. Null or length 0
        // gives a random serial.
        KMCMS_MakeSerialFromBytes(serialNumber, serialNumberLen, serial);
        const IssueRequest made {version, serial, name, publicKey, numValidDays};
        return issue(hold, issuerKeyLabel, made, outputs);
    });
}

int TRVKM_IssueCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certReqData,
                    const unsigned int certReqDataLen, const char* issuerKeyLabel,
                    const TRVKM_X509CERT_VERSION version, const unsigned char* serialNumber,
                    const unsigned int numValidDays, const char* certFileName,
                    const TRVKM_BOOL saveAsBase64EncodedData, unsigned char** certData, unsigned int* certDataLen)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_IssueCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certReqData, "
                        "const unsigned int certReqDataLen, const char* issuerKeyLabel, "
                        "const TRVKM_X509CERT_VERSION version, const unsigned char* serialNumber, "
                        "const unsigned int numValidDays, const char* certFileName, "
                        "const TRVKM_BOOL saveAsBase64EncodedData, unsigned char** certData, "
                        "unsigned int* certDataLen)");
    return KMCMS_IssueCert(keyDbHandle, certReqData, certReqDataLen, issuerKeyLabel, version, serialNumber,
                           numValidDays, certFileName, saveAsBase64EncodedData, certData, certDataLen);
}

// Adds only the API trace scope; the arguments are checked in KMCMS_IssueCertWithSubjectInfo().
int TRVKM_IssueCertWithSubjectInfo(TRVKM_DB_HANDLE keyDbHandle, const TRVKM_DNItem* subject,
                                   const unsigned char* subjectPublicKeyData, unsigned int subjectPublicKeyDataLen,
                                   const char* issuerKeyLabel, TRVKM_X509CERT_VERSION version,
                                   const unsigned char* serialNumber, unsigned int serialNumberLen,
                                   unsigned int numValidDays, const char* certFileName,
                                   TRVKM_BOOL saveAsBase64EncodedData, unsigned char** certData,
                                   unsigned int* certDataLen)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK, "TRVKM_IssueCertWithSubjectInfo()");
    return KMCMS_IssueCertWithSubjectInfo(keyDbHandle, subject, subjectPublicKeyData, subjectPublicKeyDataLen,
                                          issuerKeyLabel, version, serialNumber, serialNumberLen, numValidDays,
                                          certFileName, saveAsBase64EncodedData, certData, certDataLen);
}
