/*
 * Drives a TRVTrace through its public calls, then decodes the file it wrote and compares the
 * records with what should be there. The simpler tests own a local trace in a scratch directory.
 * Those for scopes, exceptions and utility calls install one as the process-wide default, because
 * TRVTraceScope takes no trace and writes to that default. When a file is read matters: records
 * can wait in a buffer, and turning the trace off, destroying it or opening it as write-through
 * brings them to disk. The last group covers the default constructor, which takes its file from
 * the temporary directory.
 */
#include "trvexception.h"
#include "trvkryexception.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "trvutility.h"

#include "envsetting.h"
#include "scratchdir.h"
#include "tracerecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <fcntl.h>

namespace {

// Compared byte for byte with what the trace writes, so the two spaces after "on" count.
const std::string kTurnedOn = ">>>>> TRVTrace turned on  <<<<<";
const std::string kTurnedOff = ">>>>> TRVTrace turned off <<<<<";
const std::string kStartInit = ">>>>> TRVTrace turned on (static initialization) <<<<<";
// All 32 bits set. Tests below show that an option or filter value needing a 33rd bit is refused.
const unsigned long kAll = 0xFFFFFFFFUL;

// Uses lstat so that a link counts as existing even when its target does not. A link planted by a
// test is therefore seen as itself.
bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Returns the messages in file order, the trace's own on and off markers included. Records still
// held in a trace's buffer do not show up.
std::vector<std::string> messagesOf(const std::string& path)
{
    std::vector<std::string> out;
    for (const TraceRecord& r : readTraceRecords(path))
        out.push_back(r.message);
    return out;
}

class TraceFile : public ::testing::Test {
protected:
    std::string path(const char* name = "t.trace") const { return dir.file(name); }

    // Belongs to the fixture, so it outlives the traces that test bodies hold as locals, and their
    // closing writes still have a directory.
    trvtest::ScratchDir dir;
};

TEST_F(TraceFile, RecordLayoutAndMarkers)
{
    {
        // The enclosing block ends the trace's life before the file is read: its destructor writes
        // the off marker, which is the fourth record.
        TRVTrace trace(0x5A5A0000UL, kAll, kAll, path().c_str(), 4096, 1);
        ASSERT_EQ(trace.isOn(), 1);
        EXPECT_EQ(trace.getFileName(), TRVString(path().c_str()));
        EXPECT_EQ(trace.write("trvcms/src/trvtrace", 42, TRVTRACE_MESSAGE, "hello", 5), 1);
        // This overload takes a component and a level, but the record keeps only the level, hence
        // the 4 expected in r[2].
        EXPECT_EQ(trace.write(nullptr, 0, TRVTRACE_KRY, TRVTRACE_KRYALGORITHM, "algo"), 1);
    }
    const std::vector<TraceRecord> r = readTraceRecords(path());
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].message, kTurnedOn);
    EXPECT_EQ(r[0].level, 1u);
    EXPECT_EQ(r[0].source, "");
    EXPECT_EQ(r[0].line, 0u);
    EXPECT_EQ(r[1].source, "trvcms/src/trvtrace");
    EXPECT_EQ(r[1].line, 42u);
    EXPECT_EQ(r[1].message, "hello");
    EXPECT_EQ(r[1].depth, 0u);
    EXPECT_EQ(r[2].level, 4u);
    EXPECT_EQ(r[3].message, kTurnedOff);
    for (const TraceRecord& rec : r) {
        EXPECT_EQ(rec.options, 0x5A5A0000u);
        EXPECT_EQ(rec.pid, static_cast<uint32_t>(getpid()));
    }
    struct stat info;
    ASSERT_EQ(stat(path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Only a backslash separates. For "a/b\c/d" the part after it is "c/d", slash kept, and a name
// that ends in a backslash is stored as empty.
TEST_F(TraceFile, SourceNameIsTheTextAfterTheLastBackslash)
{
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"trvcms/src/trvtrace", "trvcms/src/trvtrace"},
        {"src\\asn1\\asnbase.cpp", "asnbase.cpp"},
        {"a/b\\c/d", "c/d"},
        {"unit\\", ""},
    };
    {
        TRVTrace trace(0, kAll, kAll, path().c_str(), 4096, 1);
        for (const auto& c : cases)
            EXPECT_EQ(trace.write(c.given, 7, TRVTRACE_MESSAGE, "m", 1), 1) << c.given;
    }
    const std::vector<TraceRecord> r = readTraceRecords(path());
    // The 2 stands for the on and off markers around the cases, which is also why case i is found
    // at r[i + 1].
    ASSERT_EQ(r.size(), 2 + sizeof cases / sizeof cases[0]);
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(r[i + 1].source, cases[i].stored) << cases[i].given;
        EXPECT_EQ(r[i + 1].line, 7u);
    }
}

TEST_F(TraceFile, RecordsWaitInTheBufferUnlessWriteThrough)
{
    TRVTrace buffered(0, kAll, kAll, path("b").c_str(), 1 << 20, 1);
    // Option bit 1 is the only difference in settings between the two traces, and it selects
    // write-through.
    TRVTrace through(1, kAll, kAll, path("w").c_str(), 1 << 20, 1);
    buffered.write(nullptr, 0, 1, "x", 1);
    through.write(nullptr, 0, 1, "x", 1);
    // Even the on marker is still waiting here, so the file decodes to nothing, while the
    // write-through file already holds its marker and "x".
    EXPECT_TRUE(readTraceRecords(path("b")).empty());
    EXPECT_EQ(readTraceRecords(path("w")).size(), 2u);
}

// The constructor and turnOn both bring the count into 1 to 1000: 0 becomes 1 and 5000 becomes
// 1000. The setter stores 5000 as given and returns it.
TEST_F(TraceFile, FileCountIsClampedOnlyByTurnOn)
{
    TRVTrace trace(0, kAll, kAll, path().c_str(), 4096, 0);
    EXPECT_EQ(trace.getFileCount(), 1u);
    EXPECT_EQ(trace.turnOn(0, kAll, kAll, path().c_str(), 4096, 5000), 1);
    EXPECT_EQ(trace.getFileCount(), 1000u);
    EXPECT_EQ(trace.setFileCount(5000), 5000u);
    EXPECT_EQ(trace.getFileCount(), 5000u);
    EXPECT_EQ(trace.setFileSize(77), 77u);
    EXPECT_EQ(trace.getFileSize(), 77u);
}

// Turning off a trace that is already off still reports success but adds no record. The off state
// also clears the name and size, and a late write returns 0.
TEST_F(TraceFile, TurnOffTwiceWritesOneMarker)
{
    TRVTrace trace(0, kAll, kAll, path().c_str(), 4096, 1);
    EXPECT_EQ(trace.turnOff(), 1);
    EXPECT_EQ(trace.turnOff(), 1);
    EXPECT_EQ(trace.isOn(), 0);
    EXPECT_EQ(trace.getFileName(), TRVString());
    EXPECT_EQ(trace.getFileSize(), 0u);
    EXPECT_FALSE(trace.isActive(kAll, kAll));
    EXPECT_EQ(trace.write(nullptr, 0, 1, "late", 4), 0);
    EXPECT_EQ(messagesOf(path()), (std::vector<std::string>{kTurnedOn, kTurnedOff}));
}

// Turning on again implies a proper close of the old file: its buffered record and an off marker
// must land there before the new file takes over.
TEST_F(TraceFile, SecondTurnOnClosesTheOldFileWithAMarker)
{
    TRVTrace trace(0, kAll, kAll, path("one").c_str(), 4096, 1);
    trace.write(nullptr, 0, 1, "first", 5);
    ASSERT_EQ(trace.turnOn(0, kAll, kAll, path("two").c_str(), 4096, 1), 1);
    EXPECT_EQ(messagesOf(path("one")), (std::vector<std::string>{kTurnedOn, "first", kTurnedOff}));
    trace.turnOff();
    EXPECT_EQ(messagesOf(path("two")), (std::vector<std::string>{kTurnedOn, kTurnedOff}));
}

// Each refused call must leave the running trace as it was, whether the path cannot be opened, is
// null, or comes with options too wide for 32 bits.
TEST_F(TraceFile, FailedTurnOnKeepsTheCurrentFile)
{
    TRVTrace trace(0, kAll, kAll, path().c_str(), 4096, 1);
    EXPECT_EQ(trace.turnOn(0, kAll, kAll, dir.file("missing/dir/x").c_str(), 4096, 1), 0);
    EXPECT_EQ(trace.turnOn(0, kAll, kAll, nullptr, 4096, 1), 0);
    EXPECT_EQ(trace.turnOn(0x100000000UL, kAll, kAll, path("big").c_str(), 4096, 1), 0);
    // The options are checked before the file is created, so a refusal leaves no empty file
    // behind.
    EXPECT_FALSE(exists(path("big")));
    EXPECT_EQ(trace.isOn(), 1);
    EXPECT_EQ(trace.getFileName(), TRVString(path().c_str()));
}

TEST_F(TraceFile, RefusesLinksAndFilesThatAreNotPlainFiles)
{
    const std::string target = path("target");
    ASSERT_EQ(symlink(target.c_str(), path("link").c_str()), 0);
    // A plain open of a fifo for writing waits for a reader. None ever comes here, so the refusal
    // has to happen without blocking.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    for (const char* name : {"link", "fifo"}) {
        TRVTrace trace(0, kAll, kAll, path(name).c_str(), 4096, 1);
        EXPECT_EQ(trace.isOn(), 0) << name;
    }
    TRVTrace trace(0, kAll, kAll, dir.path().c_str(), 4096, 1);
    EXPECT_EQ(trace.isOn(), 0);
    // The link pointed at a name that does not exist. Had the open followed it, the target would
    // now have been created.
    EXPECT_FALSE(exists(target));
}

TEST_F(TraceFile, RefusesAFileOfAnotherUser)
{
    const std::string name = path("foreign");
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
    // A group of -1 leaves the group unchanged. Without the right to change owners the case cannot
    // be set up, so it is skipped, not failed.
    if (chown(name.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "only root can give a file away";
    TRVTrace trace(0, kAll, kAll, name.c_str(), 4096, 1);
    EXPECT_EQ(trace.isOn(), 0);
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    // Checking isOn() alone would miss a trace that writes its marker first and notices the owner
    // afterwards.
    EXPECT_EQ(info.st_size, 0) << "nothing may be written into it";
}

TEST_F(TraceFile, RelativePathIsStoredAbsolute)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    // The working directory belongs to the whole process, so it is changed just for the
    // constructor and put back before the name is checked.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    TRVTrace trace(0, kAll, kAll, ".//sub/../rel.trace", 4096, 1);
    EXPECT_EQ(chdir(cwd), 0);
    // The stored name is also normalized: the doubled slash, "." and "sub/.." are gone, leaving
    // the scratch directory plus "rel.trace".
    EXPECT_EQ(trace.getFileName(), TRVString(path("rel.trace").c_str()));
}

TEST_F(TraceFile, FiltersDecideWhatTheInlineWritesPass)
{
    // A record passes when its component shares a bit with the first mask and its level with the
    // second. DB with EXCEPTION passes, while SSL fails on the component and DB with MESSAGE on
    // the level.
    TRVTrace trace(0, TRVTRACE_KRY | TRVTRACE_DB, TRVTRACE_EXCEPTION, path().c_str(), 4096, 1);
    EXPECT_TRUE(trace.isActive(TRVTRACE_DB, TRVTRACE_EXCEPTION));
    EXPECT_FALSE(trace.isActive(TRVTRACE_SSL, TRVTRACE_EXCEPTION));
    EXPECT_FALSE(trace.isActive(TRVTRACE_DB, TRVTRACE_MESSAGE));
    EXPECT_EQ(trace.write(nullptr, 0, TRVTRACE_SSL, TRVTRACE_EXCEPTION, "no"), 0);
    // A null text or an empty stream returns 0 and leaves no record, even though component and
    // level pass.
    EXPECT_EQ(trace.write(nullptr, 0, TRVTRACE_KRY, TRVTRACE_EXCEPTION, static_cast<const char*>(nullptr)), 0);
    std::ostringstream empty;
    EXPECT_EQ(trace.write(nullptr, 0, TRVTRACE_KRY, TRVTRACE_EXCEPTION, empty), 0);
    std::ostringstream text;
    text << "composed " << 7;
    EXPECT_EQ(trace.write(nullptr, 0, TRVTRACE_KRY, TRVTRACE_EXCEPTION, text), 1);
    EXPECT_EQ(trace.setFilter(TRVTRACE_SSL, TRVTRACE_MESSAGE), 1);
    EXPECT_EQ(trace.write(nullptr, 0, TRVTRACE_SSL, TRVTRACE_MESSAGE, "yes"), 1);
    // A refused mask must not be applied in part: the SSL and MESSAGE filter set above still holds
    // afterwards.
    EXPECT_EQ(trace.setFilter(0x1FFFFFFFFUL, 1), 0);
    EXPECT_TRUE(trace.isActive(TRVTRACE_SSL, TRVTRACE_MESSAGE));
    trace.turnOff();
    // The on marker has level 1, yet it is present although the filter then let only the exception
    // level through. Markers do not go through the filter.
    EXPECT_EQ(messagesOf(path()), (std::vector<std::string>{kTurnedOn, "composed 7", "yes", kTurnedOff}));
}

TEST_F(TraceFile, LargeRecordGoesStraightToTheFileAfterTheBuffer)
{
    TRVTrace trace(0, kAll, kAll, path().c_str(), 1 << 20, 1);
    trace.write(nullptr, 0, 1, "small", 5);
    // The file is read while the trace is still on, so no off marker is expected. Order is the
    // point: "small" was buffered and must be flushed before the large record is written.
    const std::string big(3000, 'B');
    EXPECT_EQ(trace.write("src", 1, 1, big.c_str(), static_cast<unsigned int>(big.size())), 1);
    // Nothing is left behind in the buffer: the file holds all three.
    EXPECT_EQ(messagesOf(path()), (std::vector<std::string>{kTurnedOn, "small", big}));
}

TEST_F(TraceFile, RotationWithThreeFiles)
{
    const std::string live = path();
    // Write-through makes each write reach the file at once, and the limit of 200 has no room for
    // two records of 136 bytes (272). The count of 3 includes the live file, so the highest suffix
    // is .2.
    TRVTrace trace(1, kAll, kAll, live.c_str(), 200, 3);
    const std::string filler(100, 'f');
    // Each record is 136 bytes: every one after the first fills the file.
    for (const char* tag : {"A", "B", "C", "D"}) {
        const std::string msg = std::string(tag) + filler.substr(1);
        ASSERT_EQ(trace.write(nullptr, 0, 1, msg.c_str(), static_cast<unsigned int>(msg.size())), 1);
    }
    // Reduces a file to the first letter of each message, so a file that held two records would
    // show two letters and fail.
    const auto first = [](const std::string& p) {
        std::string s;
        for (const std::string& m : messagesOf(p))
            s += m.substr(0, 1);
        return s;
    };
    // live: D; .1: C; .2: B (A and the marker fell off the end).
    EXPECT_EQ(first(live), "D");
    EXPECT_EQ(first(live + ".1"), "C");
    EXPECT_EQ(first(live + ".2"), "B");
    EXPECT_FALSE(exists(live + ".3"));
}

// The limit is checked before a record is added. A 136-byte record for 100 characters means 36
// bytes of overhead, so "one" and "two" share the file at about 78 bytes. "three" would bring it
// to about 119, over 100, so the file is emptied first.
TEST_F(TraceFile, RotationWithOneFileOnlyTruncates)
{
    const std::string live = path();
    TRVTrace trace(1, kAll, kAll, live.c_str(), 100, 1);
    trace.write(nullptr, 0, 1, "one", 3);
    trace.write(nullptr, 0, 1, "two", 3);
    trace.write(nullptr, 0, 1, "three", 5);
    EXPECT_EQ(messagesOf(live), (std::vector<std::string>{"three"}));
    EXPECT_FALSE(exists(live + ".1"));
}

TEST_F(TraceFile, RotationLeavesAPlantedLinkAlone)
{
    const std::string live = path();
    const std::string victim = path("victim");
    TRVTrace trace(1, kAll, kAll, live.c_str(), 60, 2);
    // The link sits where rotation will put the old file. Rotation has to replace the link itself:
    // writing through it would create the victim.
    ASSERT_EQ(symlink(victim.c_str(), (live + ".1").c_str()), 0);
    trace.write(nullptr, 0, 1, "rotate me", 9);
    EXPECT_FALSE(exists(victim));
    EXPECT_EQ(messagesOf(live + ".1"), (std::vector<std::string>{kTurnedOn}));
}

// Installs its trace as the default, so that scopes opened anywhere in the process, also inside
// TRVUtility, write to this file.
class DefaultTrace : public TraceFile {
protected:
    void SetUp() override
    {
        saved = TRVTrace::s_defaultTracePtr;
        trace = new TRVTrace(0, kAll, kAll, path().c_str(), 1 << 20, 1);
        TRVTrace::s_defaultTracePtr = trace;
    }
    void TearDown() override
    {
        // The old default goes back before the delete, so the static pointer never refers to a
        // destroyed trace.
        TRVTrace::s_defaultTracePtr = saved;
        delete trace;
    }
    // Turning the trace off flushes it and adds the off marker, then the first and last records,
    // both markers, are dropped. Call it last in a test: whatever is written or closed afterwards
    // is not recorded.
    std::vector<TraceRecord> records()
    {
        trace->turnOff();
        std::vector<TraceRecord> all = readTraceRecords(path());
        return std::vector<TraceRecord>(all.begin() + 1, all.end() - 1);
    }

    TRVTrace* saved = nullptr;
    TRVTrace* trace = nullptr;
};

struct Expected {
    uint32_t level;
    uint32_t depth;
    const char* message;
};

// The ASSERT leaves only this helper, not the test that called it. A caller that goes on to index
// the records has to check the size again.
void expectSequence(const std::vector<TraceRecord>& got, const std::vector<Expected>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].level, want[i].level) << i;
        EXPECT_EQ(got[i].depth, want[i].depth) << i;
        EXPECT_EQ(got[i].message, want[i].message) << i;
    }
}

void innerThatThrows()
{
    TRVTraceScope scope("trvcms/src/inner", 30, TRVTRACE_KRY, "inner");
    // The scope is destroyed during unwinding, so its exit record is written before the caller's
    // catch block runs.
    throw TRVKRYException("trvcms/src/inner", 31, TRVKRY_ERR_DIGEST_FAILED, "digest");
}

// Entering a scope raises the depth before its entry record is written, and leaving lowers it
// after the exit record. Both records of "inner" therefore show 2, and the exception, traced after
// unwinding, shows 1.
TEST_F(DefaultTrace, DepthAcrossScopesAndExceptions)
{
    trace->write(nullptr, 0, TRVTRACE_COMMON, TRVTRACE_MESSAGE, "outside");
    {
        TRVTraceScope outer("trvcms/src/outer", 10, TRVTRACE_KRY, "outer");
        trace->write(nullptr, 0, TRVTRACE_COMMON, TRVTRACE_MESSAGE, "in outer");
        try {
            innerThatThrows();
        } catch (const TRVException& e) {
            e.trace(TRVTRACE_KRY, *trace);
        }
        trace->write(nullptr, 0, TRVTRACE_COMMON, TRVTRACE_MESSAGE, "after catch");
    }
    trace->write(nullptr, 0, TRVTRACE_COMMON, TRVTRACE_MESSAGE, "outside again");
    const std::vector<TraceRecord> r = records();
    expectSequence(r, {
                          {1, 0, "outside"},
                          {0x80000000u, 1, "outer"},
                          {1, 1, "in outer"},
                          {0x80000000u, 2, "inner"},
                          {0x40000000u, 2, "inner"},
                          // The error name is looked up under a scope of its own.
                          {0x80000000u, 2, "getErrorString"},
                          {0x40000000u, 2, "getErrorString"},
                          {2, 1, "TRVKRYException(TRVKRY_ERR_DIGEST_FAILED), in trvcms/src/inner[31]:  digest"},
                          {1, 1, "after catch"},
                          {0x40000000u, 1, "outer"},
                          {1, 0, "outside again"},
                      });
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[1].source, "trvcms/src/outer");
    EXPECT_EQ(r[1].line, 10u);
    // Exit records carry no source or line, unlike the entry record of the same scope.
    EXPECT_EQ(r[9].source, "");
    EXPECT_EQ(r[9].line, 0u);
}

TEST_F(DefaultTrace, ScopeNameBuiltAtRunTimeMayGoBeforeTheScope)
{
    {
        std::string* name = new std::string("TRVKMKeyRing::open");
        TRVTraceScope scope("trvcms/src/outer", 5, TRVTRACE_KRY, name->c_str());
        // The text is overwritten before it is freed, so a scope that kept only the pointer could
        // not pass by finding the old characters still in memory.
        name->assign(name->size(), 'x');
        delete name;
    }
    expectSequence(records(), {
                                  {0x80000000u, 1, "TRVKMKeyRing::open"},
                                  {0x40000000u, 1, "TRVKMKeyRing::open"},
                              });
}

TEST_F(DefaultTrace, ExceptionTraceWithoutMessageAndFilteredOut)
{
    // With an empty message the record ends after the line number, without the colon that
    // otherwise introduces the message.
    TRVException("trvcms/src/trvmutex", 78, TRV_ERR_MUTEX_LOCK_FAILED, "").trace(TRVTRACE_COMMON, *trace);
    trace->setFilter(kAll, TRVTRACE_MESSAGE);
    // The filter now admits message level only, so this call adds neither the exception record nor
    // the getErrorString pair.
    TRVException("x", 1, 1, "m").trace(TRVTRACE_COMMON, *trace);
    expectSequence(records(), {{0x80000000u, 1, "getErrorString"},
                               {0x40000000u, 1, "getErrorString"},
                               {2, 0, "TRVException(TRV_ERR_MUTEX_LOCK_FAILED), in trvcms/src/trvmutex[78]"}});
}

TEST_F(DefaultTrace, ScopeWritesNothingWhenItsComponentIsFiltered)
{
    trace->setFilter(TRVTRACE_DB, kAll);
    {
        TRVTraceScope skipped("src", 1, TRVTRACE_KRY, "skipped");
        // The filtered scope did not raise the depth, so this one is at 1 although it is the
        // second one open.
        TRVTraceScope kept("src", 2, TRVTRACE_DB, "kept");
        // The exit of "skipped" must not lower the depth that "kept" raised.
        trace->write(nullptr, 0, TRVTRACE_DB, TRVTRACE_MESSAGE, "inside");
    }
    expectSequence(records(), {{0x80000000u, 1, "kept"}, {1, 1, "inside"}, {0x40000000u, 1, "kept"}});
}

// A scope that wrote no entry record writes no exit record either, also when
// the trace lets entries through by the time the scope goes.
TEST_F(DefaultTrace, ScopeOpenedWhileFilteredOutStaysSilentAfterTheFilterOpens)
{
    trace->setFilter(kAll, TRVTRACE_MESSAGE);
    {
        TRVTraceScope early("src", 1, TRVTRACE_KRY, "early");
        trace->setFilter(kAll, kAll);
        trace->write(nullptr, 0, TRVTRACE_KRY, TRVTRACE_MESSAGE, "inside");
    }
    trace->write(nullptr, 0, TRVTRACE_KRY, TRVTRACE_MESSAGE, "after");
    expectSequence(records(), {{1, 0, "inside"}, {1, 0, "after"}});
}

// 42 has no name, so getErrorString falls back to numToString, whose scope is nested inside its
// own and shows depth 2.
TEST_F(DefaultTrace, UtilityOperationsOpenScopes)
{
    EXPECT_EQ(TRVUtility::getErrorString(42), TRVString("42"));
    expectSequence(records(), {{0x80000000u, 1, "getErrorString"},
                               {0x80000000u, 2, "numToString"},
                               {0x40000000u, 2, "numToString"},
                               {0x40000000u, 1, "getErrorString"}});
}

TEST_F(DefaultTrace, EachThreadHasItsOwnDepth)
{
    TRVTraceScope mine("src", 1, TRVTRACE_COMMON, "main");
    std::thread other([] {
        TRVTraceScope theirs("src", 2, TRVTRACE_COMMON, "other");
    });
    other.join();
    // "main" is still open, so its exit record is missing and three records remain. The other
    // thread starts from its own zero and shows 1, not 2.
    const std::vector<TraceRecord> r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].message, "other");
    EXPECT_EQ(r[1].depth, 1u);
    EXPECT_NE(r[1].tid, r[0].tid);
}

// The start-up trace looks for its file in the temporary directory, which
// TMP names first.
class StartUpTrace : public TraceFile {
protected:
    // Initialized after the base class, so the scratch directory already exists when its path is
    // put into TMP.
    trvtest::EnvSetting tmp{"TMP", dir.path().c_str()};
};

// The file's presence is the switch: the default constructor must not create it, and writes to the
// idle trace return 0.
TEST_F(StartUpTrace, OffAndNoFileWhenTheFileIsMissing)
{
    {
        TRVTrace trace;
        EXPECT_EQ(trace.isOn(), 0);
        EXPECT_EQ(trace.write(nullptr, 0, 1, "lost", 4), 0);
    }
    EXPECT_FALSE(exists(path("zuvo.trace")));
}

TEST_F(StartUpTrace, OnWhenTheFileExists)
{
    const std::string file = path("zuvo.trace");
    // An empty file is enough to turn tracing on. This path writes the static initialization
    // marker instead of the usual one.
    close(creat(file.c_str(), 0600));
    {
        TRVTrace trace;
        EXPECT_EQ(trace.isOn(), 1);
        EXPECT_EQ(trace.getFileSize(), TRVTrace::defaultFileSize);
        EXPECT_EQ(trace.getFileCount(), 1u);
        EXPECT_TRUE(trace.isActive(kAll, kAll));
        trace.write(nullptr, 0, 1, "work", 4);
    }
    EXPECT_EQ(messagesOf(file), (std::vector<std::string>{kStartInit, "work", kTurnedOff}));
}

TEST_F(StartUpTrace, PlantedLinkIsNotFollowed)
{
    const std::string victim = path("victim");
    close(creat(victim.c_str(), 0600));
    ASSERT_EQ(symlink(victim.c_str(), path("zuvo.trace").c_str()), 0);
    {
        TRVTrace trace;
        EXPECT_EQ(trace.isOn(), 0);
    }
    // The victim exists and is writable, so a followed link would have left at least a start
    // marker in it.
    EXPECT_TRUE(readTraceRecords(victim).empty());
}

}  // namespace
