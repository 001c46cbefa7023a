// The interface frame: the mapping of core codes, the export queries, the
// one-time set-up, the mutex table, the exception texts and the counted
// open-database list.
#include "asn_choice.h"
#include "asn_codes.h"
#include "childprocess.h"
#include "scratchdir.h"
#include "trvtrace.h"
#include "kmtest.h"
#include "trvkmguard.h"
#include "trvkmkeyringformat.h"
#include "trvasnexception.h"
#include "trvkryexception.h"
#include "trvvalexception.h"

#include <thread>

using namespace kmtest;

namespace {

// One expectation row: every core code from first to last, both ends included, maps to result. A
// row for a single code repeats it, so {571006, 571008, 56} checks three codes and {571001,
// 571001, 71} checks one.
struct Mapping {
    int first;
    int last;
    int result;
};

// Every row, and what falls to 1 around and between them.
const Mapping kMappings[] = {
    {571001, 571001, 71}, {571002, 571002, 57}, {571003, 571003, 1},  {571004, 571004, 72},
    {571005, 571005, 74}, {571006, 571008, 56}, {571009, 571009, 64}, {571010, 571010, 65},
    {571011, 571012, 67}, {571013, 571013, 1},  {571014, 571014, 69}, {571015, 571016, 1},
    {572001, 572002, 24}, {572003, 572005, 26}, {572006, 572006, 31}, {572007, 572007, 25},
    {572008, 572011, 24}, {572012, 572013, 29}, {572014, 572014, 27}, {572015, 572015, 28},
    {572016, 572019, 24}, {574001, 574001, 6},  {574002, 574002, 11}, {574003, 574003, 7},
    {574004, 574004, 8},  {574005, 574005, 10}, {574006, 574006, 6},  {574007, 574007, 5},
    {574008, 574008, 12}, {574009, 574009, 13}, {574010, 574011, 1},  {574012, 574015, 70},
    {574016, 574017, 16}, {574018, 574018, 18}, {574019, 574025, 21}, {574026, 574028, 70},
    {575001, 575001, 1},  {575002, 575002, 2},  {575003, 575003, 24}, {575004, 575004, 5},
    {575005, 575005, 1},  {575006, 575008, 34}, {575009, 575009, 1},  {575010, 575010, 34},
    {575011, 575012, 45}, {575013, 575015, 37}, {575016, 575017, 39}, {575018, 575018, 40},
    {575019, 575019, 53}, {575020, 575020, 36}, {575021, 575023, 34}, {575024, 575024, 51},
    {575025, 575025, 44}, {575026, 575026, 1},  {575027, 575027, 44}, {575028, 575028, 43},
    {575029, 575029, 44}, {575030, 575030, 50}, {575031, 575031, 34}, {575032, 575058, 1},
    {0x04E80001, 0x04E80004, 2}, {0x04E80005, 0x04E80005, 4}, {0x04E80006, 0x04E8001A, 2},
    {0x04E8001B, 0x04E8001E, 1}, {1, 124, 1}, {0, 0, 1}, {571000, 571000, 1}, {576001, 577001, 1},
};

TEST(KeyManagementFrame, CoreCodesMapOntoTheInterfaceCodes)
{
    // Walks each code of each row, not just the ends, and prints the code on failure, since the
    // row alone would not say which one went wrong. The last row alone runs 1001 codes, 576001 to
    // 577001.
    for (const Mapping& row : kMappings)
        for (int code = row.first; code <= row.last; ++code)
            EXPECT_EQ(KMCMS_MapErrorCode(code), row.result) << code;
    // Through a caught exception of each family.
    EXPECT_EQ(KMCMS_GetErrorCode(TRVVALException("t", 1, 575018, "")), 40);
    EXPECT_EQ(KMCMS_GetErrorCode(TRVVALException("t", 1, 575032, "")), 1);
    // The exception's family does not choose the result, its code does. In the table above 4
    // stands on one row only, that of 0x04E80005.
    EXPECT_EQ(KMCMS_GetErrorCode(TRVASNException("t", 1, ASN_INVALID_PARAMETER, "")), 4);
    EXPECT_EQ(KMCMS_GetErrorCode(TRVASNException("t", 1, ASN_NO_MEMORY, "")), 2);
    EXPECT_EQ(KMCMS_GetErrorCode(TRVKRYException("t", 1, 572006, "")), 31);
    // An interface code carried by an exception is not passed through. It is looked up like a core
    // code, matches nothing and falls to 1.
    EXPECT_EQ(KMCMS_GetErrorCode(TRVASNException("t", 1, TRVKM_ERR_KEYDB_NOT_EXIST, "")), 1);
}

// Exhausted memory is 71 only where memory ran out: the runtime throws
// its text for a misuse too, and that is a fault like any other.
TEST(KeyManagementFrame, RuntimeTextsMeanExhaustedMemoryOnlyWhenItRanOut)
{
    // The lambda only throws, so its return type has to be spelled out; deduced, it would be void.
    // What is thrown is a plain character pointer, so the guard has to deal with more than the
    // exception classes.
    EXPECT_EQ(KMCMS_Guarded([]() -> int { throw "Out of memory in buffer_t::extend"; }),
              TRVKM_ERR_MEMORY_ALLOCATE);
    // The misuse is a decode into a choice that was only default-constructed, from an equally
    // empty view. No memory runs out, so the result has to be the unknown fault and not the memory
    // one.
    EXPECT_EQ(KMCMS_Guarded([] {
                  asn_choice choice;
                  r_buffer_t view;
                  return choice.decode_value(view, 0);
              }),
              TRVKM_ERR_UNKNOWN);
}

TEST(KeyManagementFrame, ExportQueriesLookAtTheLowByteOnly)
{
    // 257 is 0x101: its low byte is 1, so it answers -1 as 1 does.
    const int unlimited[] = {1, 2, 4, 5, 6, 7, 257};
    for (int algorithm : unlimited)
        EXPECT_EQ(TRVKM_GetMaxCryptoKeySize(algorithm), -1) << algorithm;
    // 256 is 0x100 and 259 is 0x103, with low bytes 0 and 3, so both answer 0 like the plain 0 and
    // 3. Looking at the whole number would not tell 257 from these.
    const int limited[] = {0, 3, 8, 256, 259};
    for (int algorithm : limited)
        EXPECT_EQ(TRVKM_GetMaxCryptoKeySize(algorithm), 0) << algorithm;
    EXPECT_EQ(TRVKM_IsKRBGenerationAllowed(1), 0);
}

TEST(KeyManagementFrame, InitRunsOnceUnderConcurrentFirstCalls)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // The worker threads only count failures, in an atomic because several may add at
            // once. The expectation itself is made on the main thread after the joins.
            if (TRVKM_Init() != 0)
                ++failures;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    const TRVKRYAlgorithmFactory* factory = KMCMS_GetAlgorithmFactory();
    ASSERT_NE(factory, nullptr);
    // The list mutex and the factory mutex, taken once.
    EXPECT_EQ(KMCMS_GetFactoryMutexHandle(), 2u);
    // A repeated set-up succeeds and changes nothing: the factory pointer is the same and the next
    // handle issued is 3, right after the two that set-up took. The 3 holds only while nothing
    // else in this process has taken a handle before.
    EXPECT_EQ(TRVKM_Init(), 0);
    EXPECT_EQ(KMCMS_GetAlgorithmFactory(), factory);
    EXPECT_EQ(TRVKM_CreateMutexSem(), 3u);
}

TEST(KeyManagementFrame, MutexHandlesAreIssuedOnceEach)
{
    // Runs in a child process because it uses up the whole mutex table, which other tests count
    // on. Each return value other than 0 names the step that failed.
    EXPECT_EQ(trvtest::runInChild([] {
                  if (TRVKM_InitMutexTable() != 0)
                      return 1;
                  // Whatever this process took already, the rest come in
                  // order up to 10, then none.
                  unsigned int last = 0;
                  // The previous handle is kept in last, and 0 there means none has been seen yet,
                  // so the first handle may be any number while each later one must be one higher.
                  for (unsigned int handle; (handle = TRVKM_CreateMutexSem()) != 0; last = handle)
                      if (last != 0 && handle != last + 1)
                          return 2;
                  // A last of 0 means the table was used up before the loop began, which is
                  // accepted. Otherwise the final handle must be 10.
                  if (last != 0 && last != 10)
                      return 3;
                  // Destroying a mutex empties its slot but does not put the handle back on offer,
                  // so a new request for a handle still gets 0.
                  TRVKM_DestroyMutex(3);
                  if (TRVKM_CreateMutexSem() != 0)
                      return 4;
                  // An emptied slot, or none, is ignored.
                  TRVKM_RequestMutex(3);
                  TRVKM_ReleaseMutex(11);
                  // The same thread takes mutex 4 twice before releasing it twice. A mutex that
                  // cannot be taken again by its owner would hang here.
                  TRVKM_RequestMutex(4);
                  TRVKM_RequestMutex(4);
                  TRVKM_ReleaseMutex(4);
                  TRVKM_ReleaseMutex(4);
                  return 0;
              }),
              0);
}

// The handles the library took for itself (the list's and the factory's at
// set-up, 1 and 2, the key ring's on first use) and those never issued are
// refused; an application's own handle may be remade and destroyed.
TEST(KeyManagementFrame, OnlyTheApplicationsMutexHandlesMayBeRemadeOrDestroyed)
{
    EXPECT_EQ(trvtest::runInChild([] {
                  if (TRVKM_Init() != 0)
                      return 1;
                  // The key ring takes its handle here, before the application asks for one.
                  // Handles come in order, so the application's is then the newest and application
                  // + 1 is surely not issued yet.
                  const unsigned int keyRing = KMKeyRing::fileMutex();
                  const unsigned int application = TRVKM_CreateMutexSem();
                  if (keyRing == 0 || application == 0)
                      return 2;
                  for (unsigned int own : {1u, 2u, keyRing})
                      if (TRVKM_CreateMutex(own) != TRVKM_ERR_PARAMETER || TRVKM_DestroyMutex(own) != TRVKM_ERR_PARAMETER)
                          return 3;
                  // The refused values are the null handle, the next one not yet issued, the first
                  // past the table's 10 and the largest unsigned value.
                  for (unsigned int unissued : {0u, application + 1, 11u, 0xFFFFFFFFu})
                      if (TRVKM_CreateMutex(unissued) != TRVKM_ERR_PARAMETER ||
                          TRVKM_DestroyMutex(unissued) != TRVKM_ERR_PARAMETER)
                          return 4;
                  // The handle can be remade in place, destroyed, and then remade again from its
                  // empty slot. It stays the application's throughout, and the request and release
                  // that follow use the remade mutex.
                  if (TRVKM_CreateMutex(application) != 0 || TRVKM_DestroyMutex(application) != 0 ||
                      TRVKM_CreateMutex(application) != 0)
                      return 5;
                  TRVKM_RequestMutex(application);
                  TRVKM_ReleaseMutex(application);
                  return 0;
              }),
              0);
}

TEST(KeyManagementFrame, ExceptionTextsAreCutAndCopied)
{
    KMCMS_InitExceptionGlobals();
    EXPECT_EQ(KMCMS_GetExceptionClassName(), nullptr);
    EXPECT_EQ(KMCMS_GetExceptionClassMessage(), nullptr);
    // The message is 600 characters long and 511 of them are kept.
    KMCMS_SetExceptionGlobals(TRVDBException("t", 1, 574016, std::string(600, 'm').c_str()));
    char* name = KMCMS_GetExceptionClassName();
    char* message = KMCMS_GetExceptionClassMessage();
    ASSERT_NE(name, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(name, "TRVDBException");
    EXPECT_EQ(std::string(message), std::string(511, 'm'));
    // Both getters hand out copies that the caller owns and gives back through TRVKM_Free.
    TRVKM_Free(name);
    TRVKM_Free(message);
}

TEST(KeyManagementFrame, StartTraceRunsEveryComponentAndLevel)
{
    trvtest::ScratchDir dir;
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    ASSERT_NE(trace, nullptr);
    // Without a file name the trace is refused with 1.
    EXPECT_EQ(TRVKM_StartTrace("jnidump", nullptr, 0, 6144), 1);
    // Neither argument narrows the trace: every pairing of levels and components must switch on
    // all that is probed below. Component 0x80000000 is in none of the masks passed, 6144 being
    // just 0x800 and 0x1000 together, and yet it must be active.
    for (unsigned int levels : {0u, 3u}) {
        for (unsigned int components : {0u, 0x800u, 0x1000u, 6144u}) {
            ASSERT_EQ(TRVKM_StartTrace("jnidump", dir.file("km.trace").c_str(), levels, components), 0);
            for (unsigned long component : {TRVTRACE_COMMON, TRVTRACE_DSK, TRVTRACE_PKCS11, 0x80000000UL})
                for (unsigned long level : {TRVTRACE_ENTER, TRVTRACE_EXIT, TRVTRACE_EXCEPTION, TRVTRACE_VALCHAIN})
                    EXPECT_TRUE(trace->isActive(component, level)) << component << " " << level;
            // Stopping reports success as a value other than 0, the reverse of starting. It also
            // leaves the trace inactive for the next round of the loop.
            EXPECT_NE(TRVKM_StopTrace(), 0);
            EXPECT_FALSE(trace->isActive(TRVTRACE_DSK, TRVTRACE_ENTER));
        }
    }
}

// Works on the open-database list directly, over managers that keep their records in a shared
// KeyTable. The table outlives the managers, so its liveManagers count shows whether the list
// still holds one.
class OpenDatabaseList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TRVKM_Init(), 0); }

    // The list owns the new manager once the add succeeds; closing the handle is what disposes of
    // it.
    TRVKM_DB_HANDLE add(std::shared_ptr<KeyTable> table)
    {
        TRVKM_DB_HANDLE handle = 0;
        EXPECT_EQ(DBList_add("/k.kdb", "pw", 0, "/k.rdb", "/k.crl", 1, 0, new MemoryDBManager(table), &handle), 0);
        return handle;
    }
};

TEST_F(OpenDatabaseList, HandlesAreNeverZeroNorReused)
{
    auto table = std::make_shared<KeyTable>();
    const TRVKM_DB_HANDLE first = add(table);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(TRVKM_CloseKeyDb(first), 0);
    const TRVKM_DB_HANDLE second = add(table);
    EXPECT_GT(second, first);
    {
        // The hold has its own block so that it has let go of the entry before the close below.
        KMCMSDBEntryHold hold(second);
        ASSERT_NE(hold.entry(), nullptr);
        EXPECT_STREQ(DBList_getKeyDbFileName(hold.entry()), "/k.kdb");
        EXPECT_EQ(kmtest::heldPassword(second), "pw");
    }
    EXPECT_EQ(TRVKM_CloseKeyDb(second), 0);
    // Closing a handle that was issued and is already closed succeeds again, while 0 is refused.
    // Other calls refuse the closed handle.
    EXPECT_EQ(TRVKM_CloseKeyDb(second), 0);
    EXPECT_EQ(TRVKM_CloseKeyDb(0), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(KMCMS_InsertDefaultTrustCACertificates(second), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(table->liveManagers, 0);
}

TEST_F(OpenDatabaseList, RefusalsKeepNothingAndTakeNoManager)
{
    auto table = std::make_shared<KeyTable>();
    // The manager lives on the stack, so a refused add that took ownership and deleted it would
    // corrupt memory. The final count of 1 shows that it is still alive.
    MemoryDBManager manager(table);
    // Starts at 7 so that the refusals must be seen to write 0.
    TRVKM_DB_HANDLE handle = 7;
    EXPECT_EQ(DBList_add("/k", nullptr, 0, "/r", "/c", 0, 0, &manager, &handle), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(DBList_add("/k", "pw", 1L << 40, "/r", "/c", 0, 0, &manager, &handle), TRVKM_ERR_PARAMETER);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(table->liveManagers, 1);
}

// A close while another thread walks the key table through its handle:
// the walk completes, and the manager goes when the walker lets go.
TEST_F(OpenDatabaseList, CloseWhileAnotherThreadIteratesTheKeyTable)
{
    auto table = std::make_shared<KeyTable>();
    for (int i = 0; i < 20; ++i) {
        TRVASNKeyRecord record;
        decode(fixture::readBytes(fixture::path("trvkmlib/cert.der")), record.entry.certificate.value());
        record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE);
        KMCMS_ConvertToTRVASNLabelString(("r" + std::to_string(i)).c_str(), record.label);
        record.flags.set_value(0);
        // The temporary manager dies at the end of the statement while the record stays in the
        // shared table, so these 20 managers do not disturb the later counts.
        MemoryDBManager(table).insertKey(record);
    }
    const TRVKM_DB_HANDLE handle = add(table);
    std::atomic<int> seen{0};
    std::atomic<bool> closed{false};
    // Parks the walker at its fifth call until the main thread has closed the handle. This makes
    // the overlap certain instead of a matter of timing.
    table->beforeEachRecord = [&] {
        if (++seen == 5)
            while (!closed)
                std::this_thread::yield();
    };
    // Stays -1 unless the walk returns; afterwards 0 means no default key was found and 1 that one
    // was.
    int walked = -1;
    std::thread walker([&] {
        // Declared before the record, so it is released last, when the thread function ends. Until
        // then it keeps the manager alive.
        KMCMSDBEntryHold hold(handle);
        ASSERT_NE(hold.manager(), nullptr);
        std::unique_ptr<TRVASNKeyRecord> found(KMCMS_KeyDbGetDefaultKeyRec(*hold.manager()));
        walked = found ? 1 : 0;
    });
    while (seen < 5)
        std::this_thread::yield();
    // The close succeeds at once and the handle is refused from then on, but the manager is still
    // counted because the walker holds it.
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
    EXPECT_EQ(KMCMS_InsertDefaultTrustCACertificates(handle), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(table->liveManagers, 1);
    closed = true;
    walker.join();
    EXPECT_EQ(walked, 0);
    // No record has its default flag set, so the search passes all 20 and makes one further call
    // that ends it: 21. A walk cut short by the close would have stopped lower.
    EXPECT_EQ(seen, 21);
    EXPECT_EQ(table->liveManagers, 0);
}

}  // namespace
