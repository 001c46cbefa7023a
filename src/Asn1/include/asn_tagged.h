/*
 * asn_tagged<T, Base>: what the two context-tagging wrappers (asn_explicit,
 * asn_implicit) share.  The wrapper holds the inner value as its only child
 * and lets it answer the OPTIONAL and DEFAULT questions, so an inner value
 * that is absent and OPTIONAL, or equal to its DEFAULT, is not written.
 */
#ifndef ASN_TAGGED_H
#define ASN_TAGGED_H

#include "asn_composite.h"

#include <cstring>

// The type name of a tagged wrapper: the inner type's name followed by the
// suffix, cut to the 15 characters the type-name field holds.
inline void asn_tagged_type_name(char (&out)[16], const char* inner, const char* suffix)
{
    size_t n = strnlen(inner, 15);
    memcpy(out, inner, n);
    size_t s = strnlen(suffix, 15 - n);
    memcpy(out + n, suffix, s);
    out[n + s] = '\0';
}

template <class T, class Base>
class asn_tagged : public Base {
public:
    // The inner value: what callers read and set.
    T& value() { return m_value; }
    const T& value() const { return m_value; }
    T* operator->() { return &m_value; }
    const T* operator->() const { return &m_value; }

    int get_child_count() const override { return m_value.get_child_count(); }
    int is_polymorphic() const override { return 0; }
    int is_optional() const override { return m_value.is_optional(); }
    int is_defaultable() const override { return m_value.is_defaultable(); }
    asn_object* get_default_value() const override { return m_value.get_default_value(); }
    int is_default_value() const override { return m_value.is_default_value(); }
    void set_optional(int flag) override
    {
        asn_object::set_optional(flag);
        m_value.set_optional(flag);
    }

protected:
    asn_tagged(security_t sec, const char* suffix) : Base(sec), m_value(ASN_ORDINARY)
    {
        // Every object of one tagged type shares one name.
        static char name[16];
        static const bool named = (asn_tagged_type_name(name, m_value.get_type_name(), suffix), true);
        (void)named;
        this->set_type_name(name);
        this->m_forms |= asn_object::FORM_FORWARDS;
    }
    ~asn_tagged() override {}

    T m_value;
};

#endif
