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
