// Table files written by make-tables.py (its own format and DER code): the
// record-ID counter at its end, and files of the older minor versions that
// an update open brings up to date.  Then two processes and many threads
// on one database.
#include "dbcase.h"

#include "childprocess.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace dbcase;

namespace {

int check(const std::string& file)
{
    const std::string command = std::string(TRV_PYTHON) + " " TRV_TEST_DATA_DIR "/dbfile/tablecheck.py verify '" +
                                file + "' 'db password' >/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DBTables : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    std::string base() const { return dir_.file("store"); }
    void copy(const std::string& fixture, const char* extension)
    {
        std::filesystem::copy_file(fixture::path("dbmanager/" + fixture), base() + extension);
    }
    std::string bytes(const char* extension) const { return fixture::readText(base() + extension); }

    trvtest::ScratchDir dir_;
};

TEST_F(DBTables, RecordIDRollover)
{
    copy("rollover.kdb", ".kdb");
    const std::string before = bytes(".kdb");
    {
        auto db = connect(base(), OPEN, UPDATE);
        auto leaf = key("leaf1");
        const TBSCertificate& tbs = leaf->getCertificate().tbsCertificate;
        std::unique_ptr<TRVASNKeyRecordContainer> found(db->getKeyByIndex(TRVDBManager::KEY_SUBJECT_NAME, tbs.subject));
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ(idOf((*found)[0]->recordID), 0xFFFFFFFFu);
        EXPECT_EQ(db->getKeyCountByIndex(TRVDBManager::KEY_ISSUER_AND_SERIAL_NUMBER, *issuerAndSerialOf(*leaf)), 1u);
        auto next = key("leaf2");
        EXPECT_EQ(messageOf([&] { db->insertKey(*next); }), "recordID rollover");
        EXPECT_EQ(errorOf([&] { db->insertKey(*next); }), TRVDB_ERR_INSERT_RECORD_FAILED);
    }
    EXPECT_EQ(bytes(".kdb"), before);
}

// Read-only: read as they are and left alone.  Update: the slots' tails
// cleared, the minor version raised, the deleted slots purged on close;
// the hashes stay right throughout.
TEST_F(DBTables, OlderMinorVersionsUpgradedOnUpdate)
{
    copy("minor1.kdb", ".kdb");
    copy("minor0.rdb", ".rdb");
    copy("minor0.crl", ".crl");
    const std::string before[] = {bytes(".kdb"), bytes(".rdb"), bytes(".crl")};
    const auto expectRecords = [&](TRVDBManager& db) {
        std::vector<uint32_t> ids = walkIDs(db);
        EXPECT_EQ(ids, (std::vector<uint32_t> {1, 3}));
        EXPECT_EQ(db.getKeyCountByIndex(TRVDBManager::KEY_SIGNATURE, key("leaf3")->getCertificate().signature), 1u);
        EXPECT_EQ(db.getKeyPairCountByIndex(TRVDBManager::KEY_PAIR_LABEL, pair(1)->label), 1u);
        EXPECT_EQ(db.getKeyPairCountByIndex(TRVDBManager::KEY_PAIR_LABEL, pair(2)->label), 0u);
        const auto list = crl(2);
        EXPECT_EQ(db.getCRLCountByIndex(TRVDBManager::CRL_ISSUER_NAME, list->crl.tbsCertList.issuer), 2u);
    };
    expectRecords(*connect(base(), OPEN, READONLY));
    EXPECT_EQ(bytes(".kdb"), before[0]);
    EXPECT_EQ(bytes(".rdb"), before[1]);
    EXPECT_EQ(bytes(".crl"), before[2]);

    expectRecords(*connect(base(), OPEN, UPDATE));
    const struct {
        const char* extension;
        char minor;
        size_t slots;
    } upgraded[] = {{".kdb", 2, 2}, {".rdb", 1, 1}, {".crl", 1, 2}};
    for (const auto& table : upgraded) {
        const std::string now = bytes(table.extension);
        EXPECT_EQ(now[3], table.minor) << table.extension;
        EXPECT_EQ(now.size(), 80 + 5000 * table.slots) << table.extension;
        EXPECT_EQ(now.find("junk"), std::string::npos) << table.extension;
        EXPECT_EQ(check(base() + table.extension), 0) << table.extension;
    }
    // The cleared tails: every slot is its fields and zeros only, so the
    // first slot of the CRL file ends in zeros where 3 bytes of FF were.
    EXPECT_EQ(bytes(".crl").find("\xff\xff\xff"), std::string::npos);
    expectRecords(*connect(base(), OPEN, UPDATE));
}

// While another process writes, this one is locked out at once, whatever
// the password (the database's log is locked before any table is read),
// and then finds everything that process wrote.
TEST_F(DBTables, SecondProcessLockedOutNothingLost)
{
    connect(base(), CREATE, UPDATE).reset();
    trvtest::HoldingChild writer([&] {
        TRVDBManager* db = TRVDBManager::connectDB(info(base(), OPEN, UPDATE));
        for (const char* name : {"ca", "leaf1", "leaf2"}) {
            auto record = key(name);
            db->insertKey(*record);
        }
        return true;  // held until released: the child never closes it
    });
    ASSERT_TRUE(writer.ready());
    EXPECT_EQ(errorOf([&] { connect(base(), OPEN, UPDATE); }), TRVDB_ERR_DB_OPEN_FAILED);
    EXPECT_EQ(errorOf([&] { connect(base(), OPEN, UPDATE, "wrong password"); }), TRVDB_ERR_DB_OPEN_FAILED);
    EXPECT_EQ(errorOf([&] { connect(base(), OPEN, READONLY); }), TRVDB_ERR_DB_OPEN_FAILED);
    EXPECT_EQ(writer.release(), 0);
    auto db = connect(base(), OPEN, READONLY);
    const auto leaf = key("leaf1");
    EXPECT_EQ(db->getKeyCountByIndex(TRVDBManager::KEY_SUBJECT_NAME, leaf->getCertificate().tbsCertificate.subject),
              2u);
    EXPECT_EQ(db->getKeyCountByIndex(TRVDBManager::KEY_LABEL, key("ca")->label), 1u);
}

// Threads on two managers of one database insert, find and delete their
// own records over and over, while others walk the tables.
TEST_F(DBTables, ManyThreadsTwoManagers)
{
    auto first = connect(base(), CREATE, UPDATE);
    auto second = connect(base(), OPEN, UPDATE);
    const char* names[] = {"ca", "leaf1", "leaf2", "leaf3", "big"};
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    const int ROUNDS = 20;
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&, i] {
            TRVDBManager& db = i % 2 == 0 ? *first : *second;
            try {
                for (int round = 0; round < ROUNDS; ++round) {
                    auto record = key(names[i]);
                    db.insertKey(*record);
                    if (db.getKeyCountByIndex(TRVDBManager::KEY_LABEL, record->label) != 1)
                        ++failures;
                    if (round + 1 < ROUNDS && db.deleteKeyByIndex(TRVDBManager::KEY_LABEL, record->label) != 1)
                        ++failures;
                }
            } catch (const TRVException&) {
                ++failures;
            }
        });
    }
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            TRVDBManager& db = i == 0 ? *first : *second;
            try {
                for (int round = 0; round < ROUNDS; ++round) {
                    std::unique_ptr<TRVDBIterator> walk(db.getKeyIterator());
                    while (std::unique_ptr<TRVASNKeyRecord>(db.getKeyNextRecord(*walk))) {
                    }
                    auto request = pair(i + 1);
                    if (round == 0)
                        db.insertKeyPair(*request);
                }
            } catch (const TRVException&) {
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    second.reset();
    first.reset();
    auto db = connect(base(), OPEN, READONLY);
    std::vector<uint32_t> ids = walkIDs(*db);
    EXPECT_EQ(ids.size(), 5u);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(db->getKeyPairCountByIndex(TRVDBManager::KEY_PAIR_LABEL, pair(2)->label), 1u);
    EXPECT_EQ(check(base() + ".kdb"), 0);
}

}  // namespace
