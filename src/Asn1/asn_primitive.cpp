#include "asn_primitive.h"

asn_primitive::asn_primitive(security_t sec) : asn_object(sec)
{
    set_forms(1, 0, 0);
}

void asn_primitive::set_class(int cls)
{
    if (cls != get_class() && default_in_place())
        get_default_value();
    asn_object::set_class(cls);
}

void asn_primitive::set_tag(unsigned long tag)
{
    if (tag != get_tag() && default_in_place())
        get_default_value();
    asn_object::set_tag(tag);
}

void asn_primitive::hold_default_in_place()
{
    asn_object::set_default_value(nullptr);
    m_defaultable = 1;
}

// Making the DEFAULT object changes no value and no encoding: it is what
// the object already answered with.
void asn_primitive::keep_default(asn_object* value) const
{
    asn_primitive* self = const_cast<asn_primitive*>(this);
    self->extras().default_value = value;
    value->set_parent(self);
}

int asn_primitive::matches_default_in_place(const unsigned char* contents, unsigned long length) const
{
    if (!is_present() || is_encoding_as_read())
        return asn_object::is_default_value();
    const security_t sec = (get_security() == ASN_SENSITIVE || get_cache_security() == ASN_SENSITIVE)
                               ? ASN_SENSITIVE
                               : ASN_ORDINARY;
    alignas(16) unsigned char room[32];
    buffer_t mine(room, sizeof room, sec);
    if (get_encoding(mine) != 0)
        return 0;
    return static_cast<const r_buffer_t&>(mine) == r_buffer_t(contents, length);
}
