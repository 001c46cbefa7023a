#include "asn_octetstring.h"

asn_octetstring::asn_octetstring(security_t sec) : asn_primitive(sec), m_value(sec)
{
    init_identifier(4, ASN_UNIVERSAL);
    set_type_name("OCTETSTRING");
    set_forms(1, 1, 1);
}

asn_octetstring::~asn_octetstring() = default;

void asn_octetstring::terminate()
{
    m_value.append(static_cast<unsigned char>(0));
    --m_value.length;
}

int asn_octetstring::decode_value(r_buffer_t& view, unsigned long length)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_value.clear();
    if (!is_constructed_encoding()) {
        m_value.append(view.data, length);
        view.skip(length);
    } else {
        // Segments are OCTET STRINGs, possibly constructed themselves; read
        // bounds their nesting through the view's depth.
        const bool indefinite = is_indefinite_encoding();
        r_buffer_t segments(view);
        if (!indefinite)
            segments.length = length;
        asn_octetstring segment(get_security());
        while (indefinite ? !check_EOC(segments) : segments.length != 0) {
            const int rc = segment.read(segments);
            if (rc != 0)
                return rc;
            m_value.append(segment.m_value);
        }
        if (indefinite) {
            view.data = segments.data;
            view.length = segments.length;
        } else {
            view.skip(length);
        }
    }
    terminate();
    set_value_valid();
    return 0;
}

int asn_octetstring::encode_value(buffer_t& buffer) const
{
    buffer.append(m_value);
    return 0;
}

void asn_octetstring::set_default_value(asn_object* value)
{
    asn_primitive::set_default_value(value);
}

void asn_octetstring::set_secure(security_t sec)
{
    asn_primitive::set_secure(sec);
    m_value.set_security(sec);
}

const buffer_t* asn_octetstring::value_buffer() const
{
    if (is_present())
        return &m_value;
    const asn_octetstring* def = default_as<asn_octetstring>();
    return def ? &def->m_value : nullptr;
}

int asn_octetstring::get_value(const unsigned char*& bytes, unsigned long& length) const
{
    const buffer_t* from = value_buffer();
    if (!from)
        return ASN_VALUE_NOT_SET;
    bytes = from->data;
    length = from->length;
    return 0;
}

int asn_octetstring::set_value(const unsigned char* bytes, unsigned long length)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_value.clear();
    m_value.append(bytes, length);
    terminate();
    set_value_valid();
    return 0;
}

int asn_octetstring::set_default_value(const unsigned char* bytes, unsigned long length)
{
    return install_default<asn_octetstring>(bytes, length);
}
