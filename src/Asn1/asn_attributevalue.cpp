#include "asn_attributevalue.h"

asn_attributeValue::asn_attributeValue(security_t sec) : asn_directoryString(sec) {}

asn_attributeValue::~asn_attributeValue() = default;

// Any element but an end-of-contents marker, which is no value.
bool asn_attributeValue::check_type(unsigned long tag, int cls) const
{
    return tag != 0 || cls != ASN_UNIVERSAL;
}

// An identifier that is no string code set is kept as it is; the value then
// has no code set.
void asn_attributeValue::set_tag(unsigned long tag)
{
    // Within its own read, with no DEFAULT to keep, the encoding is already
    // invalid all the way up: a string identifier only sets the code set,
    // tag, form and class, as the general path below would (every name's
    // read takes this step for each of its attributes).
    if (m_reading && m_encoding_valid == ENCODING_INVALID && !is_defaultable() && check_accepted_codeset(tag)) {
        m_codeset = tag;
        store_tag(tag);
        m_encode_constructed = 0;
        m_class = ASN_UNIVERSAL;
        return;
    }
    if (check_accepted_codeset(tag)) {
        asn_directoryString::set_tag(tag);
        return;
    }
    m_codeset = ASN_CODESET_NONE;
    asn_object::set_tag(tag);
}

int asn_attributeValue::decode_value(r_buffer_t& view, unsigned long length)
{
    const bool string = !is_constructed_encoding() &&
                        asn_directoryString::check_type(get_tag(), ASN_UNIVERSAL) &&
                        get_class() == ASN_UNIVERSAL;
    m_encode_constructed = 0;
    if (string)
        return asn_directoryString::decode_value(view, length);
    // Opaque: the contents are not interpreted, so their end must be known.
    if (is_indefinite_encoding())
        return ASN_INDEFINITE_NOT_ALLOWED;
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_codeset = ASN_CODESET_NONE;
    m_value.clear();
    m_value.append(view.data, length);
    terminate();
    view.skip(length);
    m_encode_constructed = is_constructed_encoding() != 0;
    set_value_valid();
    return 0;
}

int asn_attributeValue::set_codeset(unsigned long codeset)
{
    const int rc = asn_directoryString::set_codeset(codeset);
    if (rc == 0) {
        m_encode_constructed = 0;
        set_class(ASN_UNIVERSAL);
    }
    return rc;
}

int asn_attributeValue::normalize()
{
    return is_opaque() ? 0 : asn_directoryString::normalize();
}

bool asn_attributeValue::is_opaque() const
{
    return is_present() && m_codeset == ASN_CODESET_NONE;
}
