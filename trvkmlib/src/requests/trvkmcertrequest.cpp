// Certificate requests: a new RSA key pair with its PKCS #10 request,
// kept as a pending request and handed out as an armoured file and as DER,
// and requests made again for a label already in the database.
//
// A request file is written to a temporary file first and renamed over
// the target only once the pending request is stored, so a request that
// cannot be written stores nothing, a request that cannot be stored leaves
// no file, and the old file stays as it was in both cases.
#include "trvkmguard.h"
#include "trvkmopendb.h"
#include "trvkmrequest.h"

#include "trvkmarmour.h"
#include "trvkmmalloccopy.h"
#include "trvkmcreate.h"
#include "trvkmdn.h"
#include "trvkmoutputfile.h"

#include "certificationrequest.h"
#include "privatekeyinfo.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvdbexception.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <memory>

namespace {

// The caller's copy of the DER, from TRVKM_Malloc; kept here until it is
// handed out.
class OutputBlock {
public:
    OutputBlock() = default;
    ~OutputBlock() { TRVKM_Free(m_bytes); }
    OutputBlock(const OutputBlock&) = delete;
    OutputBlock& operator=(const OutputBlock&) = delete;

    void fill(const TRVBuffer& der)
    {
        m_bytes = KMCMS_MallocCopy(der.getValue(), der.getLength());
        m_length = der.getLength();
    }
    void handOut(unsigned char** data, unsigned int* length)
    {
        *data = m_bytes;
        *length = m_length;
        m_bytes = nullptr;
    }

private:
    unsigned char* m_bytes = nullptr;
    unsigned int m_length = 0;
};

// The armoured request written to a temporary file beside the target,
// which replaces the target on commit.
class RequestFile {
public:
    int prepare(const char* fileName, const TRVBuffer& der)
    {
        return KMCMS_StageArmouredFile(m_output, fileName, der.getValue(), der.getLength(),
                                       TRVKM_BASE64_NEW_CERTIFICATE_REQUEST);
    }
    int commit() { return m_output.commit(); }

private:
    KMOutputFile m_output;
};

// Step 1 of both operations: 92, 58 or 0; the outputs cleared.
int checkArguments(TRVKM_DB_HANDLE handle, const char* label, const char* fileName, unsigned char** data,
                   unsigned int* length)
{
    if (handle == 0)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    if (label == nullptr || (fileName == nullptr && data == nullptr) || (data != nullptr && length == nullptr))
        return TRVKM_ERR_NULL_PARAMETER;
    if (data != nullptr) {
        *data = nullptr;
        *length = 0;
    }
    return 0;
}

int createRequest(const DBList_Entry* entry, TRVDBManager& manager, const char* label, unsigned int keySize,
                  const TRVKM_DNItem& subject, const char* fileName, unsigned char** data, unsigned int* length)
{
    if (KMCMS_IsKeyLabelUsed(entry, label))
        throw TRVDBException(TRVKM_CMS_SOURCE, __LINE__, TRVDB_ERR_DUP_UNIQUE_KEY_LABEL, "");
    SubjectPublicKeyInfo publicKey;
    PrivateKeyInfo privateKey(ASN_SENSITIVE);
    KMCMS_MakeRSAKeyPair(keySize, publicKey, privateKey);
    asn_x500name name;
    if (int rc = KMCMS_BuildName(subject, name))
        return rc;
    CertificationRequest request;
    KMCMS_SignCertificationRequest(name, publicKey, privateKey, request);
    const TRVBuffer der = TRVASNUtility::getDEREncoding(request);

    RequestFile file;
    if (fileName != nullptr)
        if (int rc = file.prepare(fileName, der))
            return rc;
    OutputBlock block;
    if (data != nullptr)
        block.fill(der);
    manager.enableKeyPair();
    // The key wrapped under the password as it is when the record is
    // stored: no password change comes between the copy and the insert.
    KMCMSTransaction transaction(manager);
    KMCMSPassword password;
    if (int rc = password.copyOf(entry))
        return rc;
    EncryptedPrivateKeyInfo wrapped;
    KMCMS_GetEncryptedPrivateKeyInfo(privateKey, TRVKRYUtility::getPasswordAsBuffer(password.text()), wrapped);
    TRVASNKeyPairRecord record;
    TRVASNLabelString key;
    KMCMS_ConvertToTRVASNLabelString(label, key);
    KMCMS_BuildKeyPairRecord(request, wrapped, key, record);
    manager.insertKeyPair(record);
    if (fileName != nullptr) {
        if (int rc = file.commit()) {
            // Stored a moment ago under a label that was free: ours to take back.
            manager.deleteKeyPairByIndex(TRVDBManager::KEY_PAIR_LABEL, key);
            transaction.commit();
            return rc;
        }
    }
    transaction.commit();
    if (data != nullptr)
        block.handOut(data, length);
    return 0;
}

int recreateRequest(const DBList_Entry* entry, TRVDBManager& manager, const char* label, const char* fileName,
                    unsigned char** data, unsigned int* length)
{
    // The password and the record it unwraps read in one transaction.
    KMCMSTransaction transaction(manager);
    KMCMSPassword password;
    if (int rc = password.copyOf(entry))
        return rc;
    const std::unique_ptr<TRVASNKeyRecord> key(KMCMS_GetKeyByLabel(manager, label));
    std::unique_ptr<TRVASNKeyPairRecord> pair;
    // A database without request table has no pending requests.
    if (!key && manager.isKeyPairEnabled())
        pair.reset(KMCMS_GetKeyPairByLabel(manager, label));
    // Nothing to make a request of: no file, no data.
    if (!key && !pair)
        return TRVKM_ERR_KEY_GET_BY_LABEL;
    TRVBuffer der;
    const int rc = key ? KMCMS_ReCreateCertReqFromKeyRecord(*key, password.text(), der)
                       : KMCMS_ReCreateCertReqFromKeyPairRecord(*pair, password.text(), der);
    if (rc != 0)
        return rc;
    OutputBlock block;
    if (data != nullptr)
        block.fill(der);
    if (fileName != nullptr) {
        RequestFile file;
        if (int failure = file.prepare(fileName, der))
            return failure;
        if (int failure = file.commit())
            return failure;
    }
    if (data != nullptr)
        block.handOut(data, length);
    return 0;
}

}  // namespace

unsigned char KMCMS_IsKeyLabelUsed(const DBList_Entry* entry, const char* label)
{
    TRVDBManager* manager = DBList_getDBManager(entry);
    if (manager == nullptr || label == nullptr)
        return 0;
    TRVASNLabelString key;
    KMCMS_ConvertToTRVASNLabelString(label, key);
    if (manager->getKeyCountByIndex(TRVDBManager::KEY_LABEL, key) != 0)
        return 1;
    return DBList_getReqPresent(entry) && manager->getKeyPairCountByIndex(TRVDBManager::KEY_PAIR_LABEL, key) != 0;
}

void KMCMS_BuildCertificationRequestInfo(const asn_x500name& subject, const SubjectPublicKeyInfo& publicKey,
                                         const TRVBuffer& attributes, CertificationRequestInfo& info)
{
    KMCMS_CheckASN(info.version.set_value(0L), __LINE__);
    KMCMS_CopyObject(subject, info.subject);
    KMCMS_CopyObject(publicKey, info.subjectPKInfo);
    // The set is required: none is the empty [0], A0 00.
    static const unsigned char noAttributes[] = {0xA0, 0x00};
    TRVASNUtility::setDEREncoding(attributes.getLength() > 0 ? r_buffer_t(attributes.get())
                                                             : r_buffer_t(noAttributes, sizeof noAttributes),
                                  info.attributes);
}

void KMCMS_BuildCertificationRequest(const CertificationRequestInfo& info, const AlgorithmIdentifier& algorithm,
                                     const asn_bitstring& signature, CertificationRequest& request)
{
    KMCMS_CopyObject(info, request.certificationRequestInfo);
    KMCMS_CopyObject(algorithm, request.signatureAlgorithm);
    KMCMS_CopyObject(signature, request.signature);
}

void KMCMS_SignCertificationRequest(const asn_x500name& subject, const SubjectPublicKeyInfo& publicKey,
                                    const PrivateKeyInfo& privateKey, CertificationRequest& request)
{
    CertificationRequestInfo info;
    KMCMS_BuildCertificationRequestInfo(subject, publicKey, TRVBuffer(), info);
    AlgorithmIdentifier algorithm;
    KMCMS_MakeSignatureAlgorithm(algorithm);
    asn_bitstring signature;
    KMCMS_SignData(privateKey, TRVASNUtility::getDEREncoding(info), algorithm, signature);
    KMCMS_BuildCertificationRequest(info, algorithm, signature, request);
}

int KMCMS_ReCreateCertReqFromKeyRecord(const TRVASNKeyRecord& record, const char* password, TRVBuffer& der)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ReCreateCertReqFromKeyRecord()");
    const EncryptedPrivateKeyInfo* wrapped = record.getEncryptedPrivateKeyInfo();
    if (wrapped == nullptr)
        return TRVKM_ERR_KEYDB_PRIVATE_KEY_NULL;
    const TBSCertificate& certificate = record.getCertificate().tbsCertificate;
    PrivateKeyInfo privateKey(ASN_SENSITIVE);
    KMCMS_GetPrivateKeyInfo(*wrapped, TRVKRYUtility::getPasswordAsBuffer(password), privateKey);
    CertificationRequest request;
    KMCMS_SignCertificationRequest(certificate.subject, certificate.subjectPublicKeyInfo, privateKey, request);
    der = TRVASNUtility::getDEREncoding(request);
    return 0;
}

int KMCMS_ReCreateCertReqFromKeyPairRecord(const TRVASNKeyPairRecord& record, const char*, TRVBuffer& der)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ReCreateCertReqFromKeyPairRecord()");
    der = TRVASNUtility::getDEREncoding(record.getKeyPair().certificationRequest);
    return 0;
}

int KMCMS_CreateNewCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const unsigned int keySize,
                           const TRVKM_DNItem* subject, const char* certReqFileName, unsigned char** certReqData,
                           unsigned int* certReqDataLen)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_CreateNewCertReq()");
    if (keyDbHandle == 0)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    if (keySize == 0 || subject == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    if (int rc = checkArguments(keyDbHandle, keyLabel, certReqFileName, certReqData, certReqDataLen))
        return rc;
    return KMCMS_OnHeldDb(keyDbHandle, [&](const KMCMSDBEntryHold& hold) {
        return createRequest(hold.entry(), *hold.manager(), keyLabel, keySize, *subject, certReqFileName,
                             certReqData, certReqDataLen);
    });
}

int KMCMS_ReCreateCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const char* certReqFileName,
                          unsigned char** certReqData, unsigned int* certReqDataLen)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ReCreateCertReq()");
    if (int rc = checkArguments(keyDbHandle, keyLabel, certReqFileName, certReqData, certReqDataLen))
        return rc;
    return KMCMS_OnHeldDb(keyDbHandle, [&](const KMCMSDBEntryHold& hold) {
        return recreateRequest(hold.entry(), *hold.manager(), keyLabel, certReqFileName, certReqData,
                               certReqDataLen);
    });
}
