// A key with its certificate under one label.  Key, certificate DER and
// label DER are held as values, as in the single items.
#ifndef TRVKEYCERTITEM_H
#define TRVKEYCERTITEM_H

#include "trvcertitem.h"
#include "trvkeyitem.h"

class TRVKeyCertItemImpl;

class TRV_EXPORT TRVKeyCertItem
{
public:
    TRVKeyCertItem(const TRVKeyItem& keyItem, const TRVCertItem& certItem, const asn_UTF8String& label);
    // The label comes from the certificate item; the key item's is not used.
    TRVKeyCertItem(const TRVKeyItem& keyItem, const TRVCertItem& certItem);
    TRVKeyCertItem(const TRVKRYKey& key, const TRVBuffer& certificateDER, const asn_UTF8String& label);
    TRVKeyCertItem(const TRVKeyCertItem& other);
    TRVKeyCertItem& operator=(const TRVKeyCertItem& other);
    virtual ~TRVKeyCertItem();

    TRVKeyItem getKeyItem() const;
    TRVCertItem getCertItem() const;
    TRVKRYKey getKey() const;
    TRVBuffer getCertificateDER() const;
    x509_certificate& getCertificate(x509_certificate& certificate) const;
    asn_UTF8String& getLabel(asn_UTF8String& label) const;
    TRVBuffer getLabel() const;

    void setKey(const TRVKRYKey& key);
    // The item's key; the label stays.
    void setKey(const TRVKeyItem& keyItem);
    void setCertificate(const x509_certificate& certificate);
    // The item's certificate; the label stays.
    void setCertificate(const TRVCertItem& certItem);
    void setLabel(const asn_UTF8String& label);

private:
    TRVKeyCertItemImpl* m_impl;
};

#endif
