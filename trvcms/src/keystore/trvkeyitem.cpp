/*
 * Pairs a key with a label as a copyable store item. The label is encoded to DER when it is set,
 * and is then handed out either as those bytes or decoded into the caller's string. Each item owns
 * its implementation object, and copying or assigning clones it.
 */
#include "trvkeyitem.h"

#include "trvasnutility.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char* const s_unit = "trvcms/src/trvkeyitem";

} // namespace

// The constructor fills these by position, so the order of the members has to match its
// initializer.
class TRVKeyItemImpl
{
public:
    TRVKRYKey m_key;
    TRVBuffer m_label;
};

TRVKeyItem::TRVKeyItem(const TRVKRYKey& key, const asn_UTF8String& label)
    : m_impl(nullptr)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyItem::TRVKeyItem(TRVKRYKey&,asn_UTF8String&)");
    m_impl = new TRVKeyItemImpl{key, TRVASNUtility::getDEREncoding(label)};
}

TRVKeyItem::TRVKeyItem(const TRVKeyItem& other)
    : m_impl(nullptr)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyItem::TRVKeyItem(TRVKeyItem&)");
    m_impl = new TRVKeyItemImpl(*other.m_impl);
}

TRVKeyItem& TRVKeyItem::operator=(const TRVKeyItem& other)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyItem::operator=(TRVKeyItem&)");
    if (this != &other) {
        // Cloning comes before the delete, so a throw while copying leaves this item as it was.
        TRVKeyItemImpl* copy = new TRVKeyItemImpl(*other.m_impl);
        delete m_impl;
        m_impl = copy;
    }
    return *this;
}

TRVKeyItem::~TRVKeyItem()
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyItem::~TRVKeyItem()");
    delete m_impl;
}

TRVKRYKey TRVKeyItem::getKey() const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyItem::getKey()");
    return m_impl->m_key;
}

// Decodes the stored label on each call and returns the object passed in.
asn_UTF8String& TRVKeyItem::getLabel(asn_UTF8String& label) const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyItem::getLabel(asn_UTF8String&)");
    TRVASNUtility::setDEREncoding(m_impl->m_label.get(), label);
    return label;
}

// Returns the encoded label, tag and length included, and not plain text.
TRVBuffer TRVKeyItem::getLabel() const
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyItem::getLabel()");
    return m_impl->m_label;
}

void TRVKeyItem::setKey(const TRVKRYKey& key)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyItem::setKey(TRVKRYKey&)");
    m_impl->m_key = key;
}

// Encodes at once, so later changes to the caller's string do not reach the item.
void TRVKeyItem::setLabel(const asn_UTF8String& label)
{
    TRVTraceScope scope(s_unit, __LINE__, TRVTRACE_COMMON, "TRVKeyItem::setLabel(asn_UTF8String&)");
    m_impl->m_label = TRVASNUtility::getDEREncoding(label);
}
