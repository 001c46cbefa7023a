// Test doubles of the key-management tests: a key table in memory behind
// TRVDBManager, and a file store double writing three 0600 files and
// checking the password.  No test framework here: a plug-in is built of it.
#ifndef TESTS_TRVKMLIB_MEMORYDBMANAGER_H
#define TESTS_TRVKMLIB_MEMORYDBMANAGER_H

#include "trvasnutility.h"
#include "trvdbexception.h"
#include "refusingdbmanager.h"
#include "trvdbmanager.h"
#include "trvdbutility.h"
#include "trvkryutility.h"

#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kmtest {

typedef std::vector<unsigned char> Bytes;

// Copies the bytes out, since the encoding buffer ends with this function. Two objects can then be
// compared by their DER.
inline Bytes derOf(const asn_object& object)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    return Bytes(der.getValue(), der.getValue() + der.getLength());
}

inline void decode(const Bytes& der, asn_object& object)
{
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), object);
}

// The cursor is an index, not a vector iterator, so it stays valid when records are inserted
// during a walk.
class TableIterator : public TRVDBIterator {
public:
    size_t next = 0;
};

// Key records in memory, in insertion order.  Iteration can be slowed
// (a pause before each record) to let another thread act meanwhile.
struct KeyTable {
    // Kept as DER, so each record handed out is a separate object; changing it does not touch the
    // table until an update stores it.
    std::vector<Bytes> records;
    // Raised before use: the first record inserted gets ID 1.
    unsigned int lastID = 0;
    // May be left empty, which means no pause.
    std::function<void()> beforeEachRecord;
    // Counts the managers that share this table. It is atomic because they may be made and
    // destroyed on different threads.
    std::atomic<int> liveManagers{0};
};

// Serves the key table alone and reports key pairs and CRLs as disabled. Operations not overridden
// here fall to RefusingDBManager.
class MemoryDBManager : public trvtest::RefusingDBManager {
public:
    explicit MemoryDBManager(std::shared_ptr<KeyTable> table) : m_table(table) { ++m_table->liveManagers; }
    ~MemoryDBManager() override { --m_table->liveManagers; }

    // The copy shares the table, so an insert through either manager is seen by both; it also
    // counts as live.
    TRVDBManager* duplicate() const override { return new MemoryDBManager(m_table); }

    TRVDBIterator* getKeyIterator() override { return new TableIterator; }
    // The iterator must come from getKeyIterator, as the cast is unchecked. The caller owns the
    // returned record; null means the end.
    TRVASNKeyRecord* getKeyNextRecord(TRVDBIterator& iterator) override
    {
        TableIterator& at = static_cast<TableIterator&>(iterator);
        // Runs before the bounds check, so a record inserted by the hook can still be reached. It
        // also runs on the call that finds the end: three records give four calls.
        if (m_table->beforeEachRecord)
            m_table->beforeEachRecord();
        if (at.next >= m_table->records.size())
            return nullptr;
        // Held by a unique_ptr so that a decode that throws does not leak the record.
        std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
        decode(m_table->records[at.next++], *record);
        return record.release();
    }
    TRVASNKeyRecord* getKeyByIndex(KeyUniqueIndex index, const asn_object& key) override
    {
        const int at = find(index, key);
        if (at < 0)
            return nullptr;
        std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
        decode(m_table->records[at], *record);
        return record.release();
    }
    void insertKey(TRVASNKeyRecord& record) override
    {
        // The ID goes into the caller's record before encoding; the stored bytes therefore contain
        // it and the caller can read it afterwards.
        TRVDBUtility::recordIDToASN(++m_table->lastID, record.recordID);
        m_table->records.push_back(derOf(record));
    }
    void updateKeyByIndex(KeyUniqueIndex index, TRVASNKeyRecord& record) override
    {
        // The search key comes from the record itself: its ID for KEY_RECORD_ID, otherwise its
        // label. The casts give both branches one common type.
        const int at = find(index, index == KEY_RECORD_ID ? static_cast<const asn_object&>(record.recordID)
                                                          : static_cast<const asn_object&>(record.label));
        // The store below relies on refuse not returning, because at is -1 here.
        if (at < 0)
            refuse(TRVDB_ERR_UPDATE_RECORD_FAILED);
        m_table->records[at] = derOf(record);
    }

    int isKeyEnabled() const override { return 1; }
    int isKeyPairEnabled() const override { return 0; }
    int isCRLEnabled() const override { return 0; }
    int hasDBPasswordExpired() const override { return 0; }
    int32_t getDBPasswordExpirationTime() const override { return 0; }

    TRVASNKeyPairRecord* getKeyPairByIndex(KeyPairUniqueIndex, const asn_object&) override { return nullptr; }
    void enableKey() override {}
    unsigned char getDBVersion() const override { return 0; }
    void setDBPasswordExpirationTime(long) override {}
    TRVString getDBLabel() const override { return TRVString(); }

private:
    // Decodes the records one by one and gives the position of the first match, or -1. An index
    // other than ID or label matches nothing.
    int find(KeyUniqueIndex index, const asn_object& key) const
    {
        for (size_t i = 0; i < m_table->records.size(); ++i) {
            TRVASNKeyRecord record;
            decode(m_table->records[i], record);
            // IDs are compared by their encodings, labels further down as strings.
            if (index == KEY_RECORD_ID && derOf(record.recordID) == derOf(TRVDBUtility::downcastInteger(key)))
                return int(i);
            if (index == KEY_LABEL && TRVASNUtility::getAsString(record.label).compare(
                                          TRVASNUtility::getAsString(TRVDBUtility::downcastLabelString(key))) == 0)
                return int(i);
        }
        return -1;
    }

    std::shared_ptr<KeyTable> m_table;
};

// A file store double: the key file holds the SHA-1 of the password (hex)
// and the expiry time; the request and CRL files are empty.  Wrong
// passwords give 574016, a missing key file 574006, an existing file on
// create 574004.
class FakeStoreManager : public MemoryDBManager {
public:
    // Every connect tried, successful or not.
    static std::atomic<int>& connects()
    {
        // Nothing here resets the count, so a test should compare it before and after.
        static std::atomic<int> count{0};
        return count;
    }

    // Creates the three files or opens an existing key file. The key table starts empty on each
    // connect: what lasts on disk is the password digest and the expiry, not the keys.
    explicit FakeStoreManager(const TRVDBConnectInfo::FILE& info)
        : MemoryDBManager(std::make_shared<KeyTable>()), m_info(info)
    {
        ++connects();
        const std::string base = info.getName().data();
        // The key file must stay first, since opening and save() both use m_files[0].
        m_files = {base + info.getKeyFileExtension().data(), base + info.getKeyPairFileExtension().data(),
                   base + info.getCRLFileExtension().data()};
        const std::string digest = digestOf(info.getLogicalDBPassword());
        if (info.getConnectType() == TRVDBConnectInfo::CONNECTTYPE_CREATE) {
            for (const std::string& file : m_files) {
                // O_EXCL makes a file that already exists fail the create instead of being reused.
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                if (fd < 0)
                    refuse(TRVDB_ERR_DB_CREATE_FAILED);
                ::close(fd);
            }
            // Must precede save(), which writes the member; the expiry is still 0 then.
            m_digest = digest;
            save();
            return;
        }
        std::ifstream in(m_files[0]);
        // Both fields are needed, so an empty or incomplete key file fails like a missing one,
        // before any password is compared.
        if (!(in >> m_digest >> m_expiry))
            refuse(TRVDB_ERR_DB_OPEN_FAILED);
        if (m_digest != digest)
            refuse(TRVDB_ERR_INVALID_DB_PASSWORD);
    }

    static std::string digestOf(const TRVBuffer& password)
    {
        const TRVBuffer d = TRVKRYUtility::digestData_SHA1(r_buffer_t(password.getValue(), password.getLength()),
                                                           nullptr);
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < d.getLength(); ++i) {
            // High half first: 0xa5 gives 'a' (10), then '5'. The 20 bytes of SHA-1 make 40
            // digits.
            hex += digits[d.getValue()[i] >> 4];
            hex += digits[d.getValue()[i] & 15];
        }
        return hex;
    }

    // An expiry of 0 means the password does not expire. The expiry second itself already counts
    // as expired.
    int hasDBPasswordExpired() const override { return m_expiry != 0 && std::time(nullptr) >= m_expiry; }
    int32_t getDBPasswordExpirationTime() const override { return m_expiry; }
    // This one time fails to write, for the tests of failed creates.
    static constexpr long FAILING_EXPIRY = 2000000000;

    void setDBPasswordExpirationTime(long expiry) override
    {
        // Refused before the member changes, so memory and file both keep the earlier expiry.
        if (expiry == FAILING_EXPIRY)
            refuse(TRVDB_ERR_DB_WRITE_FAILED);
        m_expiry = int32_t(expiry);
        save();
    }

private:
    // Writes digest and expiry in the order the constructor reads them, separated by a space.
    // Truncating an existing file leaves its 0600 mode alone.
    void save()
    {
        std::ofstream out(m_files[0], std::ios::trunc);
        out << m_digest << " " << m_expiry << "\n";
    }

    TRVDBConnectInfo::FILE m_info;
    std::vector<std::string> m_files;
    std::string m_digest;
    int32_t m_expiry = 0;
};

}  // namespace kmtest

#endif
