#include "asn_sequence.h"

asn_sequence::asn_sequence(security_t sec) : asn_composite(sec)
{
    init_identifier(16, ASN_UNIVERSAL);
    set_type_name("SEQUENCE");
    m_forms |= FORM_IN_ORDER;
}

asn_sequence::asn_sequence(int capacity, security_t sec) : asn_composite(capacity, sec)
{
    init_identifier(16, ASN_UNIVERSAL);
    set_type_name("SEQUENCE");
    m_forms |= FORM_IN_ORDER;
}

asn_sequence::~asn_sequence() = default;

int asn_sequence::decode_value(r_buffer_t& view, unsigned long length)
{
    r_buffer_t contents = contents_of(view, length);
    for (int i = 0; i < m_child_count; ++i) {
        asn_object* child = peek_at(i);
        // A lazy member is made only for an element that may be its own.
        if (!child && !more_contents(contents))
            continue;
        if (const int rc = (child ? child : child_at(i))->read(contents))
            return rc;
    }
    return finish_contents(view, contents, length);
}

int asn_sequence::encode_value(buffer_t& buffer) const
{
    for (int i = 0; i < m_child_count; ++i)
        if (const asn_object* child = peek_at(i))
            if (const int rc = child->write(buffer))
                return rc;
    return 0;
}
