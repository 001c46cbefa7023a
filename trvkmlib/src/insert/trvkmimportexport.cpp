// Key records copied between key databases (their private keys re-wrapped
// under the receiving database's password), certificates written to files,
// and the refusal of PKCS #12 files.
#include "trvkminsert.h"

#include "trvkmarmour.h"
#include "trvkmopendb.h"
#include "trvkmrecords.h"
#include "trvkmvalidate.h"

#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnexception.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"
#include "trvvalexception.h"
#include "x509_certificate.h"

#include <memory>

namespace {

enum { EXPORT_PKCS12 = 1, EXPORT_KEY_DATABASE = 2 };

// The two passwords of a copy, as sensitive buffers.
struct TransferPasswords {
    TRVBuffer from;
    TRVBuffer to;
};

// A copy of a record for the receiving database: its private key, if it
// has one, re-wrapped from one password to the other, and its default flag
// cleared when the receiver keeps a default key of its own.
std::unique_ptr<TRVASNKeyRecord> transferCopy(const TRVASNKeyRecord& record, const TransferPasswords& passwords,
                                              bool clearDefault)
{
    std::unique_ptr<TRVASNKeyRecord> copy(new TRVASNKeyRecord);
    KMCMS_CopyObject(record, *copy);
    EncryptedPrivateKeyInfo* encrypted = copy->getEncryptedPrivateKeyInfo();
    if (encrypted == nullptr)
        return copy;
    PrivateKeyInfo key(ASN_SENSITIVE);
    KMCMS_GetPrivateKeyInfo(*encrypted, passwords.from, key);
    KMCMS_GetEncryptedPrivateKeyInfo(key, passwords.to, *encrypted);
    if (clearDefault)
        KMCMS_SetIsDefault(*copy, 0);
    return copy;
}

void append(TRVASNKeyRecordContainer& container, std::unique_ptr<TRVASNKeyRecord> record)
{
    if (container.push_back(record.get()))
        record.release();
}

bool hasDefault(TRVDBManager& manager)
{
    return std::unique_ptr<TRVASNKeyRecord>(KMCMS_KeyDbGetDefaultKeyRec(manager)) != nullptr;
}

bool selfIssued(const x509_certificate& certificate)
{
    return certificate.tbsCertificate.issuer == certificate.tbsCertificate.subject;
}

// The issuer chain of a stored key, root first, or null when the source
// has none for it.
std::unique_ptr<TRVASNKeyRecordContainer> issuerChainOf(TRVDBManager& source, const TRVASNKeyRecord& record)
{
    try {
        return std::unique_ptr<TRVASNKeyRecordContainer>(KMCMS_GetIssuerChain(source, record, nullptr));
    } catch (const TRVVALException& failure) {
        KMCMS_DumpException(failure);
        return nullptr;
    }
}

// The source database for one operation.  Its failure is answered with
// the code it reports (a wrong password 16), not as an unknown one.
std::unique_ptr<TRVDBManager> connectSource(const char* fileName, const char* password)
{
    try {
        return std::unique_ptr<TRVDBManager>(KMCMS_ConnectKeyDb(fileName, password, 0));
    } catch (const TRVASNException& failure) {
        if (failure.getError() >= TRVKM_ERR_UNKNOWN && failure.getError() <= TRVKM_ERR_PWD_NO_CONTROL_KEY)
            throw int(failure.getError());
        throw;
    }
}

// The listed records of the source as it stores them (109 for a label it
// lacks), read before the receiving database's transaction begins: no
// operation holds two databases at once, nor connects one while it holds
// another.
int readSourceKeys(const char* srcKeyDbFileName, const char* srcKeyDbPwd, const TRVKM_LabelList* keyLabelList,
                   TRVASNKeyRecordContainer& stored)
{
    const std::unique_ptr<TRVDBManager> source = connectSource(srcKeyDbFileName, srcKeyDbPwd);
    for (const TRVKM_LabelList* node = keyLabelList; node != nullptr && node->keyLabel != nullptr;
         node = node->next) {
        std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(*source, node->keyLabel));
        if (!record)
            return int(TRVKM_ERR_KEY_GET_BY_LABEL);
        append(stored, std::move(record));
    }
    return 0;
}

// The source's records re-wrapped under the receiving database's password
// as it is in the transaction that stores them.
int importKeys(const TRVKM_DB_HANDLE handle, TRVDBManager& target, const char* targetPassword,
               const char* srcKeyDbPwd, const TRVASNKeyRecordContainer& stored)
{
    const bool targetHasDefault = hasDefault(target);
    const TransferPasswords passwords {TRVKRYUtility::getPasswordAsBuffer(srcKeyDbPwd),
                                       TRVKRYUtility::getPasswordAsBuffer(targetPassword)};
    TRVASNKeyRecordContainer records(OWNERSHIP_OWNED);
    for (unsigned int i = 0; i < stored.size(); ++i)
        if (stored[i] != nullptr)
            append(records, transferCopy(*stored[i], passwords, targetHasDefault));
    return KMCMS_InsertKeyRecords(handle, records, 0, 1, 1);
}

// The listed records of the source with their issuer chains, re-wrapped
// for the target; 118 when a key that is not self-issued has no chain
// (the records collected before it are kept).
int collectForExport(TRVDBManager& source, const TransferPasswords& passwords, bool targetHasDefault,
                     const TRVKM_LabelList* keyLabelList, TRVASNKeyRecordContainer& records)
{
    for (const TRVKM_LabelList* node = keyLabelList; node != nullptr && node->keyLabel != nullptr;
         node = node->next) {
        std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(source, node->keyLabel));
        if (!record)
            throw int(TRVKM_ERR_KEY_GET_BY_LABEL);
        append(records, transferCopy(*record, passwords, targetHasDefault));
        std::unique_ptr<TRVASNKeyRecordContainer> chain = issuerChainOf(source, *record);
        if (!chain) {
            if (!selfIssued(record->getCertificate()))
                return TRVKM_ERR_FIND_ISSUER_CHAIN;
            continue;
        }
        for (unsigned int i = 0; i < chain->size(); ++i)
            if ((*chain)[i] != nullptr)
                append(records, transferCopy(*(*chain)[i], passwords, targetHasDefault));
    }
    return 0;
}

// Opens the target, or creates it when there is no such file; the new
// one has no default key.
int openOrCreateTarget(const char* fileName, const char* password, int32_t expireTime, TRVKM_DB_HANDLE& target,
                       bool& targetHasDefault)
{
    const int rc = KMCMS_OpenKeyDb(fileName, password, &target);
    if (rc == 0)
        return KMCMS_OnOpenDb(target, true, [&](TRVDBManager& manager, const char*) {
            targetHasDefault = hasDefault(manager);
            return 0;
        });
    if (TRVKM_IsFilePresent(fileName))
        return rc;
    targetHasDefault = false;
    return KMCMS_CreateNewKeyDb(fileName, password, expireTime, &target);
}

// Closes the target database on every way out.
class OpenedTarget {
public:
    OpenedTarget() = default;
    ~OpenedTarget()
    {
        if (handle != 0)
            KMCMS_CloseKeyDb(handle);
    }
    OpenedTarget(const OpenedTarget&) = delete;
    OpenedTarget& operator=(const OpenedTarget&) = delete;

    TRVKM_DB_HANDLE handle = 0;
};

int exportCert(TRVDBManager& manager, const char* keyLabel, const char* fileName,
               const TRVKM_BOOL saveAsBase64EncodedData)
{
    std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(manager, keyLabel));
    if (!record)
        return int(TRVKM_ERR_KEY_GET_BY_LABEL);
    if (saveAsBase64EncodedData)
        return KMCMS_WriteCertToBase64ArmorFile(fileName, record->getCertificate());
    return KMCMS_WriteBufferToFile(fileName, TRVASNUtility::getDEREncoding(record->getCertificate()));
}

}  // namespace

int KMCMS_ImportKeys(const TRVKM_DB_HANDLE keyDbHandle, const char* srcKeyDbFileName, const char* srcKeyDbPwd,
                     const TRVKM_LabelList* keyLabelList)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ImportKeys()");
    const bool given = keyLabelList != nullptr && srcKeyDbFileName != nullptr && srcKeyDbPwd != nullptr;
    // The receiving database's handle and the arguments are checked first.
    if (int rc = KMCMS_OnOpenDb(keyDbHandle, given, [](TRVDBManager&, const char*) { return 0; }))
        return rc;
    TRVASNKeyRecordContainer stored(OWNERSHIP_OWNED);
    if (int rc = KMCMS_Guarded([&] { return readSourceKeys(srcKeyDbFileName, srcKeyDbPwd, keyLabelList, stored); }))
        return rc;
    return KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& manager, const char* password) {
        return importKeys(keyDbHandle, manager, password, srcKeyDbPwd, stored);
    });
}

// PKCS #12 files are not read or written: the request is refused rather
// than answered as done.
int KMCMS_ImportKeysFromPFXFile(const TRVKM_DB_HANDLE, const char*, const char*)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK,
                        "KMCMS_ImportKeysFromPFXFile(): undefined in new ASN!!!");
    return TRVKM_ERR_UNSUPPORTED_OPTION;
}

int KMCMS_ExportKeysToPFXFile(const TRVKM_DB_HANDLE, const char*, const char*, const TRVKM_LabelList*)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ExportKeysToPFXFile()");
    return TRVKM_ERR_UNSUPPORTED_OPTION;
}

int KMCMS_ExportKeys(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char exportType, const char* fileName,
                     const char* password, const TRVKM_LabelList* keyLabelList)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ExportKeys()");
    switch (exportType) {
    case EXPORT_PKCS12:
        return KMCMS_ExportKeysToPFXFile(keyDbHandle, fileName, password, keyLabelList);
    case EXPORT_KEY_DATABASE:
        return KMCMS_ExportKeysToDb(keyDbHandle, fileName, password, keyLabelList);
    default:
        return TRVKM_ERR_EXPORT_TYPE;
    }
}

// The receiving database is opened (or made), and its records stored,
// outside the source's transaction: no operation holds two databases at
// once, nor connects one while it holds another.
int KMCMS_ExportKeysToDb(const TRVKM_DB_HANDLE keyDbHandle, const char* fileName, const char* password,
                         const TRVKM_LabelList* keyLabelList)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ExportKeysToDb()");
    const bool given = fileName != nullptr && password != nullptr && keyLabelList != nullptr;
    int32_t expiry = 0;
    if (int rc = KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& source, const char*) {
            expiry = source.getDBPasswordExpirationTime();
            return 0;
        }))
        return rc;
    OpenedTarget target;
    bool targetHasDefault = false;
    if (int opened = openOrCreateTarget(fileName, password, expiry, target.handle, targetHasDefault))
        return opened;
    int stopped = 0;
    TRVASNKeyRecordContainer records(OWNERSHIP_OWNED);
    const int collected = KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& source, const char* sourcePassword) {
        const TransferPasswords passwords {TRVKRYUtility::getPasswordAsBuffer(sourcePassword),
                                           TRVKRYUtility::getPasswordAsBuffer(password)};
        stopped = collectForExport(source, passwords, targetHasDefault, keyLabelList, records);
        return 0;
    });
    if (collected != 0)
        return collected;
    const int inserted = KMCMS_InsertKeyRecords(target.handle, records, 0, 1, 1);
    return inserted != 0 ? inserted : stopped;
}

int KMCMS_ExportCert(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const char* fileName,
                     const TRVKM_BOOL saveAsBase64EncodedData)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ExportCert()");
    return KMCMS_OnOpenDb(keyDbHandle, keyLabel != nullptr && fileName != nullptr, [&](TRVDBManager& manager,
                                                                                      const char*) {
        return exportCert(manager, keyLabel, fileName, saveAsBase64EncodedData);
    });
}
