/*
 * Turns a record counter into the byte position of a slot in a table's file; the counter starts at
 * 0 and is not advanced here.
 */
#include "filedbiterator.h"

#include "filedbheader.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "dbfile/src/filedbiterator";

}  // namespace

FileDBIterator::FileDBIterator(const TRVConstString& tableName) : m_recordCounter(0), m_tableName(tableName)
{
    TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, "FileDBIterator::ctor");
}

FileDBIterator::~FileDBIterator()
{
    TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, "FileDBIterator::dtor");
}

bool FileDBIterator::isKindOf(const TRVString& name) const
{
    return name == getClassName();
}

TRVString FileDBIterator::getInstanceName() const
{
    return getClassName();
}

TRVString FileDBIterator::getClassName()
{
    return "FileDBIterator";
}

uint32_t FileDBIterator::getFilePosition(uint32_t slotLength, uint32_t slotsAllocated) const
{
    TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, "getFilePosition");
    // Zero means that no slot is left, which is unambiguous because the header occupies position
    // 0. With 5 slots allocated, counter 4 still gives a position and 5 gives zero.
    if (m_recordCounter >= slotsAllocated)
        return 0;
    return FileDBHeader::SIZE + slotLength * m_recordCounter;
}
