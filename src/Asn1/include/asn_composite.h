/*
 * asn_composite: a constructed value with an ordered list of registered
 * children.  The children are not owned: a record type declares them as
 * members and registers them in its constructor in definition order.
 *
 * The composite is present exactly when every child is valid (present,
 * DEFAULT or OPTIONAL) and at least one child is present or has a DEFAULT,
 * or when empty is permitted.
 */
#ifndef ASN_COMPOSITE_H
#define ASN_COMPOSITE_H

#include "asn_object.h"

class asn_composite : public asn_object {
public:
    explicit asn_composite(security_t sec = ASN_ORDINARY);
    asn_composite(int capacity, security_t sec);
    ~asn_composite() override;

    void check_valid(int deep) override;
    void invalidate_value(invalidate_t how) override;
    int emptyi() override;
    int get_child_count() const override;
    int display(buffer_t& buffer) const override;
    int normalize() override;
    int is_valid(int deep = 0) const override;
    using asn_object::check_encode_flags;
    int check_encode_flags() const override;
    void display_state_flags(buffer_t& buffer, int indent) const override;

    virtual int register_child(asn_object* child);          // 39
    virtual int register_child_before(asn_object* child);   // 40
    virtual int get_empty_permitted() const;                // 41
    virtual void set_empty_permitted(int flag);             // 42

    // Room for n children in one block of exactly that size, for a type
    // that knows how many it registers (each composite of a decoded value
    // has one; the usual growth would give a one-member wrapper four).
    void reserve_children(int n);

    asn_object* get_child(int i) const;
    asn_object* operator[](int i) const { return get_child(i); }

protected:
    // The contents of the element being decoded: a copy of the view, limited
    // to the contents length in the definite form.
    r_buffer_t contents_of(const r_buffer_t& view, unsigned long length) const;
    // Moves the view past the decoded contents; in the definite form
    // unread contents give ASN_UNCONSUMED_DATA.  (The indefinite form's
    // end-of-contents marker is left for read.)
    int finish_contents(r_buffer_t& view, const r_buffer_t& contents, unsigned long length) const;
    // True while the contents still hold an element.
    bool more_contents(const r_buffer_t& contents) const
    {
        return is_indefinite_encoding() ? !check_EOC(contents) : contents.length != 0;
    }

    // Makes room for one more child; the children are unchanged on failure.
    void grow_children();
    void adopt(asn_object* child);
    // register_child without the presence check, for a decoder that adds
    // children it has just read (each is present, so the check could only
    // confirm what read then sets; done per element it makes long lists
    // quadratic).
    void append_child(asn_object* child);

    int m_empty_permitted;
    int m_child_count;
    int m_child_capacity;
    asn_object** m_children;
};

#endif
