/*
 * Keeps typed records in the fixed-length slots of a file and finds them through an index in
 * memory; a Table class supplies the record type, fields, keys and version numbers. A lookup turns
 * its key into an index entry, then reads the slot at the entry's position. A change writes the
 * slot first and the index after it, so a failed write does not leave the index ahead of the file.
 * The methods share one record buffer and one work buffer, so anything pointing into a slot must
 * be used before the next read into that buffer.
 */
#include "filedbtable.h"

#include "filedbtrace.h"
#include "trvasnutility.h"
#include "trvdbutility.h"
#include "trvtracescope.h"

#include <algorithm>
#include <vector>

namespace {

const char SOURCE[] = "dbfile/src/filedbtable";

// The caller passes its own line, so the exception names the failed check and not this helper.
[[noreturn]] void wrongSelector(int line)
{
    throw TRVDBException(SOURCE, line, TRV_ERR_INVALID_ARGUMENT, "asnObj is invalid - wrong type");
}

}  // namespace

template <class Table>
FileDBTable<Table>::FileDBTable(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath,
                                FileDBLog& log, int role)
    : FileDBStorage(connectInfo, fullPath, log, role)
{
    // Called here and not from the base constructor, where virtual calls would not yet reach this
    // class's overrides.
    initialize();
}

template <class Table>
FileDBTable<Table>::FileDBTable(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath)
    : FileDBStorage(connectInfo, fullPath)
{
    initialize();
}

template <class Table>
FileDBTable<Table>::~FileDBTable()
{
}

template <class Table>
void FileDBTable<Table>::newFile(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& path)
{
    FileDBStorage::newFile(connectInfo, path, Table::MINOR, Table::TYPE);
}

template <class Table>
FileDBTable<Table>* FileDBTable<Table>::connectFile(const TRVDBConnectInfo::FILE& connectInfo,
                                                    const TRVConstString& fullPath, FileDBLog& log, int role)
{
    // Checked before the base's connectFile, which would already count the new connection. A
    // storage can be shared only by connections that use the same log.
    if (FileDBStorage* shared = findFileMap(fullPath)) {
        if (&shared->getLog() != &log)
            throw TRVDBException(Table::SOURCE, __LINE__, TRVDB_ERR_DB_OPEN_FAILED, "");
    }
    // The cast relies on the base having compared the storage's instance name with getClassName();
    // a path already open as another kind of table throws there.
    if (FileDBStorage* shared = FileDBStorage::connectFile(connectInfo, fullPath, getClassName()))
        return static_cast<FileDBTable*>(shared);
    // Held by the smart pointer until the map has its entry, so an exception from insertFileMap
    // destroys the new table.
    std::unique_ptr<FileDBTable> table(new FileDBTable(connectInfo, fullPath, log, role));
    insertFileMap(fullPath, table.get(), getClassName());
    return table.release();
}

template <class Table>
void FileDBTable<Table>::disconnect(FileDBTable*& storage, bool deleteFile)
{
    // The caller's pointer is cleared first, so it is null afterwards whatever happens below.
    // Failures are dropped, not passed on.
    FileDBTable* table = storage;
    storage = nullptr;
    if (table == nullptr)
        return;
    try {
        const TRVConstString name(table->getFileName());
        // The result is the number of connections left: with two connections the first disconnect
        // gets 1 and keeps the table, the second gets 0 and deletes it. A path that is not in the
        // map also gives 0.
        if (removeFileMap(name) != 0)
            return;
        delete table;
        if (deleteFile)
            FileDBBinaryFile::remove(name);
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
    }
}

template <class Table>
bool FileDBTable<Table>::isKindOf(const TRVString& className) const
{
    return className == getClassName();
}

template <class Table>
TRVString FileDBTable<Table>::getInstanceName() const
{
    return getClassName();
}

template <class Table>
TRVString FileDBTable<Table>::getClassName()
{
    return Table::NAME;
}

template <class Table>
void FileDBTable<Table>::validateMinorVersionNumber()
{
    // The old minor version is accepted as well, because buildIndexes can read such a file and
    // upgrade it where that is allowed.
    const uint8_t minor = getHeader().getMinorVersionNumber();
    if (minor != Table::MINOR && minor != Table::OLD_MINOR)
        throw TRVDBException(Table::SOURCE, __LINE__, TRVDB_ERR_INVALID_DB_HEADER, "");
}

template <class Table>
void FileDBTable<Table>::validateFileType()
{
    if (getHeader().getFileType() != TRVBuffer(8, Table::TYPE))
        throw TRVDBException(Table::SOURCE, __LINE__, TRVDB_ERR_INVALID_DB_HEADER, "");
}

// Returns the highest record ID among the live slots, or 0 if there are none; insertRecord counts
// on from the last ID.
template <class Table>
uint32_t FileDBTable<Table>::buildIndexes()
{
    TRVTraceScope scope(Table::SOURCE, __LINE__, TRVTRACE_DB, "buildIndexes");
    FileDBIterator iterator{TRVConstString(Table::NAME)};
    m_masterIndex.erase();
    // As many as the header counts, within reason: the count has been
    // checked against the file's length, not against memory.
    m_masterIndex.reserveEveryIndex(std::min<uint32_t>(getHeader().getRecordsAllocated(), 1u << 17));
    // An old file that may not be upgraded is indexed by indexSlots, which writes nothing.
    const bool upgrade = getHeader().getMinorVersionNumber() == Table::OLD_MINOR && mayUpgrade();
    const uint32_t highest = upgrade ? indexOldSlots(iterator) : indexSlots(iterator);
    // Set only after every old slot has been walked. If the walk throws, the file keeps its old
    // number and the next opening starts the upgrade again.
    if (upgrade)
        setMinorVersion(Table::MINOR);
    return highest;
}

// The iterator's slot in the file, 0 past the last.
template <class Table>
uint32_t FileDBTable<Table>::slotPosition(const FileDBIterator& iterator) const
{
    // The count includes deleted slots, so the walk visits them too. 0 can serve as the end mark
    // because the header lies there, never a slot.
    return iterator.getFilePosition(getHeader().getFixedRecordLength(), getHeader().getRecordsAllocated());
}

// Each live slot's keys are taken in place from the record buffer.
template <class Table>
uint32_t FileDBTable<Table>::indexSlots(FileDBIterator& iterator)
{
    uint32_t highest = 0;
    for (;; iterator.advance()) {
        const uint32_t position = slotPosition(iterator);
        if (position == 0)
            return highest;
        FileDBBuffer& slot = getRecordBuffer();
        readSlot(position, slot);
        // Deleted slots do not count towards the highest ID: with live records 3 and 5 and a
        // deleted 9 the result is 5.
        if (isRecordDeleted(slot))
            continue;
        typename MasterIndex::Keys keys;
        Table::slotKeys(slot, keys);
        // Must come before the insert, which moves the keys away.
        highest = std::max(highest, keys.recordID);
        m_masterIndex.insert(position, std::move(keys));
    }
}

template <class Table>
uint32_t FileDBTable<Table>::indexOldSlots(FileDBIterator& iterator)
{
    uint32_t highest = 0;
    for (;;) {
        std::unique_ptr<Fields> fields = getOldRecordFieldsAt(iterator);
        if (!fields)
            return highest;
        // Deleted slots never get here, as getOldRecordFieldsAt steps over them after clearing
        // their tails.
        highest = std::max(highest, fields->recordID);
        // The walk stops on the live slot it returns.
        m_masterIndex.insert(slotPosition(iterator), *fields);
        iterator.advance();
    }
}

template <class Table>
std::unique_ptr<typename Table::Fields> FileDBTable<Table>::getRecordFieldsAt(uint64_t position)
{
    FileDBBuffer& slot = getRecordBuffer();
    readSlot(position, slot);
    if (isRecordDeleted(slot))
        return nullptr;
    return std::unique_ptr<Fields>(new Fields(slot));
}

template <class Table>
std::unique_ptr<typename Table::Fields> FileDBTable<Table>::getRecordFieldsAt(FileDBIterator& iterator)
{
    // Stops on the slot it returns without stepping past it. The caller must advance the iterator
    // before the next call, or it gets the same record again.
    for (;;) {
        const uint32_t position = slotPosition(iterator);
        if (position == 0)
            return nullptr;
        std::unique_ptr<Fields> fields = getRecordFieldsAt(position);
        if (fields)
            return fields;
        iterator.advance();
    }
}

template <class Table>
std::unique_ptr<typename Table::Fields> FileDBTable<Table>::getOldRecordFieldsAt(FileDBIterator& iterator)
{
    for (;;) {
        const uint32_t position = slotPosition(iterator);
        if (position == 0)
            return nullptr;
        FileDBBuffer& slot = getRecordBuffer();
        readSlot(position, slot);
        // Read even for a deleted slot, since reading the fields leaves the slot's position at
        // their end, which is where clearTail starts.
        std::unique_ptr<Fields> fields(new Fields(slot));
        clearTail(position, slot.getPosition());
        if (fields->status != STATUS_DELETED)
            return fields;
        // Marked here so that deleted slots found during the upgrade are dropped by a purge.
        setPurgeOnClose();
        iterator.advance();
    }
}

// The slot in the record buffer keeps its first end bytes; the rest become
// zero unless they are already.
template <class Table>
void FileDBTable<Table>::clearTail(uint64_t position, uint32_t end)
{
    FileDBBuffer& slot = getRecordBuffer();
    const unsigned char* bytes = slot.bytes();
    bool clean = true;
    // Stops at the first byte that is not zero. With fields ending at 300 in a slot of 2048, bytes
    // 300 to 2047 are looked at, and a slot with a zero tail costs no write.
    for (uint32_t i = end; i < slot.getCapacity() && clean; ++i)
        clean = bytes[i] == 0;
    if (clean)
        return;
    // bytes points into the record buffer, so the cleared slot is put together in the other one.
    FileDBBuffer& work = getWorkBuffer();
    work.reset();
    work.put(bytes, end);
    replaceSlot(position, work);
}

template <class Table>
typename Table::Record* FileDBTable<Table>::decode(const Fields& fields) const
{
    return decode(r_buffer_t(fields.recordDER.getValue(), fields.recordDER.getLength()));
}

template <class Table>
typename Table::Record* FileDBTable<Table>::decode(const r_buffer_t& der) const
{
    // Owned here while decoding, so an encoding that fails to decode does not leak the record. The
    // caller owns the pointer returned.
    std::unique_ptr<Record> record(new Record);
    TRVASNUtility::setDEREncoding(der, *record);
    return record.release();
}

// Decoded where the encoding lies in the slot, without reading the fields
// into copies; the slot's keys are read to refuse a damaged slot as
// reading the fields would.
template <class Table>
typename Table::Record* FileDBTable<Table>::getRecordAt(uint64_t position)
{
    FileDBBuffer& slot = getRecordBuffer();
    readSlot(position, slot);
    if (isRecordDeleted(slot))
        return nullptr;
    typename MasterIndex::Keys keys;
    Table::slotKeys(slot, keys);
    // keys.der still points into the record buffer, so it is decoded before anything else reads a
    // slot.
    return decode(keys.der);
}

template <class Table>
typename Table::Record* FileDBTable<Table>::getRecordAt(FileDBIterator& iterator)
{
    std::unique_ptr<Fields> fields = getRecordFieldsAt(iterator);
    return fields ? decode(*fields) : nullptr;
}

// The entry belongs to the index and is null when nothing matches. It must not be used after a
// change that erases it or after a resize, which rebuilds the index.
template <class Table>
const typename FileDBTable<Table>::Entry* FileDBTable<Table>::findEntry(unsigned int selector, const asn_object& key)
{
    // UNIQUE counts the keys besides the record ID, so UNIQUE itself is a valid selector. Selector
    // 0 is the record ID and the others are shifted down by one: selector 2 searches unique key 1.
    if (selector > Table::UNIQUE)
        wrongSelector(__LINE__);
    if (selector == 0)
        return m_masterIndex.find(TRVDBUtility::asnToRecordID(TRVDBUtility::downcastInteger(key)));
    return m_masterIndex.findUnique(selector - 1, FileDBIndexKey(Table::uniqueKeyOf(selector, key, getDigest())));
}

template <class Table>
std::vector<uint32_t> FileDBTable<Table>::findMulti(unsigned int selector, const asn_object& key)
{
    // Multi selectors start at 0 with no record ID among them, so here MULTI itself is already out
    // of range.
    if (selector >= Table::MULTI)
        wrongSelector(__LINE__);
    // A table that has never held a slot answers every key of the right
    // type with none, without digesting it (the name of an insert's
    // issuer, looked up in an empty CRL table).
    if (getHeader().getRecordsAllocated() == 0) {
        Table::checkMultiKey(selector, key);
        return {};
    }
    return m_masterIndex.findMulti(selector, FileDBIndexKey(Table::multiKeyOf(selector, key, getDigest())));
}

template <class Table>
typename Table::Record* FileDBTable<Table>::getRecordByIndex(Unique index, const asn_object& key)
{
    const Entry* entry = findEntry(index, key);
    return entry != nullptr ? getRecordAt(entry->position) : nullptr;
}

// The slot read and checked as getRecordAt reads it, its bytes copied
// where decode would read them.  Records fill a fraction of their slots,
// so the slot's first bytes are read first: the whole slot only where the
// record and its keys may not fit in them, or where the keys cannot be
// read from them, so that a damaged slot is refused from its whole bytes
// as getRecordAt refuses it.  Keys read from the first bytes are those the
// whole slot gives: they are read in order and none lies past them.
template <class Table>
void FileDBTable<Table>::recordDERAt(const Entry* entry, TRVBuffer& der)
{
    der.clear();
    if (entry == nullptr)
        return;
    FileDBBuffer& slot = getRecordBuffer();
    typename MasterIndex::Keys keys;
    bool whole = false;
    // False leaves two cases: with whole set the buffer already holds the full slot, otherwise it
    // must be read now. A deleted slot also comes back as false, so the status is tested again
    // below, and der then stays empty.
    if (!keysFromPrefix(entry->position, slot, keys, whole)) {
        if (!whole)
            readSlot(entry->position, slot);
        if (isRecordDeleted(slot))
            return;
        Table::slotKeys(slot, keys);
    }
    der.assign(static_cast<unsigned int>(keys.der.length), keys.der.data);
    // A key record holds its wrapped private key: the caller's copy is
    // wiped when dropped.
    der.setSensitiveData();
}

// The live slot's keys from its first bytes: false where the slot is
// deleted or they may not hold them all, whole set where the whole slot
// was read instead.  A slot starts with its status, record ID and the
// DER's length; the label and the digests after the DER take far less
// than the room left for them.
template <class Table>
bool FileDBTable<Table>::keysFromPrefix(uint64_t position, FileDBBuffer& slot, typename MasterIndex::Keys& keys,
                                        bool& whole)
{
    // The status and the record ID take four bytes each, which puts the DER's length at offset 8
    // and the DER itself at 12.
    const uint32_t prefix = 2048, keysRoom = 512, derLengthAt = 8;
    const uint32_t length = getHeader().getFixedRecordLength();
    // A slot no longer than the prefix gains nothing from a partial read and is left to the
    // caller.
    if (prefix >= length)
        return false;
    readSlotPrefix(position, slot, prefix);
    // The read may have brought in the full slot; the buffer's data length tells which it was.
    whole = slot.getDataLength() == length;
    if (whole || isRecordDeleted(slot))
        return false;
    uint32_t derLength = 0;
    slot.setPosition(derLengthAt);
    slot.get(derLength);
    // The limit is 2048 - 8 - 4 - 512 = 1524. A DER of that length ends at 1536 and leaves 512
    // bytes for the keys after it. Taking the parts off the prefix, rather than adding them to
    // derLength, keeps a huge length in a damaged slot from wrapping round and passing.
    if (derLength > prefix - derLengthAt - 4 - keysRoom)
        return false;
    try {
        Table::slotKeys(slot, keys);
    } catch (const TRVDBException&) {
        // Not reported here: the caller reads the full slot and takes the keys again, and that
        // attempt decides.
        return false;
    }
    return true;
}

template <class Table>
void FileDBTable<Table>::getRecordDERByIndex(Unique index, const asn_object& key, TRVBuffer& der)
{
    recordDERAt(findEntry(index, key), der);
}

template <class Table>
void FileDBTable<Table>::getRecordDERByIndexKey(Unique index, const r_buffer_t& indexKey, TRVBuffer& der)
{
    // The key is already in the index's form, so it is neither checked for type nor digested.
    // Record IDs are not among the unique keys, hence 0 is refused.
    if (index == 0 || index > Table::UNIQUE)
        wrongSelector(__LINE__);
    recordDERAt(m_masterIndex.findUnique(index - 1, FileDBIndexKey(indexKey.data, indexKey.length)), der);
}

template <class Table>
typename Table::Container* FileDBTable<Table>::getRecordByIndex(Multi index, const asn_object& key)
{
    const std::vector<uint32_t> found = findMulti(index, key);
    // No match gives an empty container, not null.
    std::unique_ptr<Container> records(new Container(OWNERSHIP_OWNED));
    for (uint32_t recordID : found) {
        const Entry* entry = m_masterIndex.find(recordID);
        if (entry == nullptr)
            continue;
        std::unique_ptr<Record> record(getRecordAt(entry->position));
        if (record) {
            // The container takes over the record in push_back, and release follows only then: if
            // push_back throws, the smart pointer still frees the record.
            records->push_back(record.get());
            record.release();
        }
    }
    return records.release();
}

template <class Table>
unsigned int FileDBTable<Table>::getRecordCountByIndex(Unique index, const asn_object& key)
{
    return findEntry(index, key) != nullptr ? 1 : 0;
}

template <class Table>
unsigned int FileDBTable<Table>::getRecordCountByIndex(Multi index, const asn_object& key)
{
    return static_cast<unsigned int>(findMulti(index, key).size());
}

template <class Table>
TRVBuffer FileDBTable<Table>::getIndexKey(Multi index, const asn_object& key) const
{
    if (index >= Table::MULTI)
        wrongSelector(__LINE__);
    // Gives the key in the form getRecordCountByIndexKey takes, so a caller can digest once and
    // ask several times.
    return Table::multiKeyOf(index, key, getDigest());
}

template <class Table>
unsigned int FileDBTable<Table>::getRecordCountByIndexKey(Multi index, const r_buffer_t& indexKey)
{
    if (index >= Table::MULTI)
        wrongSelector(__LINE__);
    return static_cast<unsigned int>(m_masterIndex.countMulti(index, FileDBIndexKey(indexKey.data, indexKey.length)));
}

template <class Table>
void FileDBTable<Table>::insertRecord(Record& record)
{
    TRVTraceScope scope(Table::SOURCE, __LINE__, TRVTRACE_DB, "insertRecord");
    // Adding one to the highest 32-bit value would wrap to 0, the ID that stands for no record.
    if (getLastRecordID() == 0xFFFFFFFFu)
        throw TRVDBException(Table::SOURCE, __LINE__, TRVDB_ERR_INSERT_RECORD_FAILED, "recordID rollover");
    const uint32_t recordID = getLastRecordID() + 1;
    // Stored before the fields are taken, so that they carry the new ID. The caller's record keeps
    // this ID even if the insert fails further on.
    TRVDBUtility::recordIDToASN(recordID, record.recordID);
    const Fields fields = Table::fieldsOf(getDigest(), record);
    typename FileDBMasterIndex<Table>::Keys keys = FileDBMasterIndex<Table>::keysOf(fields);
    // Comes before any write, so a duplicate key leaves both file and index as they were.
    m_masterIndex.uniqueKeyIntegrityCheck(keys);
    if (getHeader().getFixedRecordLength() < fields.getSize())
        resize(fields.getSize());
    // Fetched only after a possible resize, which replaces the buffer by a longer one.
    FileDBBuffer& slot = getRecordBuffer();
    fields.toBuffer(slot);
    const uint64_t position = appendSlot(slot);
    // The last ID and the index move on only once the slot is in the file; a failed append leaves
    // the ID to be given out again.
    setLastRecordID(recordID);
    m_masterIndex.insert(static_cast<uint32_t>(position), std::move(keys));
}

template <class Table>
void FileDBTable<Table>::updateRecordByIndex(Unique index, Record& record)
{
    TRVTraceScope scope(Table::SOURCE, __LINE__, TRVTRACE_DB, "updateRecordByIndex");
    const unsigned int selector = index;
    if (selector > Table::UNIQUE)
        wrongSelector(__LINE__);
    // Only the record-ID selector needs the record's own ID; for the others
    // it may be absent and is replaced by the found one anyway.
    if (selector != 0) {
        try {
            TRVDBUtility::asnToRecordID(record.recordID);
        } catch (const TRVException&) {
            TRVDBUtility::recordIDToASN(0, record.recordID);
        }
    }
    Fields fields = Table::fieldsOf(getDigest(), record);
    const std::array<TRVBuffer, Table::UNIQUE> keys = Table::uniqueKeys(fields);
    uint32_t recordID = fields.recordID;
    if (selector != 0) {
        // The record to replace is found by the new record's own value for the selected key, so
        // that key cannot be changed through its own selector.
        const Entry* found = m_masterIndex.findUnique(selector - 1, FileDBIndexKey(keys[selector - 1]));
        // 0 matches nothing in the lookup below, since insertRecord gives out IDs from 1 upwards,
        // and so ends in the "no matching record" error.
        recordID = found != nullptr ? found->recordID : 0;
    }
    const Entry* entry = m_masterIndex.find(recordID);
    if (entry == nullptr)
        throw TRVDBException(Table::SOURCE, __LINE__, TRVDB_ERR_UPDATE_RECORD_FAILED, "no matching record");
    for (unsigned int i = 0; i < Table::UNIQUE; ++i) {
        const FileDBIndexKey key(keys[i]);
        // Only a changed key is looked up; an unchanged one would find the very record being
        // updated and be taken for a duplicate.
        if (key != entry->unique[i] && m_masterIndex.findUnique(i, key) != nullptr)
            throw TRVDBException(Table::SOURCE, __LINE__, Table::DUPLICATE_CODES[i], "");
    }
    TRVDBUtility::recordIDToASN(recordID, record.recordID);
    // Taken again because the first fields may hold the caller's ID, or the 0 put in for a missing
    // one, instead of the ID of the record found.
    fields = Table::fieldsOf(getDigest(), record);
    if (getHeader().getFixedRecordLength() < fields.getSize()) {
        resize(fields.getSize());
        // The resize has rebuilt the index with new positions, so the earlier entry pointer is no
        // longer valid.
        entry = m_masterIndex.find(recordID);
        if (entry == nullptr)
            throw TRVDBException(Table::SOURCE, __LINE__, TRVDB_ERR_UPDATE_RECORD_FAILED, "");
    }
    // Copied now because the erase below removes the entry, while the new keys go in at the same
    // position.
    const uint32_t position = entry->position;
    FileDBBuffer& slot = getWorkBuffer();
    fields.toBuffer(slot);
    replaceSlot(position, slot);
    // Erased using the old entry's keys, which may differ from the new ones, and only after the
    // slot has been replaced.
    m_masterIndex.erase(recordID, *entry);
    m_masterIndex.insert(position, fields);
}

template <class Table>
unsigned int FileDBTable<Table>::deleteByID(uint32_t recordID)
{
    const Entry* entry = m_masterIndex.find(recordID);
    if (entry == nullptr)
        return 0;
    FileDBBuffer& slot = getWorkBuffer();
    // The full slot is read so that only the status at its start changes and the rest is written
    // back as it was.
    readSlot(entry->position, slot);
    slot.setPosition(0);
    slot.put(STATUS_DELETED);
    replaceSlot(entry->position, slot);
    m_masterIndex.erase(recordID, *entry);
    // The slot stays in the file and in the header's count until a purge drops it.
    setPurgeOnClose();
    return 1;
}

template <class Table>
unsigned int FileDBTable<Table>::deleteRecordByIndex(Unique index, const asn_object& key)
{
    TRVTraceScope scope(Table::SOURCE, __LINE__, TRVTRACE_DB, "deleteRecordByIndex");
    const Entry* entry = findEntry(index, key);
    if (entry == nullptr)
        return 0;
    // Taken out of the entry first, since deleteByID erases that entry.
    const uint32_t recordID = entry->recordID;
    return deleteByID(recordID);
}

template <class Table>
unsigned int FileDBTable<Table>::deleteRecordByIndex(Multi index, const asn_object& key)
{
    TRVTraceScope scope(Table::SOURCE, __LINE__, TRVTRACE_DB, "deleteRecordByIndex");
    unsigned int deleted = 0;
    // findMulti returns a list of its own, so erasing from the index does not disturb the loop.
    for (uint32_t recordID : findMulti(index, key))
        deleted += deleteByID(recordID);
    return deleted;
}

// The member definitions are in this source file, so each table used elsewhere needs its
// instantiation here; a new Table class without one would fail to link.
template class FileDBTable<FileDBKeyTable>;
template class FileDBTable<FileDBKeyPairTable>;
template class FileDBTable<FileDBCRLTable>;
