// The key store of one PKCS #11 slot's token, as the PKCS #11 plug-in
// implements it: labelled keys, certificates and key-certificate pairs go
// in and out as store items; the user logs in; and the slot hands out a
// crypto provider bound to its token.
//
// Item results are new objects owned by the caller, null when nothing
// matches; container results are new owning containers, empty when nothing
// matches.  A private key item's key has format FORMAT_PKCS11 and carries a
// TRVPKCS11ASNKeyRecord; the key material stays on the token.
#ifndef TRVSLOTMANAGER_H
#define TRVSLOTMANAGER_H

#include "asn_object.h"
#include "trvbuffer.h"
#include "trvcertitem.h"
#include "trvcertitemcontainer.h"
#include "trvclassidentity.h"
#include "trvkeycertitem.h"
#include "trvkeycertitemcontainer.h"
#include "trvkeyitem.h"
#include "trvkeyitemcontainer.h"
#include "trvstring.h"

#include <cstdint>
#include <utility>

class TRVKRYAlgorithmFactory;

class TRV_EXPORT TRVSlotManager
{
public:
    // What the key object of a certificate lookup is.
    enum CertUniqueIndex : unsigned char {
        CERT_LABEL = 0,                     // the item label, an asn_UTF8String
        CERT_SIGNATURE = 1,                 // the signature value, an asn_bitstring
        CERT_UNSIGNED_CERTIFICATE = 2,      // the TBSCertificate
        CERT_ISSUER_AND_SERIAL_NUMBER = 3   // an IssuerAndSerialNumber
    };
    enum CertMultiIndex : unsigned char {
        CERT_ALL = 0,                       // the key object is ignored
        CERT_SUBJECT_NAME = 1,              // an asn_x500name
        CERT_SUBJECT_PUBLIC_KEY_INFO = 2    // a SubjectPublicKeyInfo
    };
    // As the certificate indexes, applied to the item's certificate.
    enum KeyCertUniqueIndex : unsigned char {
        KEY_CERT_LABEL = 0,
        KEY_CERT_SIGNATURE = 1,
        KEY_CERT_UNSIGNED_CERTIFICATE = 2,
        KEY_CERT_ISSUER_AND_SERIAL_NUMBER = 3
    };
    enum KeyCertMultiIndex : unsigned char {
        KEY_CERT_ALL = 0,
        KEY_CERT_SUBJECT_NAME = 1,
        KEY_CERT_SUBJECT_PUBLIC_KEY_INFO = 2
    };
    // Keys are found by label (an asn_UTF8String) or all at once; the
    // index value itself is not examined.
    enum KeyUniqueIndex : unsigned char {};
    enum KeyMultiIndex : unsigned char {};

    // Each slot manager has one iterator class per item kind; its getNext
    // operations accept only their own kind.
    class TRV_EXPORT Iterator
    {
    public:
        Iterator() = default;
        virtual ~Iterator();
        TRV_DECLARE_ROOT_IDENTITY();

    protected:
        Iterator(const Iterator&) = default;
        Iterator& operator=(const Iterator&) = default;
    };

    TRVSlotManager() = default;
    virtual ~TRVSlotManager();

    // A new slot manager of the same slot and session type.
    virtual TRVSlotManager* duplicate() const = 0;
    virtual bool isReadOnly() = 0;
    virtual bool isTokenPresent() = 0;
    // True while the user is not logged in.
    virtual bool isLogInRequired() = 0;

    virtual Iterator* getKeyIterator() = 0;
    virtual Iterator* getCertIterator() = 0;
    virtual Iterator* getKeyCertIterator() = 0;
    // The next item, null at the end.
    virtual TRVKeyItem* getNextKeyItem(Iterator& iterator) = 0;
    virtual TRVCertItem* getNextCertItem(Iterator& iterator) = 0;
    virtual TRVKeyCertItem* getNextKeyCertItem(Iterator& iterator) = 0;

    virtual TRVKeyItem* getItem(KeyUniqueIndex index, const asn_object& key) = 0;
    virtual TRVCertItem* getItem(CertUniqueIndex index, const asn_object& key) = 0;
    virtual TRVKeyCertItem* getItem(KeyCertUniqueIndex index, const asn_object& key) = 0;
    virtual TRVKeyItemContainer* getItems(KeyMultiIndex index, const asn_object& key) = 0;
    virtual TRVCertItemContainer* getItems(CertMultiIndex index, const asn_object& key) = 0;
    virtual TRVKeyCertItemContainer* getItems(KeyCertMultiIndex index, const asn_object& key) = 0;
    // The size of what the matching getItems returns.
    virtual unsigned int getItemCount(KeyMultiIndex index, const asn_object& key) = 0;
    virtual unsigned int getItemCount(CertMultiIndex index, const asn_object& key) = 0;
    virtual unsigned int getItemCount(KeyCertMultiIndex index, const asn_object& key) = 0;

    virtual bool insertItem(const TRVKeyItem& item) = 0;
    virtual bool insertItem(const TRVCertItem& item) = 0;
    virtual bool insertItem(const TRVKeyCertItem& item) = 0;
    virtual bool updateItem(const TRVKeyItem& oldItem, const TRVKeyItem& newItem) = 0;
    virtual bool updateItem(const TRVCertItem& oldItem, const TRVCertItem& newItem) = 0;
    virtual bool updateItem(const TRVKeyCertItem& oldItem, const TRVKeyCertItem& newItem) = 0;
    virtual bool deleteItem(const TRVKeyItem& item) = 0;
    virtual bool deleteItem(const TRVCertItem& item) = 0;
    virtual bool deleteItem(const TRVKeyCertItem& item) = 0;
    virtual bool deleteItem(KeyUniqueIndex index, const asn_object& key) = 0;
    virtual bool deleteItem(CertUniqueIndex index, const asn_object& key) = 0;
    virtual bool deleteItem(KeyCertUniqueIndex index, const asn_object& key) = 0;
    // (0, number of items deleted).
    virtual std::pair<int32_t, int32_t> deleteItems(KeyMultiIndex index, const asn_object& key) = 0;
    virtual std::pair<int32_t, int32_t> deleteItems(CertMultiIndex index, const asn_object& key) = 0;
    virtual std::pair<int32_t, int32_t> deleteItems(KeyCertMultiIndex index, const asn_object& key) = 0;

    // A new provider whose operations run on this slot's token, owned by the
    // caller; it stays usable after the slot manager and its manager go.
    virtual TRVKRYAlgorithmFactory* getTRVKRYAlgorithmFactory() = 0;
    // The key item of the new private key, which stays on the token.
    virtual TRVKeyItem* generateRSAKeyPair(unsigned int modulusBits) = 0;
    virtual TRVKeyItem* generateDSAKeyPair(unsigned int primeBits) = 0;

    // Logs the user in unless already logged in.
    virtual void login(const TRVBuffer& pin) = 0;
    // Logs the user out when logged in.
    virtual void logout() = 0;
    virtual void setPassword(const TRVBuffer& oldPin, const TRVBuffer& newPin) = 0;
    // For sessions opened afterwards; 0 read-only, other values read/write.
    virtual void setSessionType(unsigned int sessionType) = 0;
    // The token's 32-character label.
    virtual TRVString getLabel() = 0;

    TRV_DECLARE_ROOT_IDENTITY();

protected:
    TRVSlotManager(const TRVSlotManager&) = default;
    TRVSlotManager& operator=(const TRVSlotManager&) = default;
};

#endif
