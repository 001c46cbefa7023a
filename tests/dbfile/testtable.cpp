/*
 * Stores string payloads in the slots of a table file and finds them again through an in-memory
 * map from record ID to slot position. Insert, update and erase each open a transaction on the
 * log, write the slot from the shared work buffer and commit. Insert and erase touch their map
 * entry only after the commit, so a write that throws neither adds nor drops one. A scan of the
 * slots rebuilds the map, while records() reads the file without consulting it.
 */
#include "testtable.h"

#include "filedbtransaction.h"
#include "trvdbexception.h"

#include <cstring>

const unsigned char TestTable::TYPE[8] = {'X', '5', '0', '9', 'K', 'E', 'Y', 0};

TestTable::TestTable(const TRVDBConnectInfo::FILE& settings, const std::string& path)
    : FileDBStorage(settings, TRVConstString(path.c_str()))
{
    // Runs in this constructor's body because virtual calls made from the base constructor would
    // not reach the overrides below.
    initialize();
}

TestTable::~TestTable() {}

void TestTable::create(const TRVDBConnectInfo::FILE& settings, const std::string& path)
{
    newFile(settings, TRVConstString(path.c_str()), 2, TYPE);
}

void TestTable::validateMinorVersionNumber()
{
    const uint8_t minor = getHeader().getMinorVersionNumber();
    if (minor != 1 && minor != 2)
        throw TRVDBException("tests/dbfile/testtable", __LINE__, TRVDB_ERR_INVALID_DB_HEADER, "");
}

void TestTable::validateFileType()
{
    if (getHeader().getFileType() != TRVBuffer(8, TYPE))
        throw TRVDBException("tests/dbfile/testtable", __LINE__, TRVDB_ERR_INVALID_DB_HEADER, "");
}

uint32_t TestTable::buildIndexes()
{
    m_positions.clear();
    uint32_t highest = 0;
    for (uint32_t i = 0; i < getHeader().getRecordsAllocated(); ++i) {
        const uint64_t position = getHeader().getSlotPosition(i);
        FileDBBuffer& slot = getRecordBuffer();
        readSlot(position, slot);
        if (isRecordDeleted(slot))
            continue;
        uint32_t id = 0;
        slot.get(id);
        m_positions[id] = position;
        highest = std::max(highest, id);
    }
    return highest;
}

void TestTable::fill(FileDBBuffer& slot, uint32_t id, const std::string& payload)
{
    slot.reset();
    slot.put(STATUS_LIVE);
    slot.put(id);
    slot.put(TRVBuffer(static_cast<unsigned int>(payload.size()), reinterpret_cast<const unsigned char*>(payload.data())));
    slot.put(TRVBuffer());
}

uint32_t TestTable::insert(const std::string& payload)
{
    FileDBTransaction change(getLog());
    const uint32_t id = getLastRecordID() + 1;
    if (slotSize(payload) > getHeader().getFixedRecordLength())
        resize(slotSize(payload));
    fill(getWorkBuffer(), id, payload);
    const uint64_t position = appendSlot(getWorkBuffer());
    change.commit();
    m_positions[id] = position;
    setLastRecordID(id);
    return id;
}

void TestTable::update(uint32_t id, const std::string& payload)
{
    FileDBTransaction change(getLog());
    if (slotSize(payload) > getHeader().getFixedRecordLength())
        resize(slotSize(payload));
    fill(getWorkBuffer(), id, payload);
    // Looked up after the resize, since longer slots lie at other positions. An unknown ID throws
    // std::out_of_range before the commit.
    replaceSlot(m_positions.at(id), getWorkBuffer());
    change.commit();
}

void TestTable::erase(uint32_t id)
{
    FileDBTransaction change(getLog());
    const uint64_t position = m_positions.at(id);
    FileDBBuffer& slot = getWorkBuffer();
    readSlot(position, slot);
    slot.setPosition(0);
    // Only the status at the front is overwritten; the ID and payload read above go back
    // unchanged.
    slot.put(STATUS_DELETED);
    replaceSlot(position, slot);
    change.commit();
    m_positions.erase(id);
    setPurgeOnClose();
}

void TestTable::purgeNow()
{
    FileDBTransaction change(getLog());
    purge();
    change.commit();
    // The highest live ID becomes the last one: if 3 of IDs 1 to 3 was erased, the next insert
    // uses 3 again, and an emptied table restarts at 1.
    setLastRecordID(buildIndexes());
}

Records TestTable::records()
{
    Records all;
    FileDBBuffer slot(getHeader().getFixedRecordLength());
    for (uint32_t i = 0; i < getHeader().getRecordsAllocated(); ++i) {
        readSlot(getHeader().getSlotPosition(i), slot);
        if (isRecordDeleted(slot))
            continue;
        uint32_t id = 0;
        TRVBuffer payload;
        slot.get(id);
        slot.get(payload);
        all[id] = std::string(reinterpret_cast<const char*>(payload.getValue()), payload.getLength());
    }
    return all;
}
