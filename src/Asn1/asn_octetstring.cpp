#include "asn_octetstring.h"

asn_octetstring::asn_octetstring(security_t sec) : asn_primitive(sec), m_value(sec)
{
    init_identifier(4, ASN_UNIVERSAL);
    set_type_name("OCTETSTRING");
    set_forms(1, 1, 1);
}

asn_octetstring::~asn_octetstring() = default;

int asn_octetstring::decode_value(r_buffer_t& view, unsigned long length)
{
    // Within its own read the value is already invalid, and the read marks
    // it valid at its end.
    const bool own_read = m_reading;
    if (!own_read)
        invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_value.clear();
    if (!is_constructed_encoding()) {
        m_value.assign(view.data, length);
        view.skip(length);
    } else {
        // Segments are OCTET STRINGs, possibly constructed themselves; read
        // bounds their nesting through the view's depth.  They are joined in
        // a growing buffer, so the value is made once at its exact size.
        const bool indefinite = is_indefinite_encoding();
        r_buffer_t segments(view);
        if (!indefinite)
            segments.length = length;
        asn_octetstring segment(get_security());
        buffer_t joined(get_security());
        while (indefinite ? !check_EOC(segments) : segments.length != 0) {
            const int rc = segment.read(segments);
            if (rc != 0)
                return rc;
            joined.append(segment.m_value.data(), segment.m_value.length());
        }
        m_value.assign(joined.data, joined.length);
        if (indefinite) {
            view.data = segments.data;
            view.length = segments.length;
        } else {
            view.skip(length);
        }
    }
    if (!own_read) {
        set_value_valid();
        return 0;
    }
    // Contents read in the primitive form are written back as they are:
    // the read need not encode them to compare.
    if (!m_decoded_constructed && !m_decoded_indefinite)
        m_encoding_valid = ENCODING_UNCHANGED;
    return 0;
}

int asn_octetstring::encode_value(buffer_t& buffer) const
{
    buffer.append(m_value.data(), m_value.length());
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

const asn_small_bytes* asn_octetstring::value_buffer() const
{
    if (is_present())
        return &m_value;
    const asn_octetstring* def = default_as<asn_octetstring>();
    return def ? &def->m_value : nullptr;
}

int asn_octetstring::get_value(const unsigned char*& bytes, unsigned long& length) const
{
    const asn_small_bytes* from = value_buffer();
    if (!from)
        return ASN_VALUE_NOT_SET;
    bytes = from->data();
    length = from->length();
    return 0;
}

int asn_octetstring::set_value(const unsigned char* bytes, unsigned long length)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_value.assign(bytes, length);
    set_value_valid();
    return 0;
}

int asn_octetstring::set_default_value(const unsigned char* bytes, unsigned long length)
{
    return install_default<asn_octetstring>(bytes, length);
}
