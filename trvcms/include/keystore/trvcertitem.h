// A labelled certificate as a token store hands it out and takes it in.
// Certificate and label are kept as DER, never as live ASN.1 objects.
#ifndef TRVCERTITEM_H
#define TRVCERTITEM_H

#include "asn_strings.h"
#include "trvbuffer.h"

class x509_certificate;
class TRVCertItemImpl;

class TRV_EXPORT TRVCertItem
{
public:
    TRVCertItem(const x509_certificate& certificate, const asn_UTF8String& label);
    // Keeps the bytes unchecked; getCertificate finds out whether they decode.
    TRVCertItem(const TRVBuffer& certificateDER, const asn_UTF8String& label);
    TRVCertItem(const TRVCertItem& other);
    TRVCertItem& operator=(const TRVCertItem& other);
    virtual ~TRVCertItem();

    TRVBuffer getCertificateDER() const;
    x509_certificate& getCertificate(x509_certificate& certificate) const;
    asn_UTF8String& getLabel(asn_UTF8String& label) const;
    TRVBuffer getLabel() const;

    void setCertificate(const x509_certificate& certificate);
    void setLabel(const asn_UTF8String& label);

private:
    TRVCertItemImpl* m_impl;
};

#endif
