/*
 * FileDBManager: the key database of three table files (base name plus
 * ".kdb", ".rdb", ".crl"), each an enabled or disabled table, and its
 * write-ahead log beside the key file (FileDBLog).  Tables and logs are
 * shared through the process's maps: every manager of one database uses
 * the same storages and the same log.
 *
 * The log's mutex is the database's lock: every operation holds it, then
 * the table storage's mutex.  Each write operation, and each database-wide
 * setter over all its tables, is one transaction; beginTransaction makes
 * any run of operations one (setDBPassword inside one changes every table
 * or none, also across a crash).  Connecting, enabling and releasing
 * tables run under one process-wide connect mutex, which may be held when
 * the database lock is taken, never the other way round: a table is not
 * enabled inside a transaction.
 *
 * A read-only manager never creates or writes a file; a failed create
 * removes the files it made; a table file that exists but cannot be opened
 * fails the connect instead of leaving the table disabled: held by another
 * process 574006, not a readable table file (a directory, a FIFO) 574008.
 */
#ifndef FILEDBMANAGER_H
#define FILEDBMANAGER_H

#include "filedbtable.h"
#include "trvdbconnectinfo.h"
#include "trvdbmanager.h"
#include "trvmutex.h"

class FileDBManager : public TRVDBManager {
public:
    explicit FileDBManager(const TRVDBConnectInfo::FILE& connectInfo);
    // Shares every table the other has enabled; creates nothing.
    FileDBManager(const FileDBManager& other);
    ~FileDBManager() override;

    TRVDBManager* duplicate() const override;

    TRVDBIterator* getKeyIterator() override;
    TRVDBIterator* getKeyPairIterator() override;
    TRVDBIterator* getCRLIterator() override;
    TRVASNKeyRecord* getKeyNextRecord(TRVDBIterator& iterator) override;
    TRVASNKeyPairRecord* getKeyPairNextRecord(TRVDBIterator& iterator) override;
    TRVASNCRLRecord* getCRLNextRecord(TRVDBIterator& iterator) override;

    TRVASNKeyRecord* getKeyByIndex(KeyUniqueIndex index, const asn_object& key) override;
    TRVASNKeyRecordContainer* getKeyByIndex(KeyMultiIndex index, const asn_object& key) override;
    TRVASNKeyPairRecord* getKeyPairByIndex(KeyPairUniqueIndex index, const asn_object& key) override;
    TRVASNKeyPairRecordContainer* getKeyPairByIndex(KeyPairMultiIndex index, const asn_object& key) override;
    TRVASNCRLRecord* getCRLByIndex(CRLUniqueIndex index, const asn_object& key) override;
    TRVASNCRLRecordContainer* getCRLByIndex(CRLMultiIndex index, const asn_object& key) override;

    unsigned int getKeyCountByIndex(KeyUniqueIndex index, const asn_object& key) override;
    unsigned int getKeyCountByIndex(KeyMultiIndex index, const asn_object& key) override;
    unsigned int getKeyPairCountByIndex(KeyPairUniqueIndex index, const asn_object& key) override;
    unsigned int getKeyPairCountByIndex(KeyPairMultiIndex index, const asn_object& key) override;
    unsigned int getCRLCountByIndex(CRLUniqueIndex index, const asn_object& key) override;
    unsigned int getCRLCountByIndex(CRLMultiIndex index, const asn_object& key) override;

    void insertKey(TRVASNKeyRecord& record) override;
    void insertKeyPair(TRVASNKeyPairRecord& record) override;
    void insertCRL(TRVASNCRLRecord& record) override;
    void updateKeyByIndex(KeyUniqueIndex index, TRVASNKeyRecord& record) override;
    void updateKeyPairByIndex(KeyPairUniqueIndex index, TRVASNKeyPairRecord& record) override;
    void updateCRLByIndex(CRLUniqueIndex index, TRVASNCRLRecord& record) override;
    unsigned int deleteKeyByIndex(KeyUniqueIndex index, const asn_object& key) override;
    unsigned int deleteKeyByIndex(KeyMultiIndex index, const asn_object& key) override;
    unsigned int deleteKeyPairByIndex(KeyPairUniqueIndex index, const asn_object& key) override;
    unsigned int deleteKeyPairByIndex(KeyPairMultiIndex index, const asn_object& key) override;
    unsigned int deleteCRLByIndex(CRLUniqueIndex index, const asn_object& key) override;
    unsigned int deleteCRLByIndex(CRLMultiIndex index, const asn_object& key) override;

    int isKeyEnabled() const override;
    int isKeyPairEnabled() const override;
    int isCRLEnabled() const override;
    // A read-only manager opens an existing file but creates none (571004).
    void enableKey() override;
    void enableKeyPair() override;
    void enableCRL() override;

    unsigned char getDBVersion() const override;
    int hasDBPasswordExpired() const override;
    int32_t getDBPasswordExpirationTime() const override;
    void setDBPasswordExpirationTime(long expirationTime) override;
    // Every enabled table takes the new password, or none does.
    void setDBPassword(const r_buffer_t& oldPassword, const r_buffer_t& newPassword, long newExpirationTime) override;
    TRVString getDBLabel() const override;
    void setDBLabel(const TRVString& label) override;
    void deleteDBOnDisconnect() override;

    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    bool getKeyChangeCount(uint64_t& count) const override;
    bool getKeyAppendCount(uint64_t& count) const override;
    bool getKeyDERByIndex(KeyUniqueIndex index, const asn_object& key, TRVBuffer& der) override;
    bool getKeyDERByIndexKey(KeyUniqueIndex index, const r_buffer_t& indexKey, TRVBuffer& der) override;
    bool getKeyIndexKey(KeyMultiIndex index, const asn_object& value, TRVBuffer& indexKey) override;
    bool getKeyCountByIndexKey(KeyMultiIndex index, const r_buffer_t& indexKey, unsigned int& count) override;

    TRV_DECLARE_IDENTITY();

    static FileDBIterator& downcastIterator(TRVDBIterator& iterator, const TRVString& tableName);
    static TRVMutex& connectMutex();

private:
    FileDBManager& operator=(const FileDBManager&) = delete;

    TRVString pathOf(const TRVConstString& extension) const;
    template <class Storage>
    void connect(Storage*& table, const TRVString& path, int role);
    template <class Storage>
    void enable(Storage*& table, const TRVConstString& extension, int role);
    void release(bool deleteFiles);
    bool dropShared();
    void requireUpdate() const;
    // The password kept at the begin of the innermost open transaction.
    TRVBuffer endTransaction();
    // The first enabled table (key, request, CRL), null when none is.
    FileDBStorage* first() const;
    std::vector<FileDBStorage*> enabled() const;

    TRVDBConnectInfo::FILE m_connectInfo;
    FileDBLog* m_log;
    // The password at the begin of each open transaction of this manager.
    std::vector<TRVBuffer> m_transactions;
    FileDBKeyStorage* m_key;
    FileDBKeyPairStorage* m_keyPair;
    FileDBCRLStorage* m_crl;
    int32_t m_deleteOnDisconnect;
};

#endif
