/*
 * asn_implicit<T, n>: a component tagged [n] IMPLICIT.  The inner value's
 * contents are written under the context-specific identifier [n] in place of
 * its own; primitive or constructed follows the inner type, and so do the
 * form permissions and presence.  A type without a tag of its own (a CHOICE,
 * a character string that picks its tag by code set) cannot be tagged
 * implicitly.
 */
#ifndef ASN_IMPLICIT_H
#define ASN_IMPLICIT_H

#include "asn_tagged.h"

template <class T, unsigned long N>
class asn_implicit : public asn_tagged<T, asn_composite> {
    typedef asn_tagged<T, asn_composite> tagged;

public:
    explicit asn_implicit(security_t sec = ASN_ORDINARY) : tagged(sec, "-I")
    {
        if (this->m_value.is_polymorphic())
            throw "ASN.1 error - attempt to implicitly tag polymorphic object";
        this->reserve_children(1);
        this->register_child(&this->m_value);
        this->set_tag(N);
        this->set_class(ASN_CONTEXT);
        this->set_empty_permitted(0);
    }
    ~asn_implicit() override {}

    int decode_value(r_buffer_t& view, unsigned long length) override
    {
        // The identifier was read by this wrapper; the inner decoder needs
        // the form it had (segmented strings, indefinite lists).
        asn_object::pass_decoded_form(*this, this->m_value);
        const unsigned char* contents = view.data;
        const int rc = this->m_value.decode_value(view, length);
        // The inner value keeps the contents read, as this wrapper does.
        if (rc == 0 && !this->m_decoded_constructed && !this->m_decoded_indefinite)
            asn_object::keep_read_encoding(this->m_value, contents, length);
        // read marks what it decoded as set; the inner value was decoded
        // without a read of its own (an OPTIONAL list would otherwise stay
        // absent and be dropped when written).
        if (rc == 0)
            this->m_value.set_value_valid();
        return rc;
    }
    // The inner value's contents are written here without a write of its
    // own; it counts as encoded, like every other member written.  (A read
    // compares the contents it read with these, which writes nothing.)
    int encode_value(buffer_t& buffer) const override
    {
        const int rc = this->m_value.encode_value(buffer);
        if (rc == 0 && !this->m_reading)
            asn_object::mark_written(this->m_value);
        return rc;
    }
    int is_primitive_permitted() const override { return this->m_value.is_primitive_permitted(); }
    int is_constructed_permitted() const override { return this->m_value.is_constructed_permitted(); }
    int is_indefinite_permitted() const override { return this->m_value.is_indefinite_permitted(); }
    int is_constructed_encoding() const override { return this->m_value.is_constructed_encoding(); }
    int is_indefinite_encoding() const override { return this->m_value.is_indefinite_encoding(); }
    int is_constructed() const override { return this->m_value.is_constructed(); }
    int is_present() const override { return this->m_value.is_present(); }
};

#endif
