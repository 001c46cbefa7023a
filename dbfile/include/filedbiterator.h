/*
 * FileDBIterator: the position of a walk over one table, the index of the
 * next slot to look at, and the class name of the table storage it belongs
 * to ("FileDBKeyStorage", "FileDBKeyPairStorage" or "FileDBCRLStorage").
 * The table skips deleted slots by advancing it; the manager advances it
 * past each live record it returns.
 */
#ifndef FILEDBITERATOR_H
#define FILEDBITERATOR_H

#include "trvconststring.h"
#include "trvdbiterator.h"

#include <cstdint>

class FileDBIterator : public TRVDBIterator {
public:
    explicit FileDBIterator(const TRVConstString& tableName);
    ~FileDBIterator() override;

    // Only "FileDBIterator": the manager relies on it to tell its own
    // iterators from any other.
    bool isKindOf(const TRVString& name) const override;
    TRVString getInstanceName() const override;
    static TRVString getClassName();

    // The offset of the slot the counter names, 0 once it reached the end.
    uint32_t getFilePosition(uint32_t slotLength, uint32_t slotsAllocated) const;

    uint32_t getRecordCounter() const { return m_recordCounter; }
    void advance() { ++m_recordCounter; }
    const TRVConstString& getTableName() const { return m_tableName; }

private:
    uint32_t m_recordCounter;
    TRVConstString m_tableName;
};

#endif
