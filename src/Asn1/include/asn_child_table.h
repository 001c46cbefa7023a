/*
 * asn_child_table: the children of every object of one record type, as
 * distances from the composite to its members, shared by all of them.
 *
 * A record registers members at the same places in every object of its
 * type, so one table per registering class (and per table it extends, for
 * a class registering after its base) serves them all and the object holds
 * only a pointer to it.  A table is made the first time a class registers
 * and never changes or goes away; each later registration is checked
 * against it member by member, so an object whose members sit elsewhere
 * gets no table and keeps its own block instead.  The tables are made
 * lock-free and read without locks from any thread.
 *
 * A member held by asn_lazy is registered by its holder's address with
 * bit 0 set (a holder sits on an 8-byte boundary); the table keeps that
 * bit in its distance, and the holder type's maker beside it.
 */
#ifndef ASN_CHILD_TABLE_H
#define ASN_CHILD_TABLE_H

#include "asn_lazy.h"

#include <atomic>
#include <cstdint>
#include <typeinfo>

class asn_object;

class asn_child_table {
public:
    // The most children one table holds; a composite with more keeps its
    // own block (no record has nearly as many members).
    static const int max_count = 64;

    // The table holding prior's children (none when prior is null) and then
    // `added`, if each of the k added children is where the table `type`
    // registered after prior says it is for an object at `base`.  Null when
    // one is not, or when no table can be made.
    // makers[i] makes a lazy member (null for the others).
    static const asn_child_table* extend(const asn_child_table* prior, const std::type_info& type,
                                         const void* base, asn_object* const* added,
                                         const asn_lazy_slot::maker_t* makers, int k);

    // A place for the table one registering call site took last, so that
    // the next object it registers is checked against that table alone
    // before any search (a record type makes many objects in a row).
    typedef std::atomic<const asn_child_table*> last_t;
    // extend, trying and then keeping the table in `last` (when not null).
    static const asn_child_table* extend(last_t* last, const asn_child_table* prior,
                                         const std::type_info& type, const void* base,
                                         asn_object* const* added, const asn_lazy_slot::maker_t* makers, int k)
    {
        if (last) {
            const asn_child_table* t = last->load(std::memory_order_acquire);
            if (t && t->m_prior == prior && t->m_type == &type && t->m_added == k && t->holds(base, added))
                return t;
        }
        const asn_child_table* t = extend(prior, type, base, added, makers, k);
        if (t && last)
            last->store(t, std::memory_order_release);
        return t;
    }

    int count() const { return m_count; }
    // Child i; null for a lazy member not made yet.
    asn_object* child(const void* base, int i) const
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + m_offsets[i];
        if (!(at & kLazy))
            return reinterpret_cast<asn_object*>(at);
        return reinterpret_cast<const asn_lazy_slot*>(at & ~kLazy)->made();
    }
    // Child i, a lazy member made first.
    asn_object* make_child(const void* base, int i) const
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + m_offsets[i];
        if (!(at & kLazy))
            return reinterpret_cast<asn_object*>(at);
        return reinterpret_cast<const asn_lazy_slot*>(at & ~kLazy)->make(m_makers[i]);
    }
    // The holder of child i when it is a lazy member, else null.
    asn_lazy_slot* lazy_slot(const void* base, int i) const
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + m_offsets[i];
        return (at & kLazy) ? reinterpret_cast<asn_lazy_slot*>(at & ~kLazy) : nullptr;
    }

    // The mark of a lazy member's registered address.
    static const std::uintptr_t kLazy = 1;

private:
    asn_child_table(const asn_child_table* prior, const std::type_info& type, int k);
    // Whether the `added` children are where the last m_added offsets say.
    bool holds(const void* base, asn_object* const* added) const
    {
        const std::uintptr_t* offsets = m_offsets + (m_count - m_added);
        for (int i = 0; i < m_added; ++i)
            if (offsets[i] != reinterpret_cast<std::uintptr_t>(added[i]) - reinterpret_cast<std::uintptr_t>(base))
                return false;
        return true;
    }
    static asn_child_table* make(const asn_child_table* prior, const std::type_info& type,
                                 const void* base, asn_object* const* added,
                                 const asn_lazy_slot::maker_t* makers, int k);

    const asn_child_table* m_prior;
    const std::type_info* m_type;
    const asn_child_table* m_next;   // the next table of the same hash bucket
    int m_added;
    int m_count;
    std::uintptr_t* m_offsets;       // m_count distances, in the same block
    asn_lazy_slot::maker_t* m_makers;   // m_count makers, after them
};

#endif
