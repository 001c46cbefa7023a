/*
 * FileDBTable: a table storage with its records and indexes, made from one
 * table description (filedbtabletypes.h).  The key, request and CRL tables
 * are its three instances; they differ only in what the description says.
 *
 * The indexes live in memory: rebuilt from the file on open and after a
 * resize, kept current by every change.  Each insert, update and delete is
 * one change of the file (slot and header together, FileDBStorage); the
 * checks that may refuse it come before anything is written.  Callers hold
 * the storage's mutex around every call.
 *
 * A file of the table's older minor version opened for update is raised to
 * the current one on open: slots whose bytes after their fields are not
 * zero get those bytes cleared, each as one change.
 */
#ifndef FILEDBTABLE_H
#define FILEDBTABLE_H

#include "filedbiterator.h"
#include "filedbmasterindex.h"
#include "filedbstorage.h"
#include "filedbtabletypes.h"

#include <memory>

template <class Table>
class FileDBTable : public FileDBStorage {
public:
    typedef typename Table::Record Record;
    typedef typename Table::Container Container;
    typedef typename Table::Fields Fields;
    typedef typename Table::Unique Unique;
    typedef typename Table::Multi Multi;
    typedef FileDBMasterIndex<Table> MasterIndex;

    // The table of that role in the log's database, or a table on its own.
    FileDBTable(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath, FileDBLog& log, int role);
    FileDBTable(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath);
    ~FileDBTable() override;

    static void newFile(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& path);
    // The storage of the path shared (count + 1), else a new one opened
    // in the log's database; a storage of the path in another database's
    // log is refused (574006).
    static FileDBTable* connectFile(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath,
                                    FileDBLog& log, int role);
    // Drops one reference; the last deletes the storage and, asked to,
    // removes the file.  Never fails (failures are traced); null afterwards.
    static void disconnect(FileDBTable*& storage, bool deleteFile);

    bool isKindOf(const TRVString& className) const override;
    TRVString getInstanceName() const override;
    static TRVString getClassName();

    // New records and fields, null for a deleted slot or at the end; the
    // iterator forms skip deleted slots and stay on the one they return.
    Record* getRecordAt(uint64_t position);
    Record* getRecordAt(FileDBIterator& iterator);
    std::unique_ptr<Fields> getRecordFieldsAt(uint64_t position);
    std::unique_ptr<Fields> getRecordFieldsAt(FileDBIterator& iterator);

    Record* getRecordByIndex(Unique index, const asn_object& key);
    Container* getRecordByIndex(Multi index, const asn_object& key);
    // The found live record's stored DER, not decoded; empty for none.
    void getRecordDERByIndex(Unique index, const asn_object& key, TRVBuffer& der);
    // The same by the key the index files it under (a label's text, a
    // digest); not for the record ID.
    void getRecordDERByIndexKey(Unique index, const r_buffer_t& indexKey, TRVBuffer& der);
    unsigned int getRecordCountByIndex(Unique index, const asn_object& key);
    unsigned int getRecordCountByIndex(Multi index, const asn_object& key);
    // The key the multi-index files the value under, and the count under
    // such a key without deriving it again.
    TRVBuffer getIndexKey(Multi index, const asn_object& key) const;
    unsigned int getRecordCountByIndexKey(Multi index, const r_buffer_t& indexKey);
    // The record gets its record ID written into it.
    void insertRecord(Record& record);
    void updateRecordByIndex(Unique index, Record& record);
    unsigned int deleteRecordByIndex(Unique index, const asn_object& key);
    unsigned int deleteRecordByIndex(Multi index, const asn_object& key);

protected:
    void validateMinorVersionNumber() override;
    void validateFileType() override;
    uint32_t buildIndexes() override;

private:
    typedef typename MasterIndex::Entry Entry;

    // The indexes over the live slots: the highest record ID, 0 if none.
    uint32_t slotPosition(const FileDBIterator& iterator) const;
    uint32_t indexSlots(FileDBIterator& iterator);
    uint32_t indexOldSlots(FileDBIterator& iterator);
    // The next live slot of an older file, its tail cleared on the way.
    std::unique_ptr<Fields> getOldRecordFieldsAt(FileDBIterator& iterator);
    void clearTail(uint64_t position, uint32_t end);
    Record* decode(const Fields& fields) const;
    void recordDERAt(const Entry* entry, TRVBuffer& der);
    bool keysFromPrefix(uint64_t position, FileDBBuffer& slot, typename MasterIndex::Keys& keys, bool& whole);
    Record* decode(const r_buffer_t& der) const;
    const Entry* findEntry(unsigned int selector, const asn_object& key);
    std::vector<uint32_t> findMulti(unsigned int selector, const asn_object& key);
    unsigned int deleteByID(uint32_t recordID);

    MasterIndex m_masterIndex;
};

typedef FileDBTable<FileDBKeyTable> FileDBKeyStorage;
typedef FileDBTable<FileDBKeyPairTable> FileDBKeyPairStorage;
typedef FileDBTable<FileDBCRLTable> FileDBCRLStorage;
typedef FileDBMasterIndex<FileDBKeyTable> FileDBKeyMasterIndex;
typedef FileDBMasterIndex<FileDBKeyPairTable> FileDBKeyPairMasterIndex;
typedef FileDBMasterIndex<FileDBCRLTable> FileDBCRLMasterIndex;

#endif
