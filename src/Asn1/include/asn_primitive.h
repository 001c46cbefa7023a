/*
 * asn_primitive: base of the universal primitive types.  It accepts the
 * primitive form only, with a definite length.
 *
 * A type whose DEFAULT value is small keeps it in its own fields: the
 * object is defaultable without a DEFAULT object, and the DEFAULT object is
 * made, owned and parented like one given to set_default_value the first
 * time get_default_value() is asked for.  From then on that object is the
 * DEFAULT (a caller may change it through the pointer).
 */
#ifndef ASN_PRIMITIVE_H
#define ASN_PRIMITIVE_H

#include "asn_object.h"

class asn_primitive : public asn_object {
public:
    explicit asn_primitive(security_t sec = ASN_ORDINARY);

    // The DEFAULT object answers with the identifier it was made with, so
    // one still held in place is made before the identifier changes.
    void set_class(int cls) override;
    void set_tag(unsigned long tag) override;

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
        T* value = new_default<T>();
        const int rc = value->set_value(args...);
        if (rc != 0) {
            delete value;
            return rc;
        }
        set_default_value(static_cast<asn_object*>(value));
        return 0;
    }

    // The DEFAULT value is the one the derived type holds in place.
    bool default_in_place() const { return m_defaultable && !default_object(); }
    // Drops a DEFAULT object and marks this object defaultable by a value
    // the caller then keeps in place.
    void hold_default_in_place();
    // is_default_value against the contents octets of a DEFAULT held in
    // place: this value is encoded as it would be to compare it with a
    // DEFAULT object's encoding, in scratch space.
    int matches_default_in_place(const unsigned char* contents, unsigned long length) const;
    // The DEFAULT object made from the value held in place, as
    // install_default would have made it, kept as this object's DEFAULT.
    template <class T, class... Args>
    asn_object* make_default(Args... args) const
    {
        T* value = new_default<T>();
        value->set_value(args...);
        keep_default(value);
        return value;
    }

private:
    // A DEFAULT object with no value yet: this object's identifier and
    // sensitivity.
    template <class T>
    T* new_default() const
    {
        T* value = new T(get_security());
        value->init_identifier(get_tag(), get_class());
        return value;
    }
    void keep_default(asn_object* value) const;
};

#endif
