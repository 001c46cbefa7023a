/*
 * Keeps an ordered list of child elements and derives its own presence from theirs. The child
 * pointers come from a table shared by objects of the same type, from inline room, or from a heap
 * block of this object's own. Registration goes through add_children, which tries the table first
 * and otherwise makes room in an own block; then the cached encoding is dropped and check_valid
 * decides presence anew. Lazy members can stay unmade in the table, so the walks that use peek_at
 * skip null children.
 */
#include "asn_composite.h"
#include "asn_read_budget.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

asn_composite::asn_composite(security_t sec)
    : asn_object(sec), m_child_count(0), m_room(0), m_has_block(0), m_inline_room(0), m_empty_permitted(1),
      m_own_block_only(0),
      m_children(nullptr)
{
    set_forms(0, 1, 1);
    m_encode_constructed = 1;
}

asn_composite::asn_composite(int capacity, security_t sec) : asn_composite(sec)
{
    if (capacity > 0)
        reserve_children(capacity);
}

asn_composite::~asn_composite()
{
    // Only a heap block belongs to this object. Without a block m_room is just a noted wish, and
    // nothing was charged for it.
    if (m_has_block && !m_inline_room) {
        asn_read_budget::credit(sizeof(asn_object*) * m_room);
        std::free(m_children);
    }
}

// An own block of exactly `capacity` pointers holding the children, which
// are unchanged on failure.
void asn_composite::make_block(int capacity)
{
    // Tested before the multiplication below, so the size is computed from a bounded capacity.
    if (capacity > max_room)
        throw "Out of memory in asn_composite::register_child";
    const unsigned long size = sizeof(asn_object*) * static_cast<unsigned long>(capacity);
    const bool heap = m_has_block && !m_inline_room;
    void* block = heap ? std::realloc(m_children, size) : std::malloc(size);
    if (!block)
        throw "Out of memory in asn_composite::register_child";
    // Charged once the allocation has succeeded and before the old block is credited, so for a
    // moment the budget counts both blocks. The credit below needs the old m_room, which is why
    // m_room changes last.
    asn_read_budget::charge(size);
    if (heap) {
        asn_read_budget::credit(sizeof(asn_object*) * m_room);
        m_children = static_cast<asn_object**>(block);
    } else if (m_inline_room) {
        std::memcpy(block, m_children, sizeof(asn_object*) * static_cast<unsigned long>(m_child_count));
        m_children = static_cast<asn_object**>(block);
        m_inline_room = 0;
    } else {
        // Children held in the shared table are fetched one by one for this object. m_children is
        // set only after the loop, when no more lookups in m_table are needed.
        auto* children = static_cast<asn_object**>(block);
        for (int i = 0; i < m_child_count; ++i)
            children[i] = m_table->make_child(this, i);
        m_children = children;
    }
    m_room = static_cast<unsigned>(capacity);
    m_has_block = 1;
}

void asn_composite::grow_children()
{
    if (m_child_count < child_capacity())
        return;
    // A noted reservation above the count is allocated exactly, with no doubling.
    if (child_reserve() > m_child_count) {
        make_block(child_reserve());
        return;
    }
    // Doubling keeps a decoded list of n elements at O(n) copying.  The
    // first block holds two: most short lists (a CRL entry's reason code
    // and invalidity date) have one or two elements, and the C library's
    // smallest block holds three pointers.
    const int held = std::max(m_child_count, child_capacity());
    // Compared with half the limit so that doubling cannot pass max_room. If three children sit in
    // a shared table and the capacity is lower, held is 3 and the new block has room for 6; an
    // empty object gets 2.
    if (held > max_room / 2)
        throw "Out of memory in asn_composite::register_child";
    make_block(held < 2 ? 2 : 2 * held);
}

void asn_composite::reserve_children(int n)
{
    if (n <= child_capacity())
        return;
    // With no block yet, the number is only noted in m_room, so an object whose children all fit
    // the shared table never allocates. The larger of the old and new wishes is kept.
    if (!m_has_block && !m_own_block_only && n <= USHRT_MAX) {
        m_room = static_cast<unsigned>(std::max(child_reserve(), n));
        return;
    }
    make_block(n);
}

// The children take the next entries of this type's shared table when they
// are where it says; true when they did.
bool asn_composite::share_table(asn_object* const* children, int k, asn_child_table::last_t* last,
                                const asn_lazy_slot::maker_t* makers)
{
    // Once an object has a block it does not go back to a table.
    if (m_own_block_only || m_has_block)
        return false;
    // An object without children passes null, since it has no table yet to continue from.
    const asn_child_table* table = asn_child_table::extend(last, m_child_count ? m_table : nullptr,
                                                           typeid(*this), this, children, makers, k);
    if (!table)
        return false;
    m_table = table;
    return true;
}

namespace {

asn_lazy_slot* lazy_holder(asn_object* child)
{
    // A child pointer with the kLazy bit set is really the address of a slot; the bit must be
    // masked off before use.
    const auto at = reinterpret_cast<std::uintptr_t>(child);
    return (at & asn_child_table::kLazy) ? reinterpret_cast<asn_lazy_slot*>(at & ~asn_child_table::kLazy)
                                         : nullptr;
}

}  // namespace

void asn_composite::add_children(asn_object* const* children, int k, asn_child_table::last_t* last,
                                 const asn_lazy_slot::maker_t* makers)
{
    const bool shared = share_table(children, k, last, makers);
    // Written as a subtraction so that the sum cannot overflow before the INT_MAX test. With 3
    // children, room for 4 and k = 2, 3 > 2 and a block is made.
    if (!shared && m_child_count > child_capacity() - k) {
        if (m_child_count > INT_MAX - k)
            throw "Out of memory in asn_composite::register_child";
        // Single children arrive one after another and need the doubling of grow_children; a group
        // has a known size and gets just that, or the reservation if larger.
        if (k == 1)
            grow_children();
        else
            make_block(std::max<int>(m_child_count + k, child_reserve()));
    }
    for (int i = 0; i < k; ++i) {
        asn_object* child = children[i];
        if (asn_lazy_slot* holder = lazy_holder(child)) {
            // The slot must know its parent before make() below, which takes the new member's
            // security and parent link from it.
            holder->attach(this);
            // The shared table can stand for an unmade member, so it stays unmade until somebody
            // asks for it.
            if (shared)
                continue;
            // An own block holds objects: the member is made now.
            child = holder->make(makers[i]);
        }
        if (!shared)
            m_children[m_child_count + i] = child;
        adopt(child);
    }
    // Raised only after the loop, because the index of each stored child is counted from the old
    // value.
    m_child_count += k;
}

void asn_composite::append_child(asn_object* child)
{
    // An object restricted to its own block bypasses the table. Unlike register_members, this
    // method itself calls neither invalidate_encoding nor check_valid.
    if (!m_own_block_only) {
        add_children(&child, 1, nullptr, nullptr);
        return;
    }
    grow_children();
    m_children[m_child_count] = child;
    adopt(child);
    ++m_child_count;
}

void asn_composite::register_members(asn_object* const* children, int k, asn_child_table::last_t* last,
                                     const asn_lazy_slot::maker_t* makers)
{
    if (k <= 0)
        return;
    // The whole group is added first, so that presence is evaluated once, over all the new
    // members.
    add_children(children, k, last, makers);
    invalidate_encoding();
    check_valid(0);
}

// A new child changes the contents even when it changes no presence (an
// element that is present from its construction, such as NULL or an empty
// list), so the cached encodings up the chain are stale either way.
int asn_composite::register_child(asn_object* child)
{
    register_members(&child, 1);
    return 0;
}

int asn_composite::register_child_before(asn_object* child)
{
    grow_children();
    // The move needs the free slot grow_children has just ensured: children 0 to 2 go to 1 to 3,
    // and the new one becomes child 0.
    std::memmove(m_children + 1, m_children, sizeof(asn_object*) * m_child_count);
    m_children[0] = child;
    ++m_child_count;
    adopt(child);
    invalidate_encoding();
    return 0;
}

int asn_composite::get_empty_permitted() const { return m_empty_permitted; }

void asn_composite::set_empty_permitted(int flag)
{
    m_empty_permitted = flag ? 1 : 0;
    // The flag alone can change presence: an object with no children turns absent when it is
    // cleared and present when it is set.
    check_valid(0);
}

int asn_composite::get_child_count() const { return m_child_count; }

// Presence follows from the children. One invalid child makes the object absent; otherwise it is
// present if some child is present or has a default, or if emptiness is permitted. With two absent
// OPTIONAL children counted stays 0, so m_empty_permitted decides.
void asn_composite::check_valid(int deep)
{
    if (m_child_count == 0 && !m_empty_permitted) {
        invalidate_value(ASN_INVALIDATE_PARENT);
        return;
    }
    int counted = 0;
    for (int i = 0; i < m_child_count; ++i) {
        const asn_object* child = peek_at(i);
        if (!child)
            continue;   // a lazy member not made: absent and OPTIONAL or unchosen
        if (!child->is_valid(deep)) {
            if (is_present())
                invalidate_value(ASN_INVALIDATE_PARENT);
            return;
        }
        if (child->is_present() || child->is_defaultable())
            ++counted;
    }
    if (counted || m_empty_permitted) {
        // set_value_valid has the parent check itself too, so it is called only on a real change.
        if (!is_present())
            set_value_valid();
    } else {
        invalidate_value(ASN_INVALIDATE_PARENT);
    }
}

void asn_composite::invalidate_value(invalidate_t how)
{
    // Children get ASN_INVALIDATE_SELF, with which asn_object does not call back the parent's
    // check. ASN_INVALIDATE_PARENT leaves their values alone, and check_valid relies on that when
    // it marks only this object absent.
    if (how != ASN_INVALIDATE_PARENT)
        for (int i = 0; i < m_child_count; ++i)
            if (asn_object* child = peek_at(i))
                child->invalidate_value(ASN_INVALIDATE_SELF);
    asn_object::invalidate_value(ASN_INVALIDATE_PARENT);
}

int asn_composite::emptyi()
{
    for (int i = 0; i < m_child_count; ++i)
        if (asn_object* child = peek_at(i))
            if (const int rc = child->emptyi())
                return rc;
    return 0;
}

int asn_composite::normalize()
{
    // Stops at the first failure; children before it stay normalized.
    for (int i = 0; i < m_child_count; ++i)
        if (asn_object* child = peek_at(i))
            if (const int rc = child->normalize())
                return rc;
    return 0;
}

int asn_composite::is_valid(int deep) const
{
    if (deep) {
        // A deep check re-evaluates presence all the way down first.
        auto* self = const_cast<asn_composite*>(this);
        // Children go first because the count in the object's own check depends on their presence.
        // A deep check can therefore change presence although the method is const.
        for (int i = 0; i < m_child_count; ++i)
            if (asn_object* child = peek_at(i))
                child->check_valid(deep);
        self->check_valid(0);
    }
    return is_present() || is_defaultable() || is_optional();
}

int asn_composite::display(buffer_t& buffer) const
{
    buffer.append("COMPOSITE-OBJECT(tag=");
    buffer.append_int(static_cast<long>(get_tag()));
    buffer.append(", class=");
    buffer.append_int(get_class());
    buffer.append(") {");
    for (int i = 0; i < m_child_count; ++i)
        if (const int rc = child_at(i)->display(buffer))
            return rc;
    return 0;
}

int asn_composite::check_encode_flags() const
{
    // An invalid encoding promises nothing about the children. A valid one requires a valid
    // encoding in each made child that is required or present, and the call with 1 carries the
    // test down the tree.
    if (!is_encoding_valid())
        return 1;
    for (int i = 0; i < m_child_count; ++i) {
        const asn_object* child = peek_at(i);
        if (!child)
            continue;
        const bool required = !child->is_optional() && !child->is_defaultable();
        if ((required || child->is_present()) && !child->check_encode_flags(1))
            return 0;
    }
    return 1;
}

void asn_composite::display_state_flags(buffer_t& buffer, int indent) const
{
    asn_object::display_state_flags(buffer, indent);
    for (int i = 0; i < m_child_count; ++i)
        child_at(i)->display_state_flags(buffer, indent + 2);
}
