// Connecting, enabling and releasing the tables of a database: which files
// are made, kept or refused, and the access-mode and table checks.
#include "dbcase.h"

#include "childprocess.h"
#include "trvfile.h"
#include "trvlibrarymanager.h"
#include "trvtrace.h"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace dbcase;

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class DBConnect : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    std::string base() const { return dir_.file("store"); }
    std::string file(const char* extension) const { return base() + extension; }
    void makeKeyFileOnly()
    {
        connect(base(), CREATE, UPDATE).reset();
        ::unlink(file(".rdb").c_str());
        ::unlink(file(".crl").c_str());
    }

    trvtest::ScratchDir dir_;
};

TEST_F(DBConnect, MissingTablesStayDisabled)
{
    EXPECT_EQ(errorOf([&] { connect(base(), OPEN, UPDATE); }), TRVDB_ERR_DB_OPEN_FAILED);
    {
        auto db = connect(base(), CREATE, UPDATE);
        db->setDBLabel("key file");
    }
    ::unlink(file(".rdb").c_str());
    ::unlink(file(".crl").c_str());
    auto db = connect(base(), OPEN, UPDATE);
    EXPECT_TRUE(db->isKeyEnabled());
    EXPECT_FALSE(db->isKeyPairEnabled());
    EXPECT_FALSE(db->isCRLEnabled());
    EXPECT_EQ(db->getDBLabel(), TRVString("key file"));
    auto request = pair(1);
    auto list = crl(1);
    EXPECT_EQ(errorOf([&] { db->insertKeyPair(*request); }), TRVDB_ERR_KEY_PAIR_TABLE_NOT_ENABLED);
    EXPECT_EQ(errorOf([&] { delete db->getCRLIterator(); }), TRVDB_ERR_CRL_TABLE_NOT_ENABLED);
    // Enabling makes the missing file, with the database's password.
    db->enableKeyPair();
    EXPECT_TRUE(exists(file(".rdb")));
    db->insertKeyPair(*request);
    db.reset();
    EXPECT_TRUE(connect(base(), OPEN, READONLY)->isKeyPairEnabled());
}

TEST_F(DBConnect, WrongPasswordConnectsNothing)
{
    connect(base(), CREATE, UPDATE).reset();
    EXPECT_EQ(errorOf([&] { connect(base(), OPEN, UPDATE, "not it"); }), TRVDB_ERR_INVALID_DB_PASSWORD);
    // Nothing stayed connected: an update open still gets every table.
    auto db = connect(base(), OPEN, UPDATE);
    EXPECT_TRUE(db->isKeyEnabled() && db->isKeyPairEnabled() && db->isCRLEnabled());
}

// A read-only manager neither creates nor writes a file.
TEST_F(DBConnect, ReadOnlyWritesNothing)
{
    EXPECT_EQ(errorOf([&] { connect(base(), CREATE, READONLY); }), TRV_ERR_NOT_SUPPORTED);
    EXPECT_FALSE(exists(file(".kdb")));
    makeKeyFileOnly();
    auto db = connect(base(), OPEN, READONLY);
    auto record = key("ca");
    auto request = pair(1);
    EXPECT_EQ(errorOf([&] { db->insertKey(*record); }), TRV_ERR_NOT_SUPPORTED);
    // The access mode is checked before the table.
    EXPECT_EQ(errorOf([&] { db->insertKeyPair(*request); }), TRV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(errorOf([&] { db->setDBLabel("x"); }), TRV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(errorOf([&] { db->deleteDBOnDisconnect(); }), TRV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(errorOf([&] { db->enableKeyPair(); }), TRV_ERR_NOT_SUPPORTED);
    EXPECT_FALSE(exists(file(".rdb")));
    std::unique_ptr<TRVDBIterator> walk(db->getKeyIterator());
    EXPECT_EQ(db->getKeyNextRecord(*walk), nullptr);
}

// A create that fails on the third file takes back the two it made.
TEST_F(DBConnect, FailedCreateRemovesItsFiles)
{
    {
        std::ofstream(file(".crl")) << "someone else's";
    }
    EXPECT_EQ(errorOf([&] { connect(base(), CREATE, UPDATE); }), TRVDB_ERR_DB_CREATE_FAILED);
    EXPECT_FALSE(exists(file(".kdb")));
    EXPECT_FALSE(exists(file(".rdb")));
    EXPECT_EQ(fixture::readText(file(".crl")), "someone else's");
}

// A table file locked by another process fails the connect as in use
// (574006); it is not taken for a missing file.
TEST_F(DBConnect, LockedFileFailsTheConnect)
{
    connect(base(), CREATE, UPDATE).reset();
    const std::string path = file(".rdb");
    int fd = -1;
    trvtest::HoldingChild holder([&] { return trv_openExclusive(fd, path.c_str(), O_RDWR, 0) == 0; });
    ASSERT_TRUE(holder.ready());
    EXPECT_EQ(errorOf([&] { connect(base(), OPEN, UPDATE); }), TRVDB_ERR_DB_OPEN_FAILED);
    EXPECT_EQ(errorOf([&] { connect(base(), OPEN, READONLY); }), TRVDB_ERR_DB_OPEN_FAILED);
    EXPECT_EQ(holder.release(), 0);
    EXPECT_TRUE(connect(base(), OPEN, UPDATE)->isKeyPairEnabled());
}

// Something under a table's name that is no readable table file fails the
// connect as unreadable, never as a lock, and without waiting (a FIFO
// would block an open).
TEST_F(DBConnect, UnreadableTableFileIsAReadFailure)
{
    const auto write = [](const std::string& bytes) {
        return [bytes](const std::string& p) { std::ofstream(p, std::ios::binary) << bytes; };
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"directory", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }},
        {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"short file", write("7H\x03")},
        {"empty file", write("")},
    };
    for (const Case& c : cases) {
        for (const char* extension : {".kdb", ".crl"}) {
            for (const char* gone : {".kdb", ".rdb", ".crl", ".kdb.wal"})
                ::unlink(file(gone).c_str());
            connect(base(), CREATE, UPDATE).reset();
            const std::string path = file(extension);
            ::unlink(path.c_str());
            c.make(path);
            for (Mode mode : {UPDATE, READONLY})
                EXPECT_EQ(errorOf([&] { connect(base(), OPEN, mode); }), TRVDB_ERR_DB_READ_FAILED)
                    << c.what << " " << extension << " " << int(mode);
            ::rmdir(path.c_str());
        }
    }
}

// Managers of one database share its tables; the files go with the last
// manager when it was asked to delete them, not before.
TEST_F(DBConnect, SharedTablesAndDeleteOnDisconnect)
{
    auto first = connect(base(), CREATE, UPDATE);
    std::unique_ptr<TRVDBManager> second(first->duplicate());
    auto record = key("ca");
    first->insertKey(*record);
    EXPECT_EQ(second->getKeyCountByIndex(TRVDBManager::KEY_LABEL, record->label), 1u);
    first->deleteDBOnDisconnect();
    std::unique_ptr<TRVDBManager> third(first->duplicate());
    first.reset();
    EXPECT_TRUE(exists(file(".kdb")));
    second.reset();
    EXPECT_TRUE(exists(file(".kdb")));
    third.reset();
    for (const char* extension : {".kdb", ".rdb", ".crl"})
        EXPECT_FALSE(exists(file(extension))) << extension;
}

// Connect information of some other kind of store.
class OtherConnectInfo : public TRVDBConnectInfo::OBJECT {
public:
    OtherConnectInfo()
        : OBJECT(TRVConstString("x"), r_buffer_t(reinterpret_cast<const unsigned char*>("pw"), 2),
                 TRVDBConnectInfo::CONNECTTYPE_OPEN, TRVDBConnectInfo::ACCESSMODE_UPDATE, nullptr)
    {
    }
    OBJECT* duplicate() const override { return new OtherConnectInfo; }
    bool isKindOf(const TRVString& name) const override { return name == TRVString("Other"); }
};

TEST_F(DBConnect, FactoryChecksItsArgument)
{
    const TRVLibraryFunction factory = TRVLibraryManager::loadLibrary("trvdbfile", "trvstore.dll");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(messageOf([&] { factory(nullptr); }), "args cannot be NULL");
    OtherConnectInfo other;
    EXPECT_EQ(messageOf([&] { factory(static_cast<TRVDBConnectInfo::OBJECT*>(&other)); }), "args is invalid");
    TRVDBConnectInfo::FILE store = info(base(), CREATE, UPDATE);
    std::unique_ptr<TRVDBManager> made(
        static_cast<TRVDBManager*>(factory(static_cast<TRVDBConnectInfo::OBJECT*>(&store))));
    EXPECT_TRUE(made->isKindOf("FileDBManager") && made->isKindOf("TRVDBManager"));
    EXPECT_EQ(made->getInstanceName(), TRVString("FileDBManager"));
}

// A table file that cannot be removed (gone already) is traced, and the
// others are still removed.
TEST_F(DBConnect, FailedRemovalIsTraced)
{
    auto db = connect(base(), CREATE, UPDATE);
    db->deleteDBOnDisconnect();
    ::unlink(file(".rdb").c_str());
    TRVTrace* saved = TRVTrace::s_defaultTracePtr;
    const std::string traceFile = dir_.file("store.trace");
    {
        TRVTrace trace(0, TRVTRACE_DB, TRVTRACE_EXCEPTION, traceFile.c_str(), 1 << 20, 1);
        TRVTrace::s_defaultTracePtr = &trace;
        db.reset();
        TRVTrace::s_defaultTracePtr = saved;
        trace.turnOff();
    }
    EXPECT_NE(fixture::readText(traceFile).find("DB_DELETE_FAILED"), std::string::npos);
    EXPECT_FALSE(exists(file(".kdb")));
    EXPECT_FALSE(exists(file(".crl")));
}

TEST_F(DBConnect, IteratorsBelongToTheirTable)
{
    auto db = connect(base(), CREATE, UPDATE);
    std::unique_ptr<TRVDBIterator> crls(db->getCRLIterator());
    EXPECT_EQ(messageOf([&] { db->getKeyNextRecord(*crls); }), "iter is invalid - wrong table");
    struct Foreign : TRVDBIterator {
    } foreign;
    EXPECT_EQ(messageOf([&] { db->getKeyNextRecord(foreign); }), "iter is invalid - wrong type");
    // A table whose every slot is deleted ends at once.
    auto record = key("ca");
    db->insertKey(*record);
    db->deleteKeyByIndex(TRVDBManager::KEY_LABEL, record->label);
    std::unique_ptr<TRVDBIterator> walk(db->getKeyIterator());
    EXPECT_EQ(db->getKeyNextRecord(*walk), nullptr);
}

TEST_F(DBConnect, PasswordAndExpiry)
{
    auto db = connect(base(), CREATE, UPDATE);
    const std::string next = "next password";
    const r_buffer_t oldPassword(reinterpret_cast<const unsigned char*>("db password"), 11);
    const r_buffer_t newPassword(reinterpret_cast<const unsigned char*>(next.data()), next.size());
    EXPECT_EQ(errorOf([&] { db->setDBPasswordExpirationTime(0x80000000L); }), TRV_ERR_RANGE_EXCEEDED);
    EXPECT_EQ(errorOf([&] { db->setDBPassword(oldPassword, newPassword, -0x80000001L); }), TRV_ERR_RANGE_EXCEEDED);
    db->setDBPasswordExpirationTime(1);
    EXPECT_TRUE(db->hasDBPasswordExpired());
    EXPECT_EQ(errorOf([&] { db->setDBPassword(newPassword, oldPassword, 0); }), TRVDB_ERR_INVALID_DB_PASSWORD);
    db->setDBPassword(oldPassword, newPassword, 0x7FFFFFFFL);
    EXPECT_EQ(db->getDBPasswordExpirationTime(), 0x7FFFFFFF);
    // The manager's own connect information follows: a duplicate connects.
    std::unique_ptr<TRVDBManager> copy(db->duplicate());
    EXPECT_TRUE(copy->isCRLEnabled());
    copy.reset();
    db.reset();
    EXPECT_EQ(errorOf([&] { connect(base(), OPEN, UPDATE); }), TRVDB_ERR_INVALID_DB_PASSWORD);
    auto reopened = connect(base(), OPEN, UPDATE, next);
    EXPECT_TRUE(reopened->isKeyEnabled() && reopened->isKeyPairEnabled() && reopened->isCRLEnabled());
}

}  // namespace
