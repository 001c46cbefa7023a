/*
 * Keeps a key, a certificate and one label together as a copyable store item. Certificate and
 * label are held as DER: the getters that return buffers hand back the stored encoding, and those
 * that fill an ASN.1 object decode it on each call. An item can be put together from a key item
 * and a certificate item and taken apart into either again. Each item owns one heap-allocated
 * implementation object, which copying clones.
 */
#include "trvkeycertitem.h"

#include "trvasnutility.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "x509_certificate.h"

namespace {

const char* const s_unit = "trvcms/src/trvkeycertitem";

} // namespace

// The constructors fill this by position, in the order key, certificate, label. The last two have
// the same type, so swapping them would still compile and would silently exchange certificate and
// label.
class TRVKeyCertItemImpl
{
public:
    TRVKRYKey m_key;
    TRVBuffer m_certificate;
    TRVBuffer m_label;
};

// The label argument decides; the labels held by the key item and the certificate item are both
// ignored.
TRVKeyCertItem::TRVKeyCertItem(const TRVKeyItem& keyItem, const TRVCertItem& certItem, const asn_UTF8String& label)
    : m_impl(nullptr)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON,
                        "TRVKeyCertItem::TRVKeyCertItem(TRVKeyItem&,TRVCertItem&,asn_UTF8String&)");
    m_impl = new TRVKeyCertItemImpl{keyItem.getKey(), certItem.getCertificateDER(), TRVASNUtility::getDEREncoding(label)};
}

// The label comes from the certificate item, already encoded, and the key item's own label is
// dropped.
TRVKeyCertItem::TRVKeyCertItem(const TRVKeyItem& keyItem, const TRVCertItem& certItem)
    : m_impl(nullptr)
{
    // The trace names this constructor as the three-argument one.
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON,
                        "TRVKeyCertItem::TRVKeyCertItem(TRVKeyItem&,TRVCertItem&,asn_UTF8String&)");
    m_impl = new TRVKeyCertItemImpl{keyItem.getKey(), certItem.getCertificateDER(), certItem.getLabel()};
}

// The certificate bytes are stored without being parsed here; they are first decoded when
// getCertificate is called.
TRVKeyCertItem::TRVKeyCertItem(const TRVKRYKey& key, const TRVBuffer& certificateDER, const asn_UTF8String& label)
    : m_impl(nullptr)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON,
                        "TRVKeyCertItem::TRVKeyCertItem(TRVKRYKey&,TRVBuffer&,asn_UTF8String&)");
    m_impl = new TRVKeyCertItemImpl{key, certificateDER, TRVASNUtility::getDEREncoding(label)};
}

// Dereferences the other item's implementation without a test, relying on each constructor having
// set it.
TRVKeyCertItem::TRVKeyCertItem(const TRVKeyCertItem& other)
    : m_impl(nullptr)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::TRVKeyCertItem(TRVKeyCertItem&)");
    m_impl = new TRVKeyCertItemImpl(*other.m_impl);
}

TRVKeyCertItem& TRVKeyCertItem::operator=(const TRVKeyCertItem& other)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::operator=(TRVKeyCertItem&)");
    if (this != &other) {
        // The copy is made before the old state is deleted, so if copying throws, this item keeps
        // its former value.
        TRVKeyCertItemImpl* copy = new TRVKeyCertItemImpl(*other.m_impl);
        delete m_impl;
        m_impl = copy;
    }
    return *this;
}

TRVKeyCertItem::~TRVKeyCertItem()
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::~TRVKeyCertItem()");
    delete m_impl;
}

// The label is decoded because the TRVKeyItem constructor takes an ASN.1 string, which it encodes
// again. The result is a separate item: setting its key or label later does not change this one.
TRVKeyItem TRVKeyCertItem::getKeyItem() const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::getKeyItem()");
    asn_UTF8String label;
    TRVASNUtility::setDEREncoding(m_impl->m_label.get(), label);
    return TRVKeyItem(m_impl->m_key, label);
}

// Carries the same label as the result of getKeyItem, since only one is stored.
TRVCertItem TRVKeyCertItem::getCertItem() const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::getCertItem()");
    asn_UTF8String label;
    TRVASNUtility::setDEREncoding(m_impl->m_label.get(), label);
    return TRVCertItem(m_impl->m_certificate, label);
}

TRVKRYKey TRVKeyCertItem::getKey() const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::getKey()");
    return m_impl->m_key;
}

TRVBuffer TRVKeyCertItem::getCertificateDER() const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::getCertificateDER()");
    return m_impl->m_certificate;
}

// Decodes into the caller's object and returns that same object, so the call can be used inside an
// expression.
x509_certificate& TRVKeyCertItem::getCertificate(x509_certificate& certificate) const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::getCertificate(x509_certificate&)");
    TRVASNUtility::setDEREncoding(m_impl->m_certificate.get(), certificate);
    return certificate;
}

asn_UTF8String& TRVKeyCertItem::getLabel(asn_UTF8String& label) const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::getLabel(asn_UTF8String&)");
    TRVASNUtility::setDEREncoding(m_impl->m_label.get(), label);
    return label;
}

// This is the label's DER encoding with its tag and length, not the bare text. Use the overload
// above to get the string.
TRVBuffer TRVKeyCertItem::getLabel() const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::getLabel()");
    return m_impl->m_label;
}

void TRVKeyCertItem::setKey(const TRVKRYKey& key)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::setKey(TRVKRYKey&)");
    m_impl->m_key = key;
}

// Takes only the key. This item keeps its label even when the key item has a different one.
void TRVKeyCertItem::setKey(const TRVKeyItem& keyItem)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::setKey(TRVKeyItem&)");
    m_impl->m_key = keyItem.getKey();
}

// Replaces the certificate alone and does not compare it with the stored key, so the caller must
// keep the two matching.
void TRVKeyCertItem::setCertificate(const x509_certificate& certificate)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::setCertificate(x509_certificate&)");
    m_impl->m_certificate = TRVASNUtility::getDEREncoding(certificate);
}

void TRVKeyCertItem::setCertificate(const TRVCertItem& certItem)
{
    // This trace name has no closing parenthesis; trace readers match it as it is.
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::setCertificate(TRVCertItem&");
    // The certificate item's label is not taken over; setLabel is the way to change it.
    m_impl->m_certificate = certItem.getCertificateDER();
}

void TRVKeyCertItem::setLabel(const asn_UTF8String& label)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyCertItem::setLabel(asn_UTF8String&)");
    m_impl->m_label = TRVASNUtility::getDEREncoding(label);
}
