#include "asn_child_table.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The tables, found by (table extended, registering class, members added).
// One table per key: the first registration of a class makes it, and an
// object whose members sit elsewhere gets none (so the tables stay as many
// as the program's record types, whatever it reads).  Lists never come
// here: their elements are not members.
const int kBucketBits = 8;
std::atomic<const asn_child_table*> g_buckets[1 << kBucketBits] = {};

std::atomic<const asn_child_table*>& bucket_of(const asn_child_table* prior, const std::type_info& type,
                                                int k)
{
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(prior) ^ (reinterpret_cast<std::uintptr_t>(&type) * 31) ^
                      static_cast<std::uint64_t>(k);
    h *= 0x9E3779B97F4A7C15ull;
    return g_buckets[h >> (64 - kBucketBits)];
}

std::uintptr_t distance(const void* base, const asn_object* child)
{
    // Modular, so that base + distance gives the child back wherever it is.
    return reinterpret_cast<std::uintptr_t>(child) - reinterpret_cast<std::uintptr_t>(base);
}

}  // namespace

asn_child_table::asn_child_table(const asn_child_table* prior, const std::type_info& type, int k)
    : m_prior(prior), m_type(&type), m_next(nullptr), m_added(k), m_count((prior ? prior->m_count : 0) + k),
      m_offsets(reinterpret_cast<std::uintptr_t*>(this + 1)),
      m_makers(reinterpret_cast<asn_lazy_slot::maker_t*>(m_offsets + m_count))
{
    for (int i = 0; prior && i < prior->m_count; ++i) {
        m_offsets[i] = prior->m_offsets[i];
        m_makers[i] = prior->m_makers[i];
    }
}

asn_child_table* asn_child_table::make(const asn_child_table* prior, const std::type_info& type,
                                             const void* base, asn_object* const* added,
                                             const asn_lazy_slot::maker_t* makers, int k)
{
    const int count = (prior ? prior->m_count : 0) + k;
    // Held for the life of the program, so not charged to a read's budget.
    void* block = std::malloc(sizeof(asn_child_table) +
                              (sizeof(std::uintptr_t) + sizeof(asn_lazy_slot::maker_t)) * count);
    if (!block)
        return nullptr;
    auto* table = new (block) asn_child_table(prior, type, k);
    std::uintptr_t* offsets = table->m_offsets + (count - k);
    asn_lazy_slot::maker_t* new_makers = table->m_makers + (count - k);
    for (int i = 0; i < k; ++i) {
        offsets[i] = distance(base, added[i]);
        new_makers[i] = makers ? makers[i] : nullptr;
    }
    return table;
}

const asn_child_table* asn_child_table::extend(const asn_child_table* prior, const std::type_info& type,
                                               const void* base, asn_object* const* added,
                                               const asn_lazy_slot::maker_t* makers, int k)
{
    if (k <= 0 || k > max_count - (prior ? prior->m_count : 0))
        return nullptr;
    std::atomic<const asn_child_table*>& bucket = bucket_of(prior, type, k);
    const asn_child_table* head = bucket.load(std::memory_order_acquire);
    const asn_child_table* seen = nullptr;   // the tables below this were searched
    asn_child_table* made = nullptr;
    for (;;) {
        for (const asn_child_table* t = head; t != seen; t = t->m_next)
            if (t->m_prior == prior && t->m_type == &type && t->m_added == k) {
                if (made)
                    std::free(made);
                return t->holds(base, added) ? t : nullptr;
            }
        if (!made && !(made = make(prior, type, base, added, makers, k)))
            return nullptr;
        seen = head;
        made->m_next = head;
        if (bucket.compare_exchange_weak(head, made, std::memory_order_acq_rel, std::memory_order_acquire))
            return made;
        // Another thread added a table to this bucket: it may be this one's.
    }
}
