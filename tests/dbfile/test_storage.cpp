// FileDBStorage: new files, the open checks, header changes, the
// incremental hashes against a full recomputation and the independent
// checker, resize, purge, password change and the file map.
#include "filedblog.h"
#include "filedbwritestep.h"
#include "tablecase.h"

#include <gtest/gtest.h>

#include "childprocess.h"

#include <array>
#include <ctime>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <random>

using tablecase::check;
using tablecase::errorOf;
using tablecase::readFile;
using tablecase::settings;

using tablecase::READONLY;
using tablecase::UPDATE;

namespace {

class Storage : public tablecase::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        TestTable::create(settings("pw"), table());
    }
    std::unique_ptr<TestTable> open(const std::string& password = "pw", tablecase::Mode mode = UPDATE)
    {
        return std::unique_ptr<TestTable>(new TestTable(settings(password, mode), table()));
    }
    uint64_t size() const { return std::filesystem::file_size(table()); }

    // The database hash recomputed over the whole file equals the one the
    // storage kept, and the checker agrees with both hashes on disk.
    void expectConsistent(TestTable& t, const std::string& password)
    {
        // The table is locked by the storage: hash a copy of its bytes.
        const std::string bytes = readFile(table());
        FileDBBinaryFile file;
        file.openTmpFile(TRVConstString((dir_.path() + "/").c_str()));
        file.write(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
        FileDBHeader header(nullptr, file);
        TRVBuffer full;
        const r_buffer_t pw(reinterpret_cast<const unsigned char*>(password.data()), password.size());
        t.computePasswordDatabaseHash(full, file, pw, header);
        EXPECT_EQ(full, t.getHeader().getPasswordDatabaseHash());
        EXPECT_EQ(header.getBuffer(), t.getHeader().getBuffer());
        EXPECT_EQ(check(table(), password), 0);
    }
};

TEST_F(Storage, NewFileIsAnEmptyHeaderThatOnlyItsPasswordOpens)
{
    EXPECT_EQ(size(), 80u);
    EXPECT_EQ(std::filesystem::status(table()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(check(table(), "pw"), 0);
    EXPECT_NE(check(table(), "pW"), 0);
    {
        auto t = open();
        EXPECT_EQ(t->getHeader().getFixedRecordLength(), 5000u);
        EXPECT_EQ(t->getHeader().getRecordsAllocated(), 0u);
        EXPECT_EQ(t->getHeader().getMinorVersionNumber(), 2);
        EXPECT_EQ(t->getMajorVersion(), 3);
        EXPECT_EQ(t->getLabel().length(), 0u);
    }
    EXPECT_EQ(errorOf([&] { open("pW"); }), TRVDB_ERR_INVALID_DB_PASSWORD);
    EXPECT_EQ(errorOf([&] { open(""); }), TRVDB_ERR_INVALID_DB_PASSWORD);
    EXPECT_EQ(errorOf([&] { TestTable::create(settings("pw"), table()); }), TRVDB_ERR_DB_CREATE_FAILED);
}

TEST_F(Storage, RandomOperationsKeepTheIncrementalHashesEqualToAFullOne)
{
    std::mt19937 random(17);
    auto t = open();
    Records model;
    for (int step = 0; step < 60; ++step) {
        const int op = random() % 6;
        const std::string payload(random() % (op == 5 ? 7000 : 300), char('a' + step % 26));
        if (op <= 1 || model.empty()) {
            model[t->insert(payload)] = payload;
        } else if (op == 2 || op == 5) {
            auto it = std::next(model.begin(), random() % model.size());
            t->update(it->first, payload);
            it->second = payload;
        } else if (op == 3) {
            auto it = std::next(model.begin(), random() % model.size());
            t->erase(it->first);
            model.erase(it);
        } else {
            t->setLabel(("label " + std::to_string(step)).c_str());
        }
        if (step % 10 == 9)
            expectConsistent(*t, "pw");
    }
    EXPECT_EQ(t->records(), model);
    t->purge();
    expectConsistent(*t, "pw");
    t.reset();
    EXPECT_EQ(open()->records(), model);
}

TEST_F(Storage, LabelIsCutAt23BytesAndEmptyIsZero)
{
    auto t = open();
    t->setLabel("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_STREQ(t->getLabel().c_str(), "abcdefghijklmnopqrstuvw");
    t->setLabel("");
    EXPECT_EQ(t->getLabel().length(), 0u);
    EXPECT_EQ(readFile(table()).substr(24, 24), std::string(24, '\0'));
    expectConsistent(*t, "pw");
}

TEST_F(Storage, PasswordExpiry)
{
    auto t = open();
    const int32_t now = static_cast<int32_t>(time(nullptr));
    struct Case {
        int32_t expiry;
        bool expired;
    } cases[] = {{0, false}, {now, true}, {now + 3600, false}, {now - 1, true}, {INT32_MIN, true}, {-1, true}};
    for (const Case& c : cases) {
        t->setPasswordExpirationTime(c.expiry);
        EXPECT_EQ(t->getPasswordExpirationTime(), c.expiry);
        EXPECT_EQ(t->hasPasswordExpired(), c.expired) << c.expiry;
    }
    expectConsistent(*t, "pw");
}

TEST_F(Storage, RecordNeedingOneByteMoreGrowsTheSlotsBy1000)
{
    Records model;
    {
        auto t = open();
        for (int i = 0; i < 3; ++i)
            model[t->insert(std::string(100 + i, 'r'))] = std::string(100 + i, 'r');
        const std::string big(5001 - 16, 'B');
        model[t->insert(big)] = big;
        EXPECT_EQ(t->getHeader().getFixedRecordLength(), 6000u);
        EXPECT_EQ(t->getRecordBuffer().getCapacity(), 6000u);
        EXPECT_EQ(t->records(), model);
        expectConsistent(*t, "pw");
    }
    EXPECT_EQ(size(), 80u + 6000 * 4);
    EXPECT_EQ(open()->records(), model);
}

TEST_F(Storage, ResizeRefusesATableThatWouldPass4GiB)
{
    auto t = open();
    t->insert("one");
    const std::string before = readFile(table());
    EXPECT_EQ(errorOf([&] { t->resize(0xFFFFFFF0u); }), TRVDB_ERR_DB_WRITE_FAILED);
    EXPECT_EQ(readFile(table()), before);
    t->resize(4000);  // shorter than now: nothing happens
    EXPECT_EQ(t->getHeader().getFixedRecordLength(), 5000u);
}

TEST_F(Storage, DeletedSlotsArePurgedOnCloseAndTheRestKeepIDsAndOrder)
{
    Records model;
    {
        auto t = open();
        for (int i = 0; i < 5; ++i)
            model[t->insert("record " + std::to_string(i))] = "record " + std::to_string(i);
        t->erase(2);
        t->erase(4);
        model.erase(2);
        model.erase(4);
        EXPECT_EQ(size(), 80u + 5 * 5000);
    }
    EXPECT_EQ(size(), 80u + 3 * 5000);
    EXPECT_EQ(check(table(), "pw"), 0);
    auto t = open();
    EXPECT_EQ(t->records(), model);
    EXPECT_EQ(t->getLastRecordID(), 5u);
}

TEST_F(Storage, PasswordChange)
{
    const int32_t expiry = static_cast<int32_t>(time(nullptr)) + 86400;
    {
        auto t = open();
        t->insert("secret");
        const r_buffer_t oldPw(reinterpret_cast<const unsigned char*>("pw"), 2);
        const r_buffer_t newPw(reinterpret_cast<const unsigned char*>("new pw"), 6);
        const r_buffer_t wrong(reinterpret_cast<const unsigned char*>("px"), 2);
        EXPECT_EQ(errorOf([&] { t->setPassword(wrong, newPw, expiry); }), TRVDB_ERR_INVALID_DB_PASSWORD);
        EXPECT_EQ(errorOf([&] { t->setPassword(oldPw, oldPw, expiry); }), TRVDB_ERR_INVALID_DB_PASSWORD);
        EXPECT_EQ(errorOf([&] { t->setPassword(oldPw, r_buffer_t(), expiry); }), TRV_ERR_INVALID_ARGUMENT);
        expectConsistent(*t, "pw");
        t->setPassword(oldPw, newPw, expiry);
        EXPECT_EQ(t->getConnectInfo().getLogicalDBPassword(), TRVBuffer(6, newPw.data));
        t->insert("after");
        expectConsistent(*t, "new pw");
    }
    EXPECT_EQ(errorOf([&] { open("pw"); }), TRVDB_ERR_INVALID_DB_PASSWORD);
    auto t = open("new pw");
    EXPECT_EQ(t->getPasswordExpirationTime(), expiry);
    EXPECT_EQ(t->records(), (Records {{1, "secret"}, {2, "after"}}));
}

TEST_F(Storage, FileMapSharesOneStoragePerPath)
{
    const TRVConstString path(table().c_str());
    TestTable* first = new TestTable(settings("pw"), table());
    FileDBStorage::insertFileMap(path, first, "TestTable");
    struct Case {
        std::string password;
        tablecase::Mode mode;
        const char* className;
        int expected;
    } cases[] = {
        {"pw", UPDATE, "TestTable", 0},
        {"pw", READONLY, "TestTable", 0},
        {"other", UPDATE, "TestTable", TRVDB_ERR_INVALID_DB_PASSWORD},
        {"pw", UPDATE, "FileDBCRLStorage", TRVDB_ERR_DB_OPEN_FAILED},
    };
    unsigned int count = 1;
    for (const Case& c : cases) {
        FileDBStorage* found = nullptr;
        EXPECT_EQ(errorOf([&] { found = FileDBStorage::connectFile(settings(c.password, c.mode), path, c.className); }),
                  c.expected)
            << c.password << " " << c.className;
        if (c.expected == 0) {
            EXPECT_EQ(found, first);
            ++count;
        }
    }
    EXPECT_EQ(FileDBStorage::findFileMap(path), first);
    while (count > 1)
        EXPECT_EQ(FileDBStorage::removeFileMap(path), --count);
    EXPECT_EQ(FileDBStorage::removeFileMap(path), 0u);
    EXPECT_EQ(FileDBStorage::findFileMap(path), nullptr);
    EXPECT_EQ(FileDBStorage::removeFileMap(path), 0u);
    delete first;

    // An update connection may not join a read-only storage.
    TestTable* reader = new TestTable(settings("pw", READONLY), table());
    FileDBStorage::insertFileMap(path, reader, "TestTable");
    EXPECT_EQ(errorOf([&] { FileDBStorage::connectFile(settings("pw"), path, "TestTable"); }), TRVDB_ERR_DB_LOCK_FAILED);
    EXPECT_EQ(FileDBStorage::removeFileMap(path), 0u);
    delete reader;
    FileDBStorage::deleteFileMap();
}

TEST_F(Storage, ReadOnlyStorageSharesTheFileAndWritesNothing)
{
    open()->insert("x");
    const std::string before = readFile(table());
    {
        auto a = open("pw", READONLY);
        auto b = open("pw", READONLY);
        EXPECT_EQ(a->records(), b->records());
        EXPECT_EQ(errorOf([&] { open(); }), TRVDB_ERR_DB_OPEN_FAILED);
    }
    EXPECT_EQ(readFile(table()), before);
}

TEST_F(Storage, FactoryWithoutMD5)
{
    class NoDigests : public TRVKRYAlgorithmFactory {
    public:
        TRVKRYAlgorithmFactory* duplicate() const override { return new NoDigests; }
        bool isKindOf(const TRVString&) const override { return false; }
        TRVString getInstanceName() const override { return "NoDigests"; }
    };
    const NoDigests factory;
    const TRVDBConnectInfo::FILE none = settings("pw", UPDATE, &factory);
    EXPECT_EQ(errorOf([&] { TestTable t(none, table()); }), TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
}

}  // namespace

namespace {

// A header resealed with the password that claims slots of 100 MB and
// none of them: opening it makes nothing of that size, and a slot it is
// then asked for fails as an allocation does (std::bad_alloc), in a
// process that cannot have 100 MB more.
TEST_F(Storage, HugeSlotsOfAnEmptyTableAreNotAllocatedAtOpen)
{
    {
        FileDBBinaryFile file(TRVConstString(table().c_str()), UPDATE);
        FileDBHeader header(nullptr, file);
        const r_buffer_t pw(reinterpret_cast<const unsigned char*>("pw"), 2);
        header.setFixedRecordLength(100u << 20);
        header.setPasswordHeaderHash(pw);
        header.setPasswordDatabaseHash(header.computeHeaderShare(pw));
        header.write(file);
    }
    ASSERT_EQ(check(table(), "pw"), 0);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit does not go with a sanitizer's shadow memory";
#endif
    const int status = trvtest::runInChild([&] {
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t room = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
        const rlimit limit {room, room};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 5;
        std::unique_ptr<TestTable> t;
        try {
            t.reset(new TestTable(settings("pw"), table()));
            if (t->getHeader().getRecordsAllocated() != 0)
                return 1;
        } catch (...) {
            return 4;  // the open itself could not be had
        }
        try {
            t->insert("needs a slot");
            return 2;
        } catch (const std::bad_alloc&) {
            return 0;
        } catch (...) {
            return 3;
        }
    });
    EXPECT_EQ(status, 0);
}

// A table attached after another of its role is measured afresh: the
// length a write-through left is that of the file it wrote to.
TEST_F(Storage, TableAttachedAfterAnotherIsMeasuredAfresh)
{
    const auto fileOf = [this](const std::string& name, size_t length) {
        const std::string path = dir_.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(length, 'x');
        std::unique_ptr<FileDBBinaryFile> file(new FileDBBinaryFile);
        file->openExisting(TRVConstString(path.c_str()), UPDATE);
        return file;
    };
    const auto shorter = fileOf("shorter", 100), longer = fileOf("longer", 300);
    FileDBLog log(TRVConstString((dir_.path() + "/roles.wal").c_str()), {}, UPDATE);
    const unsigned char bytes[10] = {};
    log.attach(FileDBLog::KEY_TABLE, *shorter);
    log.begin();
    log.write(FileDBLog::KEY_TABLE, 100, bytes, sizeof bytes);
    log.commit();
    EXPECT_EQ(std::filesystem::file_size(dir_.path() + "/shorter"), 110u);
    log.detach(FileDBLog::KEY_TABLE);
    log.attach(FileDBLog::KEY_TABLE, *longer);
    log.begin();
    log.write(FileDBLog::KEY_TABLE, 0, bytes, sizeof bytes);
    EXPECT_EQ(log.size(FileDBLog::KEY_TABLE), 300u);
    log.commit();
    log.detach(FileDBLog::KEY_TABLE);
    EXPECT_EQ(std::filesystem::file_size(dir_.path() + "/longer"), 300u);
}

// The frames of one transaction reach the table as applying them one by
// one in log order would leave it, with a page that a later one covers
// left out and following pages joined: a change of many slots, each with
// the header, is a write per run of slots and one for the header.
struct FramesCase {
    const char* what;
    // offset, length and fill byte of each page; length 0: the table's
    // length becomes offset.
    std::vector<std::array<unsigned, 3>> frames;
    size_t tableWrites;
};

const FramesCase FRAMES_CASES[] = {
    {"slot and header", {{300, 20, 'a'}, {0, 8, 'h'}}, 2},
    {"slots each with the header", {{300, 20, 'a'}, {0, 8, 'h'}, {320, 20, 'b'}, {0, 8, 'i'}, {340, 5, 'c'}, {0, 8, 'j'}}, 2},
    {"a page covered by a later one", {{300, 20, 'a'}, {300, 20, 'b'}}, 1},
    {"a shorter page over a longer one", {{300, 20, 'a'}, {300, 10, 'b'}}, 2},
    {"a gap between pages", {{300, 20, 'a'}, {321, 20, 'b'}}, 2},
    {"a length change between pages", {{300, 20, 'a'}, {0, 8, 'h'}, {310, 0, 0}, {0, 8, 'i'}, {310, 10, 'b'}}, 4},
    {"pages that overlap", {{300, 20, 'a'}, {310, 20, 'b'}, {300, 5, 'c'}}, 3},
};

size_t s_tableWrites = 0;

TEST_F(Storage, FramesReachTheTableAsAppliedOneByOne)
{
    for (const FramesCase& c : FRAMES_CASES) {
        const std::string path = dir_.path() + "/frames";
        std::string expected(400, 'x');
        std::ofstream(path, std::ios::binary | std::ios::trunc) << expected;
        FileDBBinaryFile file;
        file.openExisting(TRVConstString(path.c_str()), UPDATE);
        {
            FileDBLog log(TRVConstString((path + ".wal").c_str()), {}, UPDATE);
            log.attach(FileDBLog::KEY_TABLE, file);
            log.begin();
            for (const auto& frame : c.frames) {
                if (frame[1] == 0) {
                    log.setLength(FileDBLog::KEY_TABLE, frame[0]);
                    expected.resize(frame[0]);
                    continue;
                }
                const std::string bytes(frame[1], static_cast<char>(frame[2]));
                log.write(FileDBLog::KEY_TABLE, frame[0], reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size());
                if (expected.size() < frame[0] + frame[1])
                    expected.resize(frame[0] + frame[1], '\0');
                expected.replace(frame[0], frame[1], bytes);
            }
            s_tableWrites = 0;
            FileDBWriteStep::setHook([](const FileDBWriteStep::Step& step) {
                const std::string name = step.name, file = step.file;
                if ((name == "write" || name == "set length") && file.size() > 7 && file.substr(file.size() - 7) == "/frames")
                    ++s_tableWrites;
            });
            log.commit();
            FileDBWriteStep::setHook(nullptr);
            EXPECT_EQ(s_tableWrites, c.tableWrites) << c.what;
            log.detach(FileDBLog::KEY_TABLE);
        }
        file.close();
        EXPECT_EQ(readFile(path), expected) << c.what;
    }
}

// The log grows by whole zeroed extents: the commits after the first of
// an extent overwrite the file without changing its length.  (The crash
// plans, killed at every write step, reopen logs whose tail is zeroes.)
TEST_F(Storage, LogGrowsByWholeExtents)
{
    auto t = open();
    t->insert("first");
    const std::string log = table() + ".wal";
    EXPECT_EQ(std::filesystem::file_size(log), FileDBLog::EXTENT);
    for (int i = 0; i < 10; ++i)
        t->insert("record " + std::to_string(i));
    EXPECT_EQ(std::filesystem::file_size(log), FileDBLog::EXTENT);
}

// The steps of one insert after the first: its frames and commit frame in
// one write of the log, one sync of it, then its slot and the header in
// the table.
std::vector<std::string> s_steps;

TEST_F(Storage, InsertIsOneLogWriteOneSyncAndItsTableWrites)
{
    auto t = open();
    t->insert("first");
    FileDBWriteStep::setHook([](const FileDBWriteStep::Step& step) {
        const std::string file = step.file;
        s_steps.push_back(std::string(step.name) + (file.size() > 4 && file.substr(file.size() - 4) == ".wal" ? " log" : " table"));
    });
    s_steps.clear();
    t->insert("second");
    FileDBWriteStep::setHook(nullptr);
    EXPECT_EQ(s_steps, (std::vector<std::string> {"commit log", "write log", "flush log", "write table", "write table"}));
}

// The log is emptied when a commit takes it past its bound: many changes
// leave it no longer than the bound and one change, in whole extents.
TEST_F(Storage, LogStaysWithinItsBound)
{
    const uint64_t bound = 64 << 10;
    FileDBLog::setBound(bound);
    {
        auto t = open();
        for (int i = 0; i < 50; ++i)
            t->insert("record " + std::to_string(i));
        const uint64_t extents = (bound + 6000 + FileDBLog::EXTENT - 1) / FileDBLog::EXTENT;
        EXPECT_LE(std::filesystem::file_size(table() + ".wal"), extents * FileDBLog::EXTENT);
        FileDBLog::setBound(FileDBLog::DEFAULT_BOUND);
        for (int i = 0; i < 50; ++i)
            t->insert("more " + std::to_string(i));
        EXPECT_GT(std::filesystem::file_size(table() + ".wal"), bound + 6000);
    }
    FileDBLog::setBound(FileDBLog::DEFAULT_BOUND);
    EXPECT_EQ(std::filesystem::file_size(table() + ".wal"), 0u);
    EXPECT_EQ(open()->records().size(), 100u);
}

// Another process that holds the table for update keeps this one out at
// once; read-only processes share it.
TEST_F(Storage, SecondProcessHoldingTheTable)
{
    open()->insert("shared");
    const std::string path = table();
    for (const tablecase::LockCase& c : tablecase::LOCK_CASES) {
        trvtest::HoldingChild holder([&] {
            // Held until the child exits.
            new TestTable(settings("pw", c.held), path);
            return true;
        });
        ASSERT_TRUE(holder.ready());
        // A waiting open would hang here, the holder never letting go.
        EXPECT_EQ(errorOf([&] { open("pw", c.here); }), c.expected) << int(c.held) << " " << int(c.here);
        EXPECT_EQ(holder.release(), 0);
    }
    EXPECT_EQ(open()->records(), (Records {{1, "shared"}}));
}

}  // namespace
