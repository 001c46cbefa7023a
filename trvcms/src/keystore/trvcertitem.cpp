/*
 * Holds a certificate and its label as two DER encodings behind a private implementation object.
 * Values given as objects are encoded when stored and decoded again on each request, so callers
 * never share an object with the item. Each item owns its implementation alone, and copying
 * duplicates both buffers.
 */
#include "trvcertitem.h"

#include "trvasnutility.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "x509_certificate.h"

namespace {

const char* const s_unit = "trvcms/src/trvcertitem";

} // namespace

class TRVCertItemImpl
{
public:
    // Both buffers hold DER, the label included, so neither is plain text.
    TRVBuffer m_certificate;
    TRVBuffer m_label;
};

TRVCertItem::TRVCertItem(const x509_certificate& certificate, const asn_UTF8String& label)
    : m_impl(nullptr)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON,
                        "TRVCertItem::TRVCertItem(x509_certificate&,asn_UTF8String&)");
    m_impl = new TRVCertItemImpl{TRVASNUtility::getDEREncoding(certificate), TRVASNUtility::getDEREncoding(label)};
}

TRVCertItem::TRVCertItem(const TRVBuffer& certificateDER, const asn_UTF8String& label)
    : m_impl(nullptr)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::TRVCertItem(TRVBuffer&,asn_UTF8String&)");
    // The given bytes are stored without being parsed; getCertificate is where they are first
    // decoded.
    m_impl = new TRVCertItemImpl{certificateDER, TRVASNUtility::getDEREncoding(label)};
}

TRVCertItem::TRVCertItem(const TRVCertItem& other)
    : m_impl(nullptr)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::TRVCertItem(TRVCertItem&)");
    m_impl = new TRVCertItemImpl(*other.m_impl);
}

TRVCertItem& TRVCertItem::operator=(const TRVCertItem& other)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::operator=(TRVCertItem&)");
    if (this != &other) {
        // The copy is made before the old state is deleted, so an exception while copying leaves
        // this item unchanged. Self-assignment skips the work.
        TRVCertItemImpl* copy = new TRVCertItemImpl(*other.m_impl);
        delete m_impl;
        m_impl = copy;
    }
    return *this;
}

TRVCertItem::~TRVCertItem()
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::~TRVCertItem()");
    delete m_impl;
}

TRVBuffer TRVCertItem::getCertificateDER() const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::getCertificateDER()");
    return m_impl->m_certificate;
}

x509_certificate& TRVCertItem::getCertificate(x509_certificate& certificate) const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::getCertificate(x509_certificate&)");
    // Decodes into the caller's object and returns that same object, so the reference lives only
    // as long as the argument does.
    TRVASNUtility::setDEREncoding(m_impl->m_certificate.get(), certificate);
    return certificate;
}

asn_UTF8String& TRVCertItem::getLabel(asn_UTF8String& label) const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::getLabel(asn_UTF8String&)");
    TRVASNUtility::setDEREncoding(m_impl->m_label.get(), label);
    return label;
}

TRVBuffer TRVCertItem::getLabel() const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::getLabel()");
    // This overload returns the encoded label, tag and length included; the one taking an
    // asn_UTF8String gives the decoded value.
    return m_impl->m_label;
}

void TRVCertItem::setCertificate(const x509_certificate& certificate)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::setCertificate(x509_certificate&)");
    // The encoding is complete before the member is assigned, so a failure to encode keeps the old
    // certificate.
    m_impl->m_certificate = TRVASNUtility::getDEREncoding(certificate);
}

void TRVCertItem::setLabel(const asn_UTF8String& label)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVCertItem::setLabel(asn_UTF8String&)");
    m_impl->m_label = TRVASNUtility::getDEREncoding(label);
}
