#include "asn_any.h"

asn_any::asn_any(security_t sec)
    : asn_object(sec), m_raw(sec), m_syntax(nullptr), m_preparse(nullptr), m_preencode(nullptr)
{
    set_type_name("ANY");
    set_forms(1, 1, 0);
}

asn_any::~asn_any() = default;

int asn_any::decode_value(r_buffer_t& view, unsigned long length)
{
    if (m_syntax)
        return ASN_SPECIFIC_SYNTAX_ESTABLISHED;
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_raw.clear();
    m_raw.append(view.data, length);
    view.skip(length);
    // The contents are kept as they came, so a primitive value writes back
    // these very octets: the read need not encode them to compare.
    if (m_reading && !is_constructed_encoding() && !is_indefinite_encoding())
        m_encoding_valid = ENCODING_UNCHANGED;
    return 0;
}

int asn_any::encode_value(buffer_t& buffer) const
{
    if (m_syntax)
        return ASN_SPECIFIC_SYNTAX_ESTABLISHED;
    buffer.append(m_raw);
    return 0;
}

void asn_any::check_valid(int deep)
{
    if (!m_syntax)
        return;
    const bool valid = m_syntax->is_valid(deep);
    if (valid && !is_present())
        set_value_valid();
    else if (!valid && is_present())
        // Only the ANY itself: the object that reported the change keeps its
        // members, and invalidating it again would ask this ANY once more.
        asn_object::invalidate_value(ASN_INVALIDATE_CHILDREN);
}

void asn_any::invalidate_value(invalidate_t how)
{
    if (m_syntax && how == ASN_INVALIDATE_CHILDREN)
        m_syntax->invalidate_value(ASN_INVALIDATE_SELF);
    asn_object::invalidate_value(how);
}

// Any identifier but universal tag 0, which is the end-of-contents marker
// (X.690 8.1.5) and never a value: an OPTIONAL ANY at the end of an
// indefinite-length element must leave the marker to its enclosing read.
bool asn_any::check_type(unsigned long tag, int cls) const
{
    return tag != 0 || cls != ASN_UNIVERSAL;
}

void asn_any::set_secure(security_t sec)
{
    asn_object::set_secure(sec);
    m_raw.set_security(sec);
    if (sec == ASN_SENSITIVE && m_syntax)
        m_syntax->set_secure(sec);
}

int asn_any::read(r_buffer_t& view)
{
    if (preread_hook() || m_preparse)
        release_read_marks();
    if (preread_t hook = preread_hook())
        hook(this, view);
    if (m_preparse)
        if (const int rc = m_preparse(this))
            return rc;
    if (m_syntax) {
        const int rc = m_syntax->read(view);
        if (postread_t hook = postread_hook()) {
            release_read_marks();
            hook(this, view, rc);
        }
        return rc;
    }
    const int rc = read_element(view, false);
    if (rc == 0)
        m_encode_constructed = m_decoded_constructed;
    // A write runs the pre-encode hook, which may change what it writes.
    if (rc == 0 && m_preencode)
        read_not_as_written();
    return rc;
}

int asn_any::write(buffer_t& buffer) const
{
    if (m_preencode)
        if (const int rc = m_preencode(const_cast<asn_any*>(this)))
            return rc;
    return m_syntax ? m_syntax->write(buffer) : asn_object::write(buffer);
}

int asn_any::get_value(const unsigned char*& bytes, unsigned long& length) const
{
    if (m_syntax)
        return ASN_SPECIFIC_SYNTAX_ESTABLISHED;
    if (!is_present() && !is_defaultable())
        return ASN_VALUE_NOT_SET;
    bytes = m_raw.data;
    length = m_raw.length;
    return 0;
}

int asn_any::set_value(const unsigned char* bytes, unsigned long length)
{
    if (m_syntax)
        return ASN_SPECIFIC_SYNTAX_ESTABLISHED;
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_raw.clear();
    m_raw.append(bytes, length);
    set_value_valid();
    return 0;
}

void asn_any::set_syntax(asn_object* syntax)
{
    if (m_syntax) {
        m_syntax->set_parent(nullptr);
        m_syntax->invalidate_value(ASN_INVALIDATE_CHILDREN);
    }
    m_syntax = syntax;
    // What the ANY writes has changed even where its presence has not.
    invalidate_encoding();
    if (!syntax)
        return;
    syntax->set_parent(this);
    check_valid(0);
    if (get_security() == ASN_SENSITIVE)
        syntax->set_secure(ASN_SENSITIVE);
}
