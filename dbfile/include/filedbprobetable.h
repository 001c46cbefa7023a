/*
 * FileDBProbeTable: the flat table under a table's in-memory indexes.  A
 * power-of-two array of small slots probed linearly from a 32-bit hash,
 * filled to at most three quarters.  An erase shifts the rest of its run
 * back rather than leaving a tombstone, so a probe never crosses a slot
 * that holds nothing, however many erases a long-open table has seen.
 *
 * A Slot has hash() (where its probe starts), used(), empty(), and
 * renumber(to), which maps the entry indices it holds from old to new.
 */
#ifndef FILEDBPROBETABLE_H
#define FILEDBPROBETABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

template <class Slot>
class FileDBProbeTable {
public:
    static constexpr size_t NOWHERE = ~size_t(0);

    size_t size() const { return m_count; }

    // Room for that many slots used, made at once rather than grown into.
    void reserve(size_t used)
    {
        if (used * 4 <= m_slots.size() * 3)
            return;
        size_t capacity = 16;
        while (used * 4 > capacity * 3)
            capacity *= 2;
        std::vector<Slot> old(capacity, Slot::empty());
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.used())
                m_slots[freeFrom(slot.hash())] = slot;
    }

    void clear()
    {
        m_slots.clear();
        m_count = 0;
    }

    // Every entry index held, through a compaction's map from old to new.
    void renumber(const std::vector<uint32_t>& to)
    {
        for (Slot& slot : m_slots)
            if (slot.used())
                slot.renumber(to);
    }

protected:
    // The first slot of the hash's run that matches, or NOWHERE.
    template <class Match>
    size_t slotOf(uint32_t hash, const Match& match) const
    {
        if (m_count == 0)
            return NOWHERE;
        for (size_t i = hash & mask(); m_slots[i].used(); i = (i + 1) & mask())
            if (match(m_slots[i]))
                return i;
        return NOWHERE;
    }

    // A new slot, the hash's and not yet matched: reserve first.
    void add(const Slot& slot)
    {
        m_slots[freeFrom(slot.hash())] = slot;
        ++m_count;
    }

    void remove(size_t hole)
    {
        for (size_t j = (hole + 1) & mask(); m_slots[j].used(); j = (j + 1) & mask()) {
            // The slot at j may fill the hole only if its run starts at or
            // before the hole.
            if (((j - (m_slots[j].hash() & mask())) & mask()) >= ((j - hole) & mask())) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        m_slots[hole] = Slot::empty();
        --m_count;
    }

    std::vector<Slot> m_slots;

private:
    size_t mask() const { return m_slots.size() - 1; }
    size_t freeFrom(uint32_t hash) const
    {
        size_t i = hash & mask();
        while (m_slots[i].used())
            i = (i + 1) & mask();
        return i;
    }

    size_t m_count = 0;
};

#endif
