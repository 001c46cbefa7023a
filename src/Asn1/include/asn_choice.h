/*
 * asn_choice: CHOICE.  The alternatives are registered in definition order;
 * reading selects the first alternative that reads the element, writing
 * writes the selected one.  A CHOICE has no identifier of its own.  The
 * values of alternatives that are not selected are kept but not written.
 */
#ifndef ASN_CHOICE_H
#define ASN_CHOICE_H

#include "asn_composite.h"

class asn_choice : public asn_composite {
public:
    explicit asn_choice(security_t sec = ASN_ORDINARY);
    ~asn_choice() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;   // throws
    int encode_value(buffer_t& buffer) const override;                   // throws
    void check_valid(int deep) override;
    int is_polymorphic() const override;
    void set_tag(unsigned long tag) override;   // throws
    int normalize() override;
    int is_encoding_valid() const override;
    int read(r_buffer_t& view) override;
    int write(buffer_t& buffer) const override;
    using asn_composite::check_encode_flags;
    int check_encode_flags() const override;
    void display_state_flags(buffer_t& buffer, int indent) const override;

    virtual void set_tag_unchecked(unsigned long tag);   // 43

    // ASN_SELECTION_OUT_OF_RANGE unless 0 <= i < number of alternatives.
    int select(int i);
    // As select, for an alternative about to be read: that read settles
    // its presence and the CHOICE's (absent until then), so no deep walk
    // of the alternative decides them first.
    int select_for_read(int i);
    int selected() const { return m_selected; }
    asn_object* get_selected() const { return get_child(m_selected); }

protected:
    int m_selected;

private:
    int change_selection(int i, bool& changed);
};

#endif
