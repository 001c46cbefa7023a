/*
 * asn_primitive: base of the universal primitive types.  It accepts the
 * primitive form only, with a definite length.
 */
#ifndef ASN_PRIMITIVE_H
#define ASN_PRIMITIVE_H

#include "asn_object.h"

class asn_primitive : public asn_object {
public:
    explicit asn_primitive(security_t sec = ASN_ORDINARY);

protected:
    // The DEFAULT object of a primitive seen as its own class, or null.
    template <class T>
    const T* default_as() const
    {
        return is_defaultable() ? dynamic_cast<const T*>(get_default_value()) : nullptr;
    }

    // The typed set_default_value forms: a new T with this object's tag,
    // class and sensitivity, given the value by its set_value, installed.
    template <class T, class... Args>
    int install_default(Args... args)
    {
        T* value = new T(get_security());
        value->init_identifier(get_tag(), get_class());
        const int rc = value->set_value(args...);
        if (rc != 0) {
            delete value;
            return rc;
        }
        set_default_value(static_cast<asn_object*>(value));
        return 0;
    }
};

#endif
