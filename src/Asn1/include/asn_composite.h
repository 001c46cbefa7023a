/*
 * asn_composite: a constructed value with an ordered list of registered
 * children.  The children are not owned: a record type declares them as
 * members and registers them in its constructor in definition order.
 *
 * The composite is present exactly when every child is valid (present,
 * DEFAULT or OPTIONAL) and at least one child is present or has a DEFAULT,
 * or when empty is permitted.
 *
 * A record's members are found through its type's shared table
 * (asn_child_table), so registering them takes no memory of the object's
 * own; a composite whose children are not its type's usual members (put
 * before the others, elsewhere in memory, or a list's elements) holds them
 * in a block of its own.
 *
 * A member held by asn_lazy (asn_lazy.h) is made only when it is needed:
 * get_child and the loops that must see it make it, while those for which
 * a fresh member changes nothing (presence, invalidation, a SEQUENCE's
 * write, a read past the end of the contents) pass over it.
 */
#ifndef ASN_COMPOSITE_H
#define ASN_COMPOSITE_H

#include "asn_child_table.h"
#include "asn_object.h"

class asn_composite;
template <class... Members>
void asn_register_members(asn_composite& record, Members&... members);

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
    // that knows how many it registers (the usual growth would give a
    // one-member wrapper four).  Members found through a shared table need
    // no block: then the size is only kept for a block made later.
    void reserve_children(int n);

    asn_object* get_child(int i) const { return (i >= 0 && i < m_child_count) ? child_at(i) : nullptr; }
    // Child i, or null for a lazy member not made yet, which is as a fresh
    // member would be (absent); null too out of range.
    // The children registered, whatever get_child_count says of the type.
    int registered_count() const { return m_child_count; }
    asn_object* peek_child(int i) const { return (i >= 0 && i < m_child_count) ? peek_at(i) : nullptr; }
    asn_object* operator[](int i) const { return get_child(i); }

protected:
    template <class... Members>
    friend void asn_register_members(asn_composite& record, Members&... members);

    // Child i, 0 <= i < m_child_count; a lazy member is made first.
    asn_object* child_at(int i) const
    {
        return m_has_block ? m_children[i] : m_table->make_child(this, i);
    }
    // Child i, 0 <= i < m_child_count; null for a lazy member not made yet.
    asn_object* peek_at(int i) const
    {
        return m_has_block ? m_children[i] : m_table->child(this, i);
    }

    // The contents of the element being decoded: a copy of the view, limited
    // to the contents length in the definite form.
    // (Inline, as finish_contents: every constructed element's decode asks.)
    r_buffer_t contents_of(const r_buffer_t& view, unsigned long length) const
    {
        r_buffer_t contents(view);
        if (!is_indefinite_encoding())
            contents.length = length;
        return contents;
    }
    // Moves the view past the decoded contents; in the definite form
    // unread contents give ASN_UNCONSUMED_DATA.  (The indefinite form's
    // end-of-contents marker is left for read.)
    int finish_contents(r_buffer_t& view, const r_buffer_t& contents, unsigned long length) const
    {
        if (is_indefinite_encoding()) {
            view.length = contents.length;
        } else {
            if (contents.length != 0)
                return ASN_UNCONSUMED_DATA;
            view.length -= length;
        }
        view.data = contents.data;
        return 0;
    }
    // True while the contents still hold an element.
    bool more_contents(const r_buffer_t& contents) const
    {
        return is_indefinite_encoding() ? !check_EOC(contents) : contents.length != 0;
    }

    // Makes room in the own block for one more child; the children are
    // unchanged on failure.
    void grow_children();
    void adopt(asn_object* child)
    {
        child->set_parent(this);
        if (get_security() == ASN_SENSITIVE)
            child->set_secure(ASN_SENSITIVE);
    }
    // register_child without the presence check, for a decoder that adds
    // children it has just read (each is present, so the check could only
    // confirm what read then sets; done per element it makes long lists
    // quadratic).
    void append_child(asn_object* child);
    // The k children registered in one step, then one presence check
    // (asn_register_members, which passes its call site's last table).
    // A lazy member comes as its holder's address with asn_child_table::kLazy
    // set and its maker in makers (which may be null when there is none).
    void register_members(asn_object* const* children, int k, asn_child_table::last_t* last = nullptr,
                          const asn_lazy_slot::maker_t* makers = nullptr);
    // For a list: its children (the elements) are always in its own block.
    void keep_children_in_own_block() { m_own_block_only = 1; }
    // For a list: its first n elements go into room inside the list object,
    // which needs no block of its own (most names, RDNs and extension lists
    // are short, and a name's read makes one list per RDN); more move to a
    // block from the C library.
    void use_inline_room(asn_object** room, int n)
    {
        m_children = room;
        m_room = static_cast<unsigned>(n);
        m_has_block = 1;
        m_inline_room = 1;
    }

    // The own block's size (0 while there is none), and what
    // reserve_children asked for before there was one.
    int child_capacity() const { return m_has_block ? static_cast<int>(m_room) : 0; }
    int child_reserve() const { return m_has_block ? 0 : static_cast<int>(m_room); }

    // The largest own block, in children.
    static const int max_room = (1 << 28) - 1;

    int m_child_count;
    // Packed with the flags so that a composite adds 16 bytes to an object:
    // the own block's capacity while there is one, before that the reserve.
    unsigned m_room : 28;
    unsigned m_has_block : 1;
    unsigned m_inline_room : 1;   // the own block is room inside the object
    unsigned m_empty_permitted : 1;
    unsigned m_own_block_only : 1;
    union {
        asn_object** m_children;          // m_has_block: the own block
        const asn_child_table* m_table;   // otherwise (null without children)
    };

private:
    void add_children(asn_object* const* children, int k, asn_child_table::last_t* last,
                      const asn_lazy_slot::maker_t* makers);
    bool share_table(asn_object* const* children, int k, asn_child_table::last_t* last,
                     const asn_lazy_slot::maker_t* makers);
    void make_block(int capacity);
};

#endif
