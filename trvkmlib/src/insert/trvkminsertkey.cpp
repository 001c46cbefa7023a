// A certificate (with its private key) or a pending request from DER into
// an open key database, and records deleted by label.
#include "trvkminsert.h"

#include "trvkmopendb.h"
#include "trvkmrequest.h"

#include "algorithmidentifier.h"
#include "asn_bitstring.h"
#include "certificationrequest.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

namespace {

// Turns DER input into database records and removes records by label. An insertion decodes its
// input, converts the label, builds the record and only then gives it to the manager, so a failure
// on the way leaves the database untouched. A certificate that comes with a private key must also
// pass checkPrivateKey, which decrypts the key with the open database's password and tries it
// against the certificate. The KMCMS_ functions at the end test their arguments and run these
// helpers inside KMCMS_OnOpenDb or KMCMS_OnOpenDbEntry, which provide the manager and the
// password.
void decode(const unsigned char* bytes, unsigned int length, asn_object& object)
{
    TRVASNUtility::setDEREncoding(r_buffer_t(bytes, length), object);
}

// N is deduced from the array, so the number of arcs cannot drift from the OID constant that is
// passed.
template <size_t N>
void setAlgorithm(AlgorithmIdentifier& identifier, const TRVASNOID::arc_t (&arcs)[N])
{
    identifier.algorithm.set_value(arcs, N);
}

// Whether the private key signs what the certificate's public key
// verifies: a key of another pair fails here.
bool signsForCertificate(const PrivateKeyInfo& key, const x509_certificate& certificate)
{
    // The same identifier is used for signing and verifying, and it has to suit the private key:
    // DSA keys get SHA-1 with DSA, others SHA-1 with RSA.
    AlgorithmIdentifier algorithm;
    if (TRVKRYUtility::convertPrivateKey(key).getAlgorithm() == TRVKRYKey::ALGORITHM_DSA)
        setAlgorithm(algorithm, TRVASNOID::VALUE_SHA1WithDSASignature);
    else
        setAlgorithm(algorithm, TRVASNOID::VALUE_SHA1WithRSASignature);
    static const unsigned char probe[] = "key and certificate belong together";
    // sizeof counts the terminating zero, so 36 bytes are signed for 35 characters. That does no
    // harm, as the same buffer is verified.
    const r_buffer_t data(probe, sizeof probe);
    asn_bitstring signature;
    TRVKRYUtility::signData(key, algorithm, data, signature, KMCMS_GetAlgorithmFactory());
    // Verification uses the public key from the certificate, not one derived from the private key;
    // that is what ties the two together. The signature is dropped afterwards.
    return TRVKRYUtility::verifyData(certificate.tbsCertificate.subjectPublicKeyInfo, algorithm, data, signature,
                                     KMCMS_GetAlgorithmFactory());
}

// A private key stored under another password, or of another key pair,
// would break every later use of the record and every password change.
void checkPrivateKey(const EncryptedPrivateKeyInfo& encrypted, const char* password,
                     const x509_certificate& certificate)
{
    // Stays false when decryption or signing throws, so a wrong password and a key of another pair
    // end in the same error.
    bool fits = false;
    try {
        PrivateKeyInfo key(ASN_SENSITIVE);
        KMCMS_GetPrivateKeyInfo(encrypted, TRVKRYUtility::getPasswordAsBuffer(password), key);
        fits = signsForCertificate(key, certificate);
    } catch (const TRVException& failure) {
        // The cause is only dumped here; the caller sees the integrity code instead. Exceptions
        // not derived from TRVException pass through.
        KMCMS_DumpException(failure);
    }
    if (!fits)
        throw int(TRVKM_ERR_DATABASE_KEY_INTEGRITY);
}

int insertKey(TRVDBManager& manager, KMCMSIssuerCache* issuers, const char* password, const char* keyLabel,
              const unsigned int certBERLen, const unsigned char* certBER, const unsigned int epkiBERLen,
              const unsigned char* epkiBER, const TRVKM_BOOL isTrusted, const TRVKM_BOOL isDefault)
{
    TRVASNKeyRecord record;
    // The length alone decides: with 0 the record becomes a certificate without a key and epkiBER
    // is not read.
    const bool withPrivateKey = epkiBERLen > 0;
    const x509_certificate& certificate =
        KMCMS_DecodeKeyRecordCertificate(r_buffer_t(certBER, certBERLen), withPrivateKey, record);
    // A reference into the record, so the conversion below fills the record's own label.
    TRVASNLabelString& label = record.label;
    KMCMS_ConvertToTRVASNLabelString(keyLabel, label);
    if (withPrivateKey) {
        EncryptedPrivateKeyInfo encrypted;
        decode(epkiBER, epkiBERLen, encrypted);
        // Has to come before the record is completed and inserted: its throw is what keeps an
        // unusable key out of the database.
        checkPrivateKey(encrypted, password, certificate);
        KMCMS_CompleteKeyRecord(&encrypted, label, record, isTrusted, isDefault);
    } else {
        // A certificate alone is never the default key.
        KMCMS_CompleteKeyRecord(nullptr, label, record, isTrusted, 0);
    }
    // The issuer cache comes from the entry of the open database, which the caller's hold covers
    // for the length of this call.
    KMCMS_InsertKeyRecord(manager, record, 1, issuers);
    return 0;
}

int insertReqKey(TRVDBManager& manager, const char* keyLabel, const unsigned int certReqBERLen,
                 const unsigned char* certReqBER, const unsigned int epkiBERLen, const unsigned char* epkiBER)
{
    // Key and request are both decoded before the manager is used. The key goes into the record
    // still encrypted, just as the caller supplied it.
    EncryptedPrivateKeyInfo encrypted;
    decode(epkiBER, epkiBERLen, encrypted);
    CertificationRequest request;
    decode(certReqBER, certReqBERLen, request);
    TRVASNLabelString label;
    KMCMS_ConvertToTRVASNLabelString(keyLabel, label);
    TRVASNKeyPairRecord record;
    KMCMS_BuildKeyPairRecord(request, encrypted, label, record);
    KMCMS_InsertKeyPairRecord(manager, record, 0);
    return 0;
}

// Shared by both deletions; the callable chooses the table and index, while the null test and the
// label conversion stay in one place.
template <class Delete>
int deleteByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, Delete remove)
{
    // The flag reports a null label to KMCMS_OnOpenDb, so the conversion inside the body can rely
    // on having one.
    return KMCMS_OnOpenDb(keyDbHandle, keyLabel != nullptr, [&](TRVDBManager& manager, const char*) {
        TRVASNLabelString label;
        KMCMS_ConvertToTRVASNLabelString(keyLabel, label);
        // A label that matches nothing deletes nothing, and that is fine.
        remove(manager, label);
        return 0;
    });
}

}  // namespace

int KMCMS_InsertKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const unsigned int certBERLen,
                    const unsigned char* certBER, const unsigned int epkiBERLen, const unsigned char* epkiBER,
                    const TRVKM_BOOL isTrusted, const TRVKM_BOOL isDefault)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_InsertKey()");
    // The key bytes may be null only if their length is 0: length 0 with null means no private
    // key, while length 120 with null is refused.
    const bool given =
        certBERLen != 0 && certBER != nullptr && keyLabel != nullptr && (epkiBERLen == 0 || epkiBER != nullptr);
    // The entry variant is needed because the issuer cache is reached through the hold's entry,
    // which KMCMS_OnOpenDb does not pass to its body.
    return KMCMS_OnOpenDbEntry(
        keyDbHandle, given, [&](const KMCMSDBEntryHold& hold, TRVDBManager& manager, const char* password) {
            return insertKey(manager, DBList_getIssuerCache(hold.entry()), password, keyLabel, certBERLen, certBER,
                             epkiBERLen, epkiBER, isTrusted, isDefault);
        });
}

int KMCMS_InsertReqKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const unsigned int certReqBERLen,
                       const unsigned char* certReqBER, const unsigned int epkiBERLen, const unsigned char* epkiBER)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_InsertReqKey()");
    // Unlike a certificate, a request is not accepted without its private key, so both lengths
    // must be nonzero.
    const bool given =
        certReqBERLen != 0 && certReqBER != nullptr && epkiBERLen != 0 && epkiBER != nullptr && keyLabel != nullptr;
    return KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& manager, const char*) {
        return insertReqKey(manager, keyLabel, certReqBERLen, certReqBER, epkiBERLen, epkiBER);
    });
}

int KMCMS_DeleteKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_DeleteKey()");
    return deleteByLabel(keyDbHandle, keyLabel, [](TRVDBManager& manager, const TRVASNLabelString& label) {
        manager.deleteKeyByIndex(TRVDBManager::KEY_LABEL, label);
    });
}

int KMCMS_DeleteRequestKeyPair(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_DeleteRequestKeyPair()");
    return deleteByLabel(keyDbHandle, keyLabel, [](TRVDBManager& manager, const TRVASNLabelString& label) {
        manager.deleteKeyPairByIndex(TRVDBManager::KEY_PAIR_LABEL, label);
    });
}
