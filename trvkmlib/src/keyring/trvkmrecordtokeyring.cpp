// Key-database records to key-ring elements, and the key ring they make:
// requests, key records and CRLs, each group from its last record to its
// first, then the built-in public keys.
#include "trvkmkeyringconvert.h"
#include "trvkmkeyringformat.h"
#include "trvkmguard.h"

#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasncrlrecord.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <limits>
#include <memory>

namespace {

// Elements come from TRVKM_Calloc and own their blocks, so the smart pointer must release them
// through webdb_freewebdb and not with delete.
struct ElementFree {
    void operator()(_WEBDB* element) const { webdb_freewebdb(element); }
};
typedef std::unique_ptr<_WEBDB, ElementFree> Element;

// A head built here: its list and password go with it.
struct HeadFree {
    void operator()(_webdb_head* head) const
    {
        // The contents go first, since they are reached through the head. The struct itself is a
        // separate allocation and is freed after them.
        webdb_deletewholedb(*head);
        TRVKM_Free(head);
    }
};
typedef std::unique_ptr<_webdb_head, HeadFree> Head;

// Stores a copy, so the caller keeps its data. Empty data leaves the block absent, and a block
// that is already set would be leaked, so each is to be set once on a new element.
void setBlock(_WEBDB& element, int block, const unsigned char* data, unsigned int length)
{
    if (length == 0)
        return;
    int error = 0;
    unsigned char* copy = webdb_dupdata(data, length, &error);
    if (copy == nullptr)
        throw std::bad_alloc();
    // Pointer and length are set together only after the copy has succeeded, so a throw leaves the
    // block absent.
    element.data[block] = copy;
    element.length[block] = length;
}

void setBlock(_WEBDB& element, int block, const TRVBuffer& bytes)
{
    setBlock(element, block, bytes.getValue(), bytes.getLength());
}

void setDERBlock(_WEBDB& element, int block, const asn_object& object)
{
    // The temporary encoding lives until the end of this statement, by which time setBlock has
    // made its copy.
    setBlock(element, block, TRVASNUtility::getDEREncoding(object));
}

// The label's text with its NUL.
void setLabelBlock(_WEBDB& element, const char* text)
{
    // The added 1 takes in the NUL that labelOf insists on when the key ring is read back: "abc"
    // is stored as 4 bytes, and an empty label still makes a block of 1.
    setBlock(element, WEBDB_LABEL, reinterpret_cast<const unsigned char*>(text),
             static_cast<unsigned int>(std::strlen(text) + 1));
}

void setLabelBlock(_WEBDB& element, const TRVASNLabelString& label)
{
    setLabelBlock(element, TRVASNUtility::getAsString(label).c_str());
}

// Key rings hold their keys under pbeWithMD2AndDES-CBC with a fresh salt,
// whatever wrapping the record's key came in.
void setPrivateKeyBlock(_WEBDB& element, const EncryptedPrivateKeyInfo& key, const char* password)
{
    // Reached only for records with a private key; certificates alone and CRLs convert without a
    // password.
    if (password == nullptr)
        throw int(TRVKM_ERR_NULL_PARAMETER);
    // One secret both opens the record's key and wraps it again, so the record must be under the
    // same password the key ring is to have.
    const TRVBuffer secret = TRVKRYUtility::getPasswordAsBuffer(password);
    PrivateKeyInfo clear(ASN_SENSITIVE);
    KMCMS_GetPrivateKeyInfo(key, secret, clear);
    EncryptedPrivateKeyInfo wrapped;
    KMCMS_GetEncryptedPrivateKeyInfoWithPBE_DESCBC_MD2(clear, secret, wrapped);
    setDERBlock(element, WEBDB_PRIVATE_KEY, wrapped);
}

// A new element filled by fill, or null when anything fails on the way.
template <class Fill>
_WEBDB* makeElement(Fill fill)
{
    // Zeroed memory means that blocks which fill does not set count as absent and that the flags
    // start at 0.
    Element element(static_cast<_WEBDB*>(TRVKM_Calloc(1, sizeof(_WEBDB))));
    if (!element)
        return nullptr;
    // A failure anywhere in fill ends as a code here, and the half-filled element is freed with
    // its blocks on return. The caller sees only null, not the reason.
    const int rc = KMCMS_Guarded([&] {
        fill(*element);
        return 0;
    });
    return rc == 0 ? element.release() : nullptr;
}

// Appends the element (null: a conversion failed); false when it is not
// in the list, which then does not hold it.
bool append(KMKeyRing::ListEnd& end, _WEBDB* made)
{
    // Takes ownership at once, so an element that cannot be listed is freed here and callers can
    // pass a conversion result straight in.
    Element element(made);
    if (!element || end.append(element.get()) != 0)
        return false;
    element.release();
    return true;
}

template <class Container, class Convert>
bool appendFromLast(KMKeyRing::ListEnd& end, const Container& records, Convert convert)
{
    // The index is tested before it is lowered, which suits an unsigned count: a size of 3 visits
    // 2, 1 and 0, and a size of 0 never enters the loop.
    for (unsigned int i = records.size(); i-- > 0;) {
        // An empty slot in the container is skipped, while a record that fails to convert ends the
        // whole run.
        if (records[i] != nullptr && !append(end, convert(*records[i])))
            return false;
    }
    return true;
}

bool appendBuiltInPublicKeys(KMKeyRing::ListEnd& end)
{
    unsigned int count = 0;
    const WEBDB_BuiltInPublicKey* keys = WEBDB_GetBuiltInPublicKeys(&count);
    for (unsigned int i = 0; i < count; ++i) {
        if (!append(end, WEBDB_ConvertPublicKeyToWebdb(keys[i].subject, keys[i].subjectLength, keys[i].publicKey,
                                                        keys[i].publicKeyLength, keys[i].label,
                                                        WEBDB_FLAG_TRUSTED)))
            return false;
    }
    return true;
}

}  // namespace

// Subject and public key are stored as blocks of their own as well as inside the certificate.
_WEBDB* WEBDB_ConvertKeyRecordToWebdb(const TRVASNKeyRecord& record, const char* password)
{
    return makeElement([&](_WEBDB& element) {
        const x509_certificate& certificate = record.getCertificate();
        setLabelBlock(element, record.label);
        setDERBlock(element, WEBDB_SUBJECT, certificate.tbsCertificate.subject);
        setDERBlock(element, WEBDB_PUBLIC_KEY, certificate.tbsCertificate.subjectPublicKeyInfo);
        // The presence of a key decides what kind of element results. Without one the password is
        // not looked at and may be null.
        if (const EncryptedPrivateKeyInfo* key = record.getEncryptedPrivateKeyInfo())
            setPrivateKeyBlock(element, *key, password);
        setDERBlock(element, WEBDB_CERTIFICATES, certificate);
        element.flags = KMCMS_GetIsTrusted(record) ? WEBDB_FLAG_TRUSTED : 0;
    });
}

// Only the subject and public key of the request are kept, not the request or its signature. This
// is why WEBDB_ConvertWebdbToKeyPairRec has to build and sign a new one.
_WEBDB* WEBDB_ConvertKeyPairRecordToWebdb(const TRVASNKeyPairRecord& record, const char* password)
{
    return makeElement([&](_WEBDB& element) {
        const TRVASNKeyPair& pair = record.getKeyPair();
        const CertificationRequestInfo& info = pair.certificationRequest.certificationRequestInfo;
        setLabelBlock(element, record.label);
        setDERBlock(element, WEBDB_SUBJECT, info.subject);
        setDERBlock(element, WEBDB_PUBLIC_KEY, info.subjectPKInfo);
        setPrivateKeyBlock(element, pair.privateKeyInfo, password);
    });
}

_WEBDB* WEBDB_ConvertCRLRecordToWebdb(const TRVASNCRLRecord& record)
{
    return makeElement([&](_WEBDB& element) {
        setLabelBlock(element, record.label);
        setDERBlock(element, WEBDB_CRL, record.crl);
    });
}

_WEBDB* WEBDB_ConvertPublicKeyToWebdb(const unsigned char* subject, unsigned int subjectLength,
                                      const unsigned char* publicKey, unsigned int publicKeyLength,
                                      const char* label, char flags)
{
    // Empty input is refused here because setBlock would silently leave the block out and produce
    // an incomplete element.
    if (subject == nullptr || subjectLength == 0 || publicKey == nullptr || publicKeyLength == 0 || label == nullptr)
        return nullptr;
    return makeElement([&](_WEBDB& element) {
        setLabelBlock(element, label);
        setBlock(element, WEBDB_SUBJECT, subject, subjectLength);
        setBlock(element, WEBDB_PUBLIC_KEY, publicKey, publicKeyLength);
        // The cast keeps the bit pattern where char is signed: -128 becomes 0x80.
        element.flags = static_cast<unsigned char>(flags);
    });
}

// Returns null on any failure. Otherwise the caller owns the head and must release its contents
// with webdb_deletewholedb and then the struct with TRVKM_Free.
_webdb_head* WEBDB_GetKyrData(const char* password, long expiry, const TRVASNKeyRecordContainer& keys,
                              const TRVASNKeyPairRecordContainer& keyPairs, const TRVASNCRLRecordContainer& crls)
{
    // The head stores the expiry in 32 bits. Where long is wider, a value such as 2147483648 is
    // refused here instead of turning negative in the cast below.
    if (password == nullptr || expiry < std::numeric_limits<int32_t>::min() ||
        expiry > std::numeric_limits<int32_t>::max())
        return nullptr;
    Head head(static_cast<_webdb_head*>(TRVKM_Calloc(1, sizeof(_webdb_head))));
    if (!head)
        return nullptr;
    // Refers into the head, which must therefore stay in place while elements are appended.
    KMKeyRing::ListEnd end(head->list);
    // The chain stops at the first group that fails, and the head is then dropped with all it
    // holds. Requests r1, r2 and keys k1, k2 give the list r2, r1, k2, k1, followed by CRLs and
    // built-in keys.
    const bool built =
        appendFromLast(end, keyPairs,
                       [&](const TRVASNKeyPairRecord& record) {
                           return WEBDB_ConvertKeyPairRecordToWebdb(record, password);
                       }) &&
        appendFromLast(end, keys,
                       [&](const TRVASNKeyRecord& record) { return WEBDB_ConvertKeyRecordToWebdb(record, password); }) &&
        appendFromLast(end, crls, [](const TRVASNCRLRecord& record) { return WEBDB_ConvertCRLRecordToWebdb(record); }) &&
        appendBuiltInPublicKeys(end);
    if (!built)
        return nullptr;
    // Records the password the private keys were just wrapped under. webdb_write compares it with
    // its own argument to decide whether to re-encrypt.
    head->password = TRVKM_Strdup(password);
    if (head->password == nullptr)
        return nullptr;
    head->expiry = static_cast<int32_t>(expiry);
    return head.release();
}

int WEBDB_WriteX509RecordsToKyrFile(const char* path, const char* password, long expiry,
                                    const TRVASNKeyRecordContainer& keys, const TRVASNKeyPairRecordContainer& keyPairs,
                                    const TRVASNCRLRecordContainer& crls)
{
    if (path == nullptr || password == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    // A failed conversion, exhausted memory and an expiry out of range all arrive as null, so they
    // share this one code.
    Head head(WEBDB_GetKyrData(password, expiry, keys, keyPairs, crls));
    if (!head)
        return TRVKM_ERR_KDB2KYR;
    // The password equals the one in the head, so the keys are written as they are, without a
    // second encryption. The head is freed on return whatever the result.
    return webdb_write(path, password, head.get());
}
