// A labelled key as a token key store hands it out and takes it in.  The
// label is kept as the DER of a UTF8String, never as a live ASN.1 object;
// copies share the key bytes and the label bytes.
#ifndef TRVKEYITEM_H
#define TRVKEYITEM_H

#include "asn_strings.h"
#include "trvbuffer.h"
#include "trvkrykey.h"

class TRVKeyItemImpl;

class TRV_EXPORT TRVKeyItem
{
public:
    TRVKeyItem(const TRVKRYKey& key, const asn_UTF8String& label);
    TRVKeyItem(const TRVKeyItem& other);
    // Builds the new record before it lets the old one go.
    TRVKeyItem& operator=(const TRVKeyItem& other);
    virtual ~TRVKeyItem();

    TRVKRYKey getKey() const;
    // Decodes the stored label into the given object and returns it.
    asn_UTF8String& getLabel(asn_UTF8String& label) const;
    // The label's DER.
    TRVBuffer getLabel() const;

    void setKey(const TRVKRYKey& key);
    void setLabel(const asn_UTF8String& label);

private:
    TRVKeyItemImpl* m_impl;
};

#endif
