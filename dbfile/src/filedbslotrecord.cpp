#include "filedbslotrecord.h"

#include "filedbbuffer.h"
#include "filedbrecordfields.h"
#include "trvbyteorder.h"

#include <cstdint>
#include <cstring>

namespace {

// Bounds as FileDBBuffer's reads check them: a slot without capacity has
// no fields, and no field reaches past the data read into it.
class SlotWalk {
public:
    explicit SlotWalk(const FileDBBuffer& slot)
        : m_bytes(slot.bytes()), m_used(slot.getDataLength()), m_fits(slot.getCapacity() > 0)
    {
    }

    bool fits() const { return m_fits; }

    uint32_t word()
    {
        if (!m_fits || m_used - m_at < 4) {
            m_fits = false;
            return 0;
        }
        uint32_t raw;
        std::memcpy(&raw, m_bytes + m_at, 4);
        m_at += 4;
        return trv_hton(raw);
    }

    // A length-prefixed field.
    r_buffer_t field()
    {
        const uint32_t length = word();
        if (!m_fits || length > m_used - m_at) {
            m_fits = false;
            return r_buffer_t(nullptr, 0);
        }
        const r_buffer_t value(m_bytes + m_at, length);
        m_at += length;
        return value;
    }

    void fields(int count)
    {
        for (int i = 0; i < count; ++i)
            field();
    }

    // Status, record ID, record DER and label: every slot's start.
    r_buffer_t common()
    {
        word();
        word();
        const r_buffer_t der = field();
        field();
        return der;
    }

private:
    const unsigned char* m_bytes;
    uint32_t m_used;
    uint32_t m_at = 0;
    bool m_fits;
};

// The common start, words more, then fields more.
bool walk(const FileDBBuffer& slot, int words, int fields, r_buffer_t& der)
{
    SlotWalk slotWalk(slot);
    const r_buffer_t found = slotWalk.common();
    for (int i = 0; i < words; ++i)
        slotWalk.word();
    slotWalk.fields(fields);
    if (!slotWalk.fits())
        return false;
    der = found;
    return true;
}

}  // namespace

template <>
bool FileDBSlotRecord::encodingOf<FileDBKeyRecordFields>(const FileDBBuffer& slot, r_buffer_t& der)
{
    return walk(slot, 1, 5, der);
}

template <>
bool FileDBSlotRecord::encodingOf<FileDBKeyPairRecordFields>(const FileDBBuffer& slot, r_buffer_t& der)
{
    return walk(slot, 0, 1, der);
}

template <>
bool FileDBSlotRecord::encodingOf<FileDBCRLRecordFields>(const FileDBBuffer& slot, r_buffer_t& der)
{
    return walk(slot, 0, 3, der);
}
