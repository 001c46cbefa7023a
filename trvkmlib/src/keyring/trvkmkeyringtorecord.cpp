// Key-ring elements to key-database records: certificates with or without
// their private keys, pending requests (the PKCS #10 request rebuilt and
// signed with the element's key) and CRLs.
#include "trvkmkeyringconvert.h"
#include "trvkmguard.h"
#include "trvkmrequest.h"

#include "certificationrequest.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasncertificatecontainer.h"
#include "trvasncrlrecord.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trverrorcodes.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <memory>

namespace {

// Unsuitable input leaves the converters as an exception, because they return void. recordsOfKind
// turns it into a return code.
[[noreturn]] void raiseInvalid(int line)
{
    throw TRVException(TRVKM_CMS_SOURCE, line, TRV_ERR_INVALID_ARGUMENT, "");
}

// For blocks the element must have: an absent or empty one raises an error before the decoder sees
// it.
void decodeBlock(const _WEBDB& element, int block, asn_object& object)
{
    if (element.data[block] == nullptr || element.length[block] == 0)
        raiseInvalid(__LINE__);
    TRVASNUtility::setDEREncoding(r_buffer_t(element.data[block], element.length[block]), object);
}

// The label block holds the text with its NUL; one without is refused.
void labelOf(const _WEBDB& element, TRVASNLabelString& label)
{
    const unsigned char* text = element.data[WEBDB_LABEL];
    const unsigned int length = element.length[WEBDB_LABEL];
    // The length counts the NUL, so "abc" takes 4 bytes. Testing the last byte lets the block be
    // passed on as a C string that ends inside its own memory.
    if (text == nullptr || length == 0 || text[length - 1] != 0)
        raiseInvalid(__LINE__);
    KMCMS_ConvertToTRVASNLabelString(reinterpret_cast<const char*>(text), label);
}

// Fills the container with a record per element of the kind, in list
// order.  A core failure gives 119, exhausted memory 71; anything else
// passes to the caller.
template <class Record, class Container, class IsKind, class Convert>
int recordsOfKind(Container& records, const _webdb_head* head, IsKind isKind, Convert convert)
{
    // A missing head counts as an empty key ring. This also keeps a convert that uses the head
    // from running without one.
    if (head == nullptr)
        return 0;
    try {
        for (const _webdb_element* node = head->list; node != nullptr; node = node->next) {
            if (!isKind(node->element))
                continue;
            // The record belongs to this pointer until the container has taken it, so a throw from
            // convert or a refused push_back does not leak it.
            std::unique_ptr<Record> record(new Record);
            convert(node->element, *record);
            if (records.push_back(record.get()) == 0)
                throw std::bad_alloc();
            // Only after a successful push_back: without the release the record just listed would
            // be deleted at the end of this pass.
            record.release();
        }
    } catch (const TRVException& failure) {
        // Records converted before the failure stay in the container, so a caller that gets an
        // error may still hold part of the list.
        KMCMS_DumpException(failure);
        return TRVKM_ERR_WEBDB_DATA_BAD_FORMAT;
    } catch (const std::bad_alloc&) {
        return TRVKM_ERR_MEMORY_ALLOCATE;
    }
    return 0;
}

bool isCertificateElement(const _WEBDB* element)
{
    return webdb_isKeyCertEntry(element) || webdb_isPureCertEntry(element);
}

// The key ring at path, released when this goes.
class ReadKeyRing {
public:
    // The zeroed head lets the destructor run even when read was never called.
    ReadKeyRing() : m_head() {}
    ~ReadKeyRing() { webdb_deletewholedb(m_head); }
    ReadKeyRing(const ReadKeyRing&) = delete;
    ReadKeyRing& operator=(const ReadKeyRing&) = delete;

    // To be called once per object: webdb_read overwrites the head without freeing what an earlier
    // read put there.
    int read(const char* path, const char* password) { return webdb_read(path, password, &m_head); }
    const _webdb_head* head() const { return &m_head; }

private:
    _webdb_head m_head;
};

// Runs fill only after a successful read and returns its code. The key ring goes when the inner
// function returns, so fill must not keep pointers into the head.
template <class Fill>
int fromKeyRing(const char* path, const char* password, Fill fill)
{
    return KMCMS_Guarded([&] {
        ReadKeyRing keyRing;
        const int rc = keyRing.read(path, password);
        return rc != 0 ? rc : fill(keyRing.head());
    });
}

}  // namespace

// Adds one record per certificate in the element, each with the same label, trust and, if there is
// one, private key. A block of three certificates gives three records. If a later one fails, the
// earlier ones stay in keys.
void WEBDB_ConvertWebdbToKeyRec(TRVASNKeyRecordContainer& keys, _WEBDB* element)
{
    if (!isCertificateElement(element))
        raiseInvalid(__LINE__);
    TRVASNLabelString label;
    labelOf(*element, label);
    TRVASNCertificateContainer certificates(OWNERSHIP_OWNED);
    if (WEBDB_ConvertWebdbToAsnCerts(certificates, element->length[WEBDB_CERTIFICATES],
                                     element->data[WEBDB_CERTIFICATES]) != 0)
        raiseInvalid(__LINE__);
    // Stays null for an element with certificates only, which selects the build call without a key
    // below. The key is decoded but not decrypted, so no password is needed here.
    std::unique_ptr<EncryptedPrivateKeyInfo> key;
    if (webdb_isKeyCertEntry(element)) {
        key.reset(new EncryptedPrivateKeyInfo);
        decodeBlock(*element, WEBDB_PRIVATE_KEY, *key);
    }
    // The comparison reduces the masked flag to 0 or 1, whatever other bits are set.
    const unsigned char trusted = (element->flags & WEBDB_FLAG_TRUSTED) != 0;
    for (unsigned int i = 0; i < certificates.size(); ++i) {
        std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
        if (key)
            KMCMS_BuildKeyRecord(*certificates[i], *key, label, *record, trusted, 0);
        else
            KMCMS_BuildKeyRecord(*certificates[i], label, *record, trusted, 0);
        if (keys.push_back(record.get()) == 0)
            throw std::bad_alloc();
        record.release();
    }
}

// Unlike the certificate conversion this needs the password, because signing takes the clear key.
// The record still receives the key encrypted, just as the element held it.
void WEBDB_ConvertWebdbToKeyPairRec(_WEBDB* element, const char* password, TRVASNKeyPairRecord& record)
{
    if (!webdb_isReqKeyEntry(element))
        raiseInvalid(__LINE__);
    TRVASNLabelString label;
    labelOf(*element, label);
    EncryptedPrivateKeyInfo key;
    decodeBlock(*element, WEBDB_PRIVATE_KEY, key);
    PrivateKeyInfo clear(ASN_SENSITIVE);
    // A null password is taken as an empty one.
    KMCMS_GetPrivateKeyInfo(key, TRVKRYUtility::getPasswordAsBuffer(password != nullptr ? password : ""), clear);
    asn_x500name subject;
    decodeBlock(*element, WEBDB_SUBJECT, subject);
    SubjectPublicKeyInfo publicKey;
    decodeBlock(*element, WEBDB_PUBLIC_KEY, publicKey);

    CertificationRequest request;
    KMCMS_SignCertificationRequest(subject, publicKey, clear, request);
    KMCMS_BuildKeyPairRecord(request, key, label, record);
}

void WEBDB_ConvertWebdbToCRLRec(_WEBDB* element, TRVASNCRLRecord& record)
{
    if (!webdb_isCRLEntry(element))
        raiseInvalid(__LINE__);
    TRVASNLabelString label;
    labelOf(*element, label);
    CertificateList crl;
    decodeBlock(*element, WEBDB_CRL, crl);
    KMCMS_BuildCRLRecord(crl, label, record);
}

// Does not go through recordsOfKind, because one element can convert to several records. An
// element that yields none sets the error but does not stop the loop: if the second of three does
// so, the records of the first and third are still added and TRVKM_ERR_WEBDB_DATA_BAD_FORMAT is
// returned.
int WEBDB_GetWebdbKeyRecords(TRVASNKeyRecordContainer& keys, const _webdb_head* head)
{
    if (head == nullptr)
        return 0;
    return KMCMS_Guarded([&] {
        int result = 0;
        for (const _webdb_element* node = head->list; node != nullptr; node = node->next) {
            if (!isCertificateElement(node->element))
                continue;
            // An element of several certificates gives the record of its first.
            TRVASNKeyRecordContainer made(OWNERSHIP_OWNED);
            WEBDB_ConvertWebdbToKeyRec(made, node->element);
            if (made.size() == 0) {
                result = TRVKM_ERR_WEBDB_DATA_BAD_FORMAT;
                continue;
            }
            // Taken out of made so that it survives when made goes at the end of this pass along
            // with any further records.
            std::unique_ptr<TRVASNKeyRecord> first(static_cast<TRVASNKeyRecord*>(made.erase(0)));
            if (keys.push_back(first.get()) == 0)
                throw std::bad_alloc();
            first.release();
        }
        return result;
    });
}

int WEBDB_GetWebdbReqKeyRecords(TRVASNKeyPairRecordContainer& keyPairs, const _webdb_head* head)
{
    // The lambda reads head->password without a test of its own; recordsOfKind returns before
    // calling it when head is null.
    return recordsOfKind<TRVASNKeyPairRecord>(keyPairs, head, webdb_isReqKeyEntry,
                                              [&](_WEBDB* element, TRVASNKeyPairRecord& record) {
                                                  WEBDB_ConvertWebdbToKeyPairRec(element, head->password, record);
                                              });
}

int WEBDB_GetWebdbCRLRecords(TRVASNCRLRecordContainer& crls, const _webdb_head* head)
{
    return recordsOfKind<TRVASNCRLRecord>(crls, head, webdb_isCRLEntry, WEBDB_ConvertWebdbToCRLRec);
}

// Fills all three containers from one read of the file. The expiry is set as soon as the read
// succeeds, so it is valid even when a conversion then fails.
int WEBDB_GetKyrRecords(const char* path, const char* password, long* expiry, TRVASNKeyRecordContainer& keys,
                        TRVASNKeyPairRecordContainer& keyPairs, TRVASNCRLRecordContainer& crls)
{
    return fromKeyRing(path, password, [&](const _webdb_head* head) {
        if (expiry != nullptr)
            *expiry = head->expiry;
        // The first group to fail ends the work: an error among the key records leaves keyPairs
        // and crls untouched, while keys keeps what it was given.
        int rc = WEBDB_GetWebdbKeyRecords(keys, head);
        if (rc == 0)
            rc = WEBDB_GetWebdbReqKeyRecords(keyPairs, head);
        if (rc == 0)
            rc = WEBDB_GetWebdbCRLRecords(crls, head);
        return rc;
    });
}

// The whole key ring is read and its digest checked even though only the expiry is wanted. A wrong
// password or a damaged file therefore gives an error and leaves *expiry as it was.
int WEBDB_GetKyrExpireTime(const char* path, const char* password, long* expiry)
{
    return fromKeyRing(path, password, [&](const _webdb_head* head) {
        if (expiry != nullptr)
            *expiry = head->expiry;
        return 0;
    });
}

// This and the two functions below each read the file anew; WEBDB_GetKyrRecords is the way to get
// several groups from one read.
int WEBDB_GetKyrKeyRecords(TRVASNKeyRecordContainer& keys, const char* path, const char* password)
{
    return fromKeyRing(path, password, [&](const _webdb_head* head) { return WEBDB_GetWebdbKeyRecords(keys, head); });
}

int WEBDB_GetKyrReqKeyRecords(TRVASNKeyPairRecordContainer& keyPairs, const char* path, const char* password)
{
    return fromKeyRing(path, password,
                       [&](const _webdb_head* head) { return WEBDB_GetWebdbReqKeyRecords(keyPairs, head); });
}

int WEBDB_GetKyrCRLRecords(TRVASNCRLRecordContainer& crls, const char* path, const char* password)
{
    return fromKeyRing(path, password, [&](const _webdb_head* head) { return WEBDB_GetWebdbCRLRecords(crls, head); });
}
