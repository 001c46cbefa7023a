/*
 * asn_sorted: SET semantics over the registered children.  Children are
 * written in the order of their tag numbers (a stable sort; classes and
 * encodings are not compared), so the elements of a SET OF, which share one
 * tag, keep the order in which they were added or decoded.
 * asn_set: SET, universal tag 17.
 */
#ifndef ASN_SET_H
#define ASN_SET_H

#include "asn_composite.h"

class asn_sorted : public asn_composite {
public:
    explicit asn_sorted(security_t sec = ASN_ORDINARY);
    ~asn_sorted() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
    void invalidate_value(invalidate_t how) override;

    virtual int sort_children() const;   // 43

protected:
    mutable int m_sorted;
    // Owned array, children not owned; null while the registration order
    // is the tag order.
    mutable asn_object** m_sorted_children;
    mutable int m_sorted_count;

private:
    bool in_tag_order() const;
    int offer(r_buffer_t& contents, unsigned char* taken, int& last_failure, int& index);
};

class asn_set : public asn_sorted {
public:
    explicit asn_set(security_t sec = ASN_ORDINARY);
    ~asn_set() override;
};

#endif
