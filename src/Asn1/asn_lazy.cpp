/*
 * Puts off making a member object until it is needed. One atomic word holds either the parent's
 * address with the kUnmade and kOptional bits, or the address of the finished member. attach must
 * come before make if the member is to inherit the parent's security.
 */
#include "asn_lazy.h"

#include "asn_object.h"

asn_lazy_slot::asn_lazy_slot(const asn_lazy_slot&) : m_state(kUnmade)
{
    throw "Can't copy asn_objects";
}

asn_lazy_slot& asn_lazy_slot::operator=(const asn_lazy_slot&)
{
    throw "Can't assign asn_objects";
}

asn_lazy_slot::~asn_lazy_slot()
{
    delete made();
}

void asn_lazy_slot::attach(asn_object* parent)
{
    const std::uintptr_t s = m_state.load(std::memory_order_relaxed);
    // While unmade, only the parent part is replaced and the optional bit survives.
    if (s & kUnmade)
        m_state.store(reinterpret_cast<std::uintptr_t>(parent) | (s & kOptional) | kUnmade,
                      std::memory_order_release);
    else
        reinterpret_cast<asn_object*>(s)->set_parent(parent);
}

asn_object* asn_lazy_slot::make(maker_t maker) const
{
    std::uintptr_t s = m_state.load(std::memory_order_acquire);
    if (!(s & kUnmade))
        return reinterpret_cast<asn_object*>(s);
    auto* parent = reinterpret_cast<asn_object*>(s & ~(kUnmade | kOptional));
    // Set up before it is published: a fresh member changes nothing above it.
    asn_object* member = maker(parent ? parent->get_security() : ASN_ORDINARY);
    if (s & kOptional)
        member->set_optional(1);
    member->set_parent(parent);
    // If another thread has won, the failed exchange loads its member into s, and that one is
    // returned.
    if (!m_state.compare_exchange_strong(s, reinterpret_cast<std::uintptr_t>(member), std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
        delete member;   // another thread made it first
        return reinterpret_cast<asn_object*>(s);
    }
    return member;
}
