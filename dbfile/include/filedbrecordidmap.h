/*
 * FileDBRecordIDMap: a table's record IDs, each to the index of its entry
 * in the master index's array, as pairs in one flat probed table, so that
 * a table's open fills it without a heap block per record.
 */
#ifndef FILEDBRECORDIDMAP_H
#define FILEDBRECORDIDMAP_H

#include "filedbprobetable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct FileDBRecordIDSlot {
    static constexpr uint32_t NONE = 0xFFFFFFFFu;
    uint32_t recordID;
    uint32_t entry;

    // The IDs come from the file: a full mix, so that no choice of them
    // crowds one run.
    uint32_t hash() const
    {
        uint32_t h = recordID;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        return h ^ (h >> 16);
    }
    bool used() const { return entry != NONE; }
    static FileDBRecordIDSlot empty() { return FileDBRecordIDSlot {0, NONE}; }
    void renumber(const std::vector<uint32_t>& to) { entry = to[entry]; }
};

class FileDBRecordIDMap : public FileDBProbeTable<FileDBRecordIDSlot> {
public:
    static constexpr uint32_t NONE = FileDBRecordIDSlot::NONE;

    uint32_t find(uint32_t recordID) const
    {
        const size_t at = slotFor(recordID);
        return at == NOWHERE ? NONE : m_slots[at].entry;
    }

    // Sets the ID's entry, whether or not it was held.
    void set(uint32_t recordID, uint32_t entry)
    {
        const size_t at = slotFor(recordID);
        if (at != NOWHERE) {
            m_slots[at].entry = entry;
            return;
        }
        reserve(size() + 1);
        add(FileDBRecordIDSlot {recordID, entry});
    }

    void erase(uint32_t recordID)
    {
        const size_t at = slotFor(recordID);
        if (at != NOWHERE)
            remove(at);
    }

private:
    size_t slotFor(uint32_t recordID) const
    {
        const FileDBRecordIDSlot wanted {recordID, 0};
        return slotOf(wanted.hash(), [recordID](const FileDBRecordIDSlot& slot) { return slot.recordID == recordID; });
    }
};

#endif
