/*
 * asn_explicit<T, n>: a component tagged [n] EXPLICIT.  The element is a
 * constructed context-specific [n] holding the inner value's complete DER
 * element.  The wrapper is present exactly when its inner value is, so a
 * version 1 certificate's [0] Version (an INTEGER equal to its DEFAULT 0) and
 * an empty OPTIONAL [3] extension list are not written.
 */
#ifndef ASN_EXPLICIT_H
#define ASN_EXPLICIT_H

#include "asn_sequence.h"
#include "asn_tagged.h"

template <class T, unsigned long N>
class asn_explicit : public asn_tagged<T, asn_sequence> {
public:
    explicit asn_explicit(security_t sec = ASN_ORDINARY) : asn_tagged<T, asn_sequence>(sec, "-E")
    {
        this->set_tag(N);
        this->set_class(ASN_CONTEXT);
        this->set_empty_permitted(0);
        this->reserve_children(1);
        this->register_child(&this->m_value);
    }
    ~asn_explicit() override {}
};

#endif
