// Crash safety: a child process carrying out table operations is killed
// with SIGKILL at a write step, or runs into a file-size limit; afterwards
// the table opens with the password of the last committed change and holds
// exactly the records committed before the stop, read from the table and
// what the log kept of it.
//
// TRV_DBFILE_KILL_POINTS sets the number of random kill points (scripts/
// runs many more than the normal suite), TRV_DBFILE_SEED their seed,
// TRV_DBFILE_CRASH_DIR the directory of the tables.
#include "allocationfault.h"
#include "childprocess.h"
#include "crashplan.h"
#include "filedblog.h"
#include "filedbwritestep.h"
#include "tablecase.h"
#include "trvdbexception.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace crashplan;
using tablecase::check;
using tablecase::errorOf;
using tablecase::readFile;
using tablecase::settings;

namespace {

class Crash : public CrashCase {};

// Each operation, killed at each of its write steps in turn.
class CrashOfEach : public Crash, public ::testing::WithParamInterface<size_t> {};

TEST_P(CrashOfEach, KilledAtEveryWriteStep)
{
    const Operation& c = OPERATIONS.at(GetParam());
    const State start = prepare(base(), 4);
    const std::vector<Step> plan = planOf(c, start);
    const std::vector<State> states = statesOf(start, plan);
    fresh();
    const Outcome dry = runChild(table(), start, plan, Stop {});
    ASSERT_EQ(dry.exitCode, 0) << c.what;
    ASSERT_GT(dry.stepsReached, 3u) << c.what;
    for (unsigned int k = 1; k <= dry.stepsReached; ++k) {
        fresh();
        const Outcome outcome = runChild(table(), start, plan, Stop {k, 0, false, nullptr});
        EXPECT_TRUE(outcome.killed) << c.what << " step " << k;
        EXPECT_TRUE(holdsCommitted(table(), states, outcome)) << c.what << " killed at step " << k;
    }
    EXPECT_EQ(check(table(), states.back().password), 0) << c.what;
    RecordProperty("kill_points", static_cast<int>(dry.stepsReached));
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashOfEach, ::testing::Range<size_t>(0, OPERATIONS.size()), operationName);

// Random plans, killed at a random step.
TEST_F(Crash, KilledAtRandomPointsOfRandomPlans)
{
    const unsigned long points = fromEnvironment("TRV_DBFILE_KILL_POINTS", 250);
    const unsigned long killed = runRandomPlans(
        points, static_cast<unsigned int>(fromEnvironment("TRV_DBFILE_SEED", 20261226)),
        [](std::mt19937& random, unsigned int length, unsigned long) {
            return Stop {static_cast<unsigned int>(1 + random() % (length * 14)), 0, true, nullptr};
        });
    std::printf("%lu random plans, %lu killed part way, every table held its committed records\n", points, killed);
    EXPECT_GT(killed, points / 2);
}

// A file-size limit in the child stands for a full disk: whatever the
// operation, it fails with the write error and the table stays as it was,
// or it succeeds.
TEST_F(Crash, FullDiskLeavesTheTableAsItWas)
{
    const State start = prepare(base(), 3);
    const uint64_t size = std::filesystem::file_size(base());
    const uint64_t limits[] = {1, 64, 100, 200, 4096, size / 2, size - 10, size, size + 100, size + 5100,
                               2 * size, 5 * size};
    for (const Operation& c : OPERATIONS) {
        const std::vector<Step> plan = planOf(c, start);
        const std::vector<State> states = statesOf(start, plan);
        unsigned int failed = 0;
        for (uint64_t limit : limits) {
            fresh();
            const Outcome outcome = runChild(table(), start, plan, Stop {0, limit, false, nullptr});
            EXPECT_FALSE(outcome.killed) << c.what << " limit " << limit;
            failed += outcome.exitCode == 1 ? 1 : 0;
            // A first step that failed without committing anything left
            // every byte where it was.
            if (outcome.exitCode == 1 && outcome.done == 0 && !outcome.committedAfter) {
                EXPECT_EQ(tablecase::readFile(table()), tablecase::readFile(base())) << c.what << " limit " << limit;
            }
            EXPECT_TRUE(holdsCommitted(table(), states, outcome)) << c.what << " limit " << limit;
        }
        EXPECT_GT(failed, 0u) << c.what << ": no limit made it fail";
    }
}

// A table being created is there complete, or not at all.
TEST_F(Crash, KilledWhileCreatingATable)
{
    for (unsigned int k = 1;; ++k) {
        std::filesystem::remove(table());
        const int status = trvtest::runInChild([&] {
            static unsigned int steps = 0;
            static unsigned int killAt = 0;
            killAt = k;
            FileDBWriteStep::setHook([](const FileDBWriteStep::Step&) {
                if (++steps == killAt)
                    kill(getpid(), SIGKILL);
            });
            TestTable::create(settings("pw"), table());
            return 0;
        });
        const auto entries = std::distance(std::filesystem::directory_iterator(dir_.path()),
                                           std::filesystem::directory_iterator());
        std::filesystem::remove(logOf(table()));
        if (std::filesystem::exists(table())) {
            EXPECT_EQ(errorOf([&] { TestTable t(settings("pw"), table()); }), 0) << "killed at step " << k;
            EXPECT_EQ(entries, 1) << "killed at step " << k;
        } else {
            EXPECT_EQ(entries, 0) << "killed at step " << k;
        }
        if (status == 0)
            break;
        ASSERT_LT(k, 20u);
    }
}

// The purge of a closing table that cannot write its copy is dropped: the
// close goes on and the deleted slots stay, still sealed by the hashes.
TEST_F(Crash, PurgeFailingAtCloseKeepsTheDeletedSlots)
{
    const State start = prepare(table(), 3);
    const int status = trvtest::runInChild([&] {
        std::unique_ptr<TestTable> t(new TestTable(settings("pw"), table()));
        t->erase(2);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {1, 1};
        setrlimit(RLIMIT_FSIZE, &limit);
        t.reset();
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::filesystem::file_size(table()), 80u + 3 * 5000);
    TestTable t(settings("pw"), table());
    Records expected = start.records;
    expected.erase(2);
    EXPECT_EQ(t.records(), expected);
    EXPECT_TRUE(logSettled(table()));
}

// A committed change that its table cannot take (the disk refuses the
// table's bytes, not the log's) stays in the log: reads find it, a later
// change that the log cannot take fails and changes nothing, and the next
// open writes the committed one into the table.  The refusals are stood
// in for by the write-step hook.
TEST_F(Crash, CommittedChangeTheTableRefusesStaysInTheLog)
{
    const State start = prepare(table(), 3);
    const uint32_t last = start.records.rbegin()->first;
    const int status = trvtest::runInChild([&] {
        TestTable* t = new TestTable(settings("pw"), table());  // dropped with the process
        static bool logRefuses = false;
        FileDBWriteStep::setHook([](const FileDBWriteStep::Step& step) {
            const std::string file = step.file;
            const bool toLog = file.size() > 4 && file.compare(file.size() - 4, 4, ".wal") == 0;
            if (std::string(step.name) == "write" && (!toLog || logRefuses))
                throw TRVDBException("tests/dbfile/test_crash", __LINE__, TRVDB_ERR_DB_WRITE_FAILED, "");
        });
        const int update = errorOf([&] { t->update(last, "changed"); });
        logRefuses = true;
        Records expected = start.records;
        expected[last] = "changed";
        const bool seen = t->records() == expected;
        const int insert = errorOf([&] { t->insert(std::string(3000, 'x')); });
        const bool unchanged = t->records() == expected;
        return update == 0 && seen && insert == TRVDB_ERR_DB_WRITE_FAILED && unchanged ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(table()).find("changed"), std::string::npos);
    Records expected = start.records;
    expected[last] = "changed";
    EXPECT_EQ(TestTable(settings("pw"), table()).records(), expected);
    EXPECT_TRUE(logSettled(table()));
    EXPECT_NE(readFile(table()).find("changed"), std::string::npos);
    EXPECT_EQ(check(table(), "pw"), 0);
}

// Three committed records, and what they are once the last holds `value`.
struct ThreeRecords {
    uint32_t last;
    Records changed;
};

ThreeRecords threeRecords(const std::string& path, const char* value)
{
    const State start = prepare(path, 3);
    ThreeRecords three {start.records.rbegin()->first, start.records};
    three.changed[three.last] = value;
    return three;
}

// A write-step hook: every write into a table fails as memory running
// out does; the log's own writes go through.
void tableWritesRunOutOfMemory(const FileDBWriteStep::Step& step)
{
    const std::string file = step.file;
    const bool toLog = file.size() > 4 && file.compare(file.size() - 4, 4, ".wal") == 0;
    if (std::string(step.name) == "write" && !toLog)
        throw std::bad_alloc();
}

// In a child: the table opened, its writes failing from then on, and the
// child stopped should a lock left held keep a reader waiting for good.
TestTable* openWithTableWritesFailing(const std::string& path)
{
    alarm(10);
    TestTable* t = new TestTable(settings("pw"), path);
    FileDBWriteStep::setHook(tableWritesRunOutOfMemory);
    return t;
}

// A committed change whose write into its table fails with something
// other than the store's own exception (memory running out, stood in for
// by the write-step hook) is committed all the same: the change reports
// success, the database's lock is free for another thread, the close
// drops the failure, and the next open writes the change into the table.
TEST_F(Crash, CommittedChangeWhoseTableWriteRunsOutOfMemoryStaysCommitted)
{
    const ThreeRecords three = threeRecords(table(), "changed");
    const uint32_t last = three.last;
    const Records& expected = three.changed;
    const int status = trvtest::runInChild([&] {
        TestTable* t = openWithTableWritesFailing(table());
        int update = -1;
        try {
            update = errorOf([&] { t->update(last, "changed"); });
        } catch (...) {
        }
        Records seen;
        std::thread reader([&] { seen = t->records(); });
        reader.join();
        delete t;
        return update == 0 && seen == expected ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(TestTable(settings("pw"), table()).records(), expected);
    EXPECT_TRUE(logSettled(table()));
    EXPECT_EQ(check(table(), "pw"), 0);
}

// A commit that fails, whose undo then runs out of memory rebuilding the
// log's index (frames of an earlier change wait there, their table write
// refused): the change reports its failure, the database's lock is free,
// a read refuses the unindexed log rather than miss the waiting frames,
// and the next open holds the earlier change.
TEST_F(Crash, UndoThatRunsOutOfMemoryLetsTheLockGoAndRefusesReads)
{
    if (!trvtest::allocationsCanFail())
        GTEST_SKIP() << "the sanitizers keep their own allocation operators";
    const ThreeRecords three = threeRecords(table(), "first");
    const uint32_t last = three.last;
    const Records& expected = three.changed;
    const int status = trvtest::runInChild([&] {
        TestTable* t = openWithTableWritesFailing(table());
        if (errorOf([&] { t->update(last, "first"); }) != 0)
            return 1;
        FileDBWriteStep::setHook([](const FileDBWriteStep::Step& step) {
            if (std::string(step.name) == "commit") {
                // Thrown after the next allocation is set to fail, and of
                // no type the store knows, so that it allocates nothing.
                trvtest::failNextAllocation();
                throw 7;
            }
        });
        bool failed = false;
        try {
            failed = errorOf([&] { t->update(last, "second"); }) != 0;
        } catch (...) {
            failed = true;
        }
        FileDBWriteStep::setHook(nullptr);
        int read = 0;
        std::thread reader([&] { read = errorOf([&] { t->records(); }); });
        reader.join();
        delete t;
        return failed && read == TRVDB_ERR_DB_CORRUPTION ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(TestTable(settings("pw"), table()).records(), expected);
    EXPECT_TRUE(logSettled(table()));
    EXPECT_EQ(check(table(), "pw"), 0);
}

// A change killed after its commit and before its table write: a read-only
// open sees it and writes nothing; an update open writes it into the table.
TEST_F(Crash, CommittedLogIsReadByAReadOnlyOpenAndReplayedByAnUpdateOpen)
{
    const State start = prepare(base(), 2);
    const std::vector<Step> plan {stepOf(UPDATE, start, false)};
    const std::vector<State> states = statesOf(start, plan);
    // Killed once its commit frame was written, before any table write.
    const std::string untouched = readFile(base());
    bool found = false;
    for (unsigned int k = 1; k < 200 && !found; ++k) {
        fresh();
        const Outcome outcome = runChild(table(), start, plan, Stop {k, 0, false, nullptr});
        ASSERT_TRUE(outcome.killed);
        found = outcome.committedAfter && readFile(table()) == untouched &&
                TestTable(settings("pw", tablecase::READONLY), table()).records() == states[1].records;
    }
    ASSERT_TRUE(found);
    const std::string table0 = readFile(table()), log0 = readFile(logOf(table()));
    EXPECT_EQ(table0, readFile(base()));
    EXPECT_EQ(TestTable(settings("pw", tablecase::READONLY), table()).records(), states[1].records);
    EXPECT_EQ(readFile(table()), table0);
    EXPECT_EQ(readFile(logOf(table())), log0);
    EXPECT_EQ(TestTable(settings("pw"), table()).records(), states[1].records);
    EXPECT_TRUE(logSettled(table()));
    EXPECT_NE(readFile(table()), table0);
    EXPECT_EQ(check(table(), "pw"), 0);
}

// A log is bound to its table: beside a table made anew under the name, or
// a copy put over the table, it is never applied.
TEST_F(Crash, LogOfAnotherTableIsNeverApplied)
{
    const State start = prepare(base(), 2);
    const State other = prepare(dir_.file("other.kdb"), 1);
    const std::vector<Step> plan {stepOf(INSERT, start, false), stepOf(INSERT, start, false)};
    struct Case {
        const char* what;
        std::function<void()> replace;
        Records expected;
    };
    const Case cases[] = {
        {"table removed and made anew",
         [&] {
             std::filesystem::remove(table());
             TestTable::create(settings("pw"), table());
         },
         {}},
        {"backup copied over the table (same inode)",
         [&] {
             std::filesystem::copy_file(dir_.file("other.kdb"), table(),
                                        std::filesystem::copy_options::overwrite_existing);
         },
         other.records},
        {"the table's own first state renamed over it",
         [&] {
             std::filesystem::copy_file(base(), dir_.file("copy"));
             std::filesystem::rename(dir_.file("copy"), table());
         },
         start.records},
    };
    for (const Case& c : cases) {
        fresh();
        // The process dies after both inserts were committed, before any
        // table write of the second.
        Outcome outcome;
        unsigned int k = 1;
        for (; k < 200; ++k) {
            fresh();
            outcome = runChild(table(), start, plan, Stop {k, 0, false, nullptr});
            if (outcome.done == 1 && outcome.committedAfter)
                break;
        }
        ASSERT_EQ(outcome.done, 1u) << c.what;
        ASSERT_GT(std::filesystem::file_size(logOf(table())), 0u) << c.what;
        c.replace();
        EXPECT_EQ(TestTable(settings("pw"), table()).records(), c.expected) << c.what;
        EXPECT_TRUE(logSettled(table())) << c.what;
    }
}

}  // namespace
