/*
 * SlotManager: the key store of one slot of a loaded Cryptoki library.
 * Every copy of a slot's SlotManager shares one SlotManagerImpl, and so one
 * session, one login and one session type.  The library manager keeps one
 * SlotManager per slot and hands out copies of it.
 *
 * Lookups search the token afresh on every call: certificates, keys and
 * key-certificate pairs (a certificate and a private key with the same
 * CKA_ID) become the core's items, holding copies of the token's bytes.  A
 * private key item carries a TRVPKCS11ASNKeyRecord (the key's CKA_ID and
 * the token label); a public key item the key's SubjectPublicKeyInfo.  An
 * empty or absent CKA_ID identifies nothing: no key or pair is found by it.
 *
 * Every operation that uses the session holds the slot's mutex throughout,
 * so that it never falls between the calls of a token operation that holds
 * it (a search started during another thread's C_SignInit and C_Sign would
 * fail with CKR_OPERATION_ACTIVE).  The lock order is the library table's
 * mutex, then the slot's, then the client's.
 *
 * The token algorithms' one-shot operations hold the mutex too, from their
 * first Cryptoki call to their last; their multi-part operations do not,
 * so on one slot multi-part operations must not interleave with each other
 * or with anything else that uses the session.
 *
 * Changes need a logged-in user.  Keys reach the token only by key-pair
 * generation: generateRSAKeyPair asks the slot's own algorithm factory,
 * and is the way to the token's generators, since a composite factory asks
 * the software provider, attached first, before any token.
 *
 * A SlotManager uses its library's client, so it may be used only while a
 * PKCS11Manager of the same library exists.
 */
#ifndef SLOTMANAGER_H
#define SLOTMANAGER_H

#include "pkcs11attributetemplate.h"
#include "pkcs11types.h"
#include "slotmanagerimpl.h"
#include "trvslotmanager.h"

#include <initializer_list>

class PKCS11Client;
class PKCS11Manager;
class SlotManagerHandleIterator;
class x509_certificate;

class SlotManager : public TRVSlotManager
{
public:
    // The attribute that an object search compares.
    enum MatchKind : unsigned char {
        MATCH_ANY = 1,
        MATCH_VALUE = 2,
        MATCH_ID = 3,
        MATCH_LABEL = 4,
        MATCH_SIGNATURE = 5,
        MATCH_ISSUER_AND_SERIAL_NUMBER = 6,
        MATCH_UNSIGNED_CERTIFICATE = 7,
        MATCH_SUBJECT_NAME = 8,
        MATCH_SUBJECT_PUBLIC_KEY_INFO = 9
    };

    // A new slot state for the slot of the manager's library.
    SlotManager(PKCS11Manager* manager, CK_SLOT_ID slotId);
    // Shares the other's slot state.
    SlotManager(const SlotManager& other);
    ~SlotManager() override;

    TRVSlotManager* duplicate() const override;
    // Always false, also for a read-only session.
    bool isReadOnly() override;
    bool isTokenPresent() override;
    bool isLogInRequired() override;

    Iterator* getKeyIterator() override;
    Iterator* getCertIterator() override;
    Iterator* getKeyCertIterator() override;
    TRVKeyItem* getNextKeyItem(Iterator& iterator) override;
    TRVCertItem* getNextCertItem(Iterator& iterator) override;
    TRVKeyCertItem* getNextKeyCertItem(Iterator& iterator) override;

    TRVKeyItem* getItem(KeyUniqueIndex index, const asn_object& key) override;
    TRVCertItem* getItem(CertUniqueIndex index, const asn_object& key) override;
    TRVKeyCertItem* getItem(KeyCertUniqueIndex index, const asn_object& key) override;
    TRVKeyItemContainer* getItems(KeyMultiIndex index, const asn_object& key) override;
    TRVCertItemContainer* getItems(CertMultiIndex index, const asn_object& key) override;
    TRVKeyCertItemContainer* getItems(KeyCertMultiIndex index, const asn_object& key) override;
    unsigned int getItemCount(KeyMultiIndex index, const asn_object& key) override;
    unsigned int getItemCount(CertMultiIndex index, const asn_object& key) override;
    unsigned int getItemCount(KeyCertMultiIndex index, const asn_object& key) override;

    bool insertItem(const TRVKeyItem& item) override;
    bool insertItem(const TRVCertItem& item) override;
    bool insertItem(const TRVKeyCertItem& item) override;
    bool updateItem(const TRVKeyItem& oldItem, const TRVKeyItem& newItem) override;
    bool updateItem(const TRVCertItem& oldItem, const TRVCertItem& newItem) override;
    bool updateItem(const TRVKeyCertItem& oldItem, const TRVKeyCertItem& newItem) override;
    bool deleteItem(const TRVKeyItem& item) override;
    bool deleteItem(const TRVCertItem& item) override;
    bool deleteItem(const TRVKeyCertItem& item) override;
    bool deleteItem(KeyUniqueIndex index, const asn_object& key) override;
    bool deleteItem(CertUniqueIndex index, const asn_object& key) override;
    bool deleteItem(KeyCertUniqueIndex index, const asn_object& key) override;
    std::pair<int32_t, int32_t> deleteItems(KeyMultiIndex index, const asn_object& key) override;
    std::pair<int32_t, int32_t> deleteItems(CertMultiIndex index, const asn_object& key) override;
    std::pair<int32_t, int32_t> deleteItems(KeyCertMultiIndex index, const asn_object& key) override;

    TRVKRYAlgorithmFactory* getTRVKRYAlgorithmFactory() override;
    TRVKeyItem* generateRSAKeyPair(unsigned int modulusBits) override;
    TRVKeyItem* generateDSAKeyPair(unsigned int primeBits) override;

    // As user (CKU_USER), unless a user is logged in already.
    void login(const TRVBuffer& pin) override;
    void logout() override;
    // C_SetPIN in whatever state the session is.
    void setPassword(const TRVBuffer& oldPin, const TRVBuffer& newPin) override;
    // Decides the flags of the next session opened for any copy of the slot;
    // an open session is kept as it is.
    void setSessionType(unsigned int sessionType) override;
    // The token label's 32 bytes, blank padding kept.
    TRVString getLabel() override;

    // Only "SlotManager": the base class's names are not accepted.
    static TRVString getClassName();
    bool isKindOf(const TRVString& name) const override;
    TRVString getInstanceName() const override;

    // The matchers of the certificate indexes; key is narrowed to the
    // index's key class (TRVDBException 571002 for another).
    virtual bool compareSignature(const x509_certificate& certificate, const asn_object& key);
    virtual bool compareIssuerAndSerialNumber(const x509_certificate& certificate, const asn_object& key);
    virtual bool compareUnsignedCertificate(const x509_certificate& certificate, const asn_object& key);
    // key (an asn_UTF8String) holds the same UTF-8 bytes as the label.
    virtual bool compareLabels(const TRVBuffer& label, const asn_object& key);
    virtual bool compareSubjectName(const x509_certificate& certificate, const asn_object& key);
    virtual bool compareSubjectPublicKeyInfo(const x509_certificate& certificate, const asn_object& key);

    // Opens the slot's session when none is open, read/write when the
    // session type is not 0.
    void openSession();

    // The token's objects of the class (private keys: only CKA_PRIVATE
    // ones), in the token's order; true when the list is not empty.
    bool findAllItems(CK_OBJECT_CLASS objectClass, PKCS11HandleList& handles);
    // The first object of the class whose CKA_VALUE, CKA_ID or CKA_LABEL
    // (by kind) has the value's bytes, with its CKA_ID.  An empty value
    // finds nothing by MATCH_ID.
    bool findItem(CK_OBJECT_CLASS objectClass, MatchKind kind, const TRVBuffer& value, CK_OBJECT_HANDLE& handle,
                  TRVBuffer& id);
    // Reads a certificate object and matches it; on a match gives its
    // CKA_ID, CKA_VALUE and CKA_LABEL.  A value that does not decode raises
    // TRVASNException.
    bool getCert(CK_OBJECT_HANDLE object, MatchKind kind, const asn_object& key, TRVBuffer& id, TRVBuffer& value,
                 TRVBuffer& label);
    bool findCert(CK_OBJECT_HANDLE object, MatchKind kind, const asn_object& key);
    // The UTF-8 bytes of a label (an asn_UTF8String).
    void convertLabel(TRVBuffer& out, const asn_object& label);

    // Creates the token's certificate object of the item (CKA_ID the SHA-1
    // of its RSA modulus, leading zero bytes removed) and gives its CKA_ID
    // when id is not null.
    bool makeCertItem(const TRVCertItem& item, TRVBuffer* id);
    // True when no certificate on the token shares the item's label,
    // signature, TBSCertificate or issuer and serial number; otherwise
    // raises 577009, 577010, 577011 or 577012, the first rule broken by
    // the first certificate that breaks any.
    bool isUnique(const TRVCertItem& item);

    TRVKeyItem* makeKeyItem(CK_OBJECT_HANDLE object);
    // The item of a token key given as a FORMAT_PKCS11 key, found by its
    // object id; null when the token holds none.
    TRVKeyItem* makeKeyItem(const TRVKRYKey& key);
    TRVCertItem* makeCertItem(const TRVBuffer& value, const TRVBuffer& label);
    TRVCertItem* makeCertItem(CK_OBJECT_HANDLE object);

    TRVMutex& getMutex() { return m_impl->mutex; }
    PKCS11Client* getClient() { return m_impl->client; }
    CK_SLOT_ID getSlotId() const { return m_impl->slotId; }
    // The client clears it through this reference when the session is lost.
    CK_SESSION_HANDLE& getSessionHandle() { return m_impl->sessionHandle; }
    // The name of the slot's library in the library table.
    const TRVString& getLibraryName() const { return m_impl->library; }

private:
    SlotManager& operator=(const SlotManager&) = delete;

    // What the certificate index selects.
    MatchKind certMatchKind(unsigned char index, bool unique) const;
    bool matchesCertificate(MatchKind kind, const x509_certificate& certificate, const asn_object& key);
    TRVCertItem* makeMatchingCertItem(CK_OBJECT_HANDLE certificate, MatchKind kind, const asn_object& key);
    TRVKeyCertItem* makeKeyCertItem(CK_OBJECT_HANDLE certificate, MatchKind kind, const asn_object& key);
    // A matching certificate's value and label, and the private key of its
    // CKA_ID: false when either is missing.
    bool findPairKey(CK_OBJECT_HANDLE certificate, MatchKind kind, const asn_object& key, TRVBuffer& value,
                     TRVBuffer& label, CK_OBJECT_HANDLE& privateKey);
    void requireLogin();
    // 577007 "Login is required to <what>" unless a user is logged in.
    void requireLoginTo(const char* what);
    void destroy(CK_OBJECT_HANDLE object);
    bool destroyPair(CK_OBJECT_HANDLE certificate, MatchKind kind, const asn_object& key);
    // The login test of a deletion, then every certificate on the token.
    PKCS11HandleList certificatesToDelete();
    void fillIterator(SlotManagerHandleIterator& iterator, std::initializer_list<CK_OBJECT_CLASS> classes);
    static CK_OBJECT_CLASS objectClassOf(TRVKRYKey::Type type);
    void readAttributes(CK_OBJECT_HANDLE object, const PKCS11AttributeTemplate& request,
                        PKCS11AttributeTemplate& result);

    SlotManagerImpl* m_impl;
};

#endif
