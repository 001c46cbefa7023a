// Environments over the engine double: what init hands the key context,
// how its failures come back, and close.
#include "sslenginedouble.h"
#include "sslfixtures.h"
#include "trvasnexception.h"
#include "trvdbexception.h"
#include "trvpkcs11manager.h"

namespace {

// Environments are initialised and closed over an engine double, which records the calls it gets
// and can be told to throw or to return an error. SetUp stores the key file and the password that
// a successful init needs. Each init uses up the password, so a test that tries again has to set
// it again first. The tests then compare three things: the code the caller gets, what is left in
// the environment, and how many contexts the double still counts as alive.
class Initialising : public ::testing::Test {
protected:
    void SetUp() override
    {
        set(TRV_KEYRING_FILE, "key.kdb");
        set(TRV_KEYRING_PW, "pw");
    }
    void set(TRV_BUFFER_ATTRIBUTE_ID id, const char* text)
    {
        // The length 0 goes with a terminated string: the engine later sees the whole of key.kdb.
        // A failed assertion here ends only this helper and not the test that called it.
        ASSERT_EQ(trv_attribute_set_buffer(environment.get(), id, text, 0), 0);
    }
    int init() { return trv_environment_init(environment.get()); }

    // Declared before the environment and therefore destroyed after it, so the double is still
    // there while the environment is torn down.
    trvtest::SSLEngineDouble engine;
    ssltest::Environment environment;
};

TEST_F(Initialising, TheKeyContextGetsTheSettings)
{
    // Only two of the four cache settings are changed. The other two must arrive with their
    // defaults, 86400 and 256, which shows that the values are not mixed up on the way.
    ASSERT_EQ(trv_attribute_set_numeric_value(environment.get(), TRV_V2_SESSION_TIMEOUT, 7), 0);
    ASSERT_EQ(trv_attribute_set_numeric_value(environment.get(), TRV_V3_SIDCACHE_SIZE, 64), 0);
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(engine.keyFilesSeen.at(0), "key.kdb");
    EXPECT_EQ(engine.passwordsSeen.at(0), "pw");
    const SessionCacheInfo& cache = engine.cacheInfoSeen.at(0);
    EXPECT_EQ(cache.v2SessionTimeout, 7);
    EXPECT_EQ(cache.v3SessionTimeout, 86400);
    EXPECT_EQ(cache.v2CacheSize, 256);
    EXPECT_EQ(cache.v3CacheSize, 64);
    EXPECT_EQ(engine.ldapModesSeen.at(0), 0) << "no server, no directory";
    EXPECT_NE(environment.get()->context, nullptr);
    // Initialised once: a second init keeps the context.
    TRVContext* context = environment.get()->context;
    // The refused call must not touch the engine either: the count below stays at one context.
    EXPECT_EQ(init(), TRV_INVALID_STATE);
    EXPECT_EQ(environment.get()->context, context);
    EXPECT_EQ(engine.count("newContext"), 1u);
}

// A null server means that none is configured.
struct Directory {
    const char* server;
    TRV_ENUM_VALUE validation;
    int mode;
};

// Validation off means something only with a directory server.
TEST(Initialise, DirectoryAndValidationMode)
{
    // Without a server the mode is 0 although validation is set to none. With a server the same
    // validation value gives 2, and full validation gives 1.
    const Directory cases[] = {
        {nullptr, TRV_CERT_VALIDATION_NONE, 0},
        {"ldap.example", TRV_CERT_VALIDATION_NONE, 2},
        {"ldap.example", TRV_CERT_VALIDATION_FULL, 1},
    };
    for (const Directory& c : cases) {
        // Engine and environment are new for each case, so entry 0 of the recorded modes belongs
        // to the case at hand.
        trvtest::SSLEngineDouble engine;
        ssltest::Environment environment;
        trv_attribute_set_buffer(environment.get(), TRV_KEYRING_FILE, "key.kdb", 0);
        trv_attribute_set_buffer(environment.get(), TRV_KEYRING_PW, "pw", 0);
        trv_attribute_set_buffer(environment.get(), TRV_LDAP_SERVER, c.server, 0);
        trv_attribute_set_enum(environment.get(), TRV_CERT_VALIDATION_MODE, c.validation);
        EXPECT_EQ(trv_environment_init(environment.get()), 0);
        EXPECT_EQ(engine.ldapModesSeen.at(0), c.mode) << (c.server ? c.server : "no server");
    }
}

struct Thrown {
    const char* what;
    std::function<void()> raise;
    int code;
};

// What the key context throws comes back as a public code; the
// environment stays open, without a context and without the password.
TEST_F(Initialising, FailuresOfTheKeyContext)
{
    // The exceptions differ in type as well as in code: two library classes, a plain int, a
    // standard exception and a double, which stands for a type nobody expects.
    const Thrown cases[] = {
        {"a wrong password", [] { throw TRVDBException("db", 1, 574016, ""); }, TRV_ERROR_BAD_KEYFILE_PASSWORD},
        {"an expired password", [] { throw int(105); }, TRV_KEYFILE_CERT_EXPIRED},
        {"no memory", [] { throw std::bad_alloc(); }, TRV_INSUFFICIENT_STORAGE},
        {"a plug-in that does not load", [] { throw TRVException("lib", 1, 571011, ""); }, TRV_ERROR_LOAD_TRVLIB},
        {"anything else", [] { throw 2.5; }, TRV_ERROR_UNKNOWN_ERROR},
    };
    // All cases use one environment, so each init also shows that the failure before it left the
    // environment fit for another try.
    for (const Thrown& c : cases) {
        SCOPED_TRACE(c.what);
        set(TRV_KEYRING_PW, "pw");
        engine.onNewContext = c.raise;
        EXPECT_EQ(init(), c.code);
        EXPECT_EQ(environment.get()->context, nullptr);
        EXPECT_EQ(environment.get()->state, 0);
        EXPECT_EQ(environment.get()->keyringPassword, nullptr);
    }
    // With the hook removed the key context would succeed, so the failure that follows comes from
    // the missing password alone.
    engine.onNewContext = nullptr;
    EXPECT_EQ(init(), TRV_ERROR_BAD_KEYFILE_PASSWORD) << "every init takes the password";
    set(TRV_KEYRING_PW, "pw");
    EXPECT_EQ(init(), 0);
}

// A context whose session cache could not take the application's cache is
// not kept: the environment is as before init.
TEST_F(Initialising, TheApplicationSessionCache)
{
    // The callbacks do nothing. They have to be there so that init hands the cache to the engine,
    // and lambdas without captures convert to the plain function pointers it takes.
    trv_sid_cache_callbacks cache {};
    cache.get = [](const unsigned char*, int, int) -> trv_sid_cache_data* { return nullptr; };
    cache.put = [](const trv_sid_cache_data*, const unsigned char*, int, int) {};
    cache.remove = [](const unsigned char*, int, int) {};
    cache.free = [](trv_sid_cache_data*) {};
    ASSERT_EQ(trv_attribute_set_callback(environment.get(), TRV_SID_CACHE_CALLBACKS, &cache), 0);
    // The context exists by the time this call fails, so init has to delete it again; the count of
    // live contexts below proves that.
    engine.results["sidCacheUserSet"] = SSL_ERR_INTERNAL;
    EXPECT_EQ(init(), TRV_INTERNAL_ERROR);
    EXPECT_EQ(environment.get()->context, nullptr);
    EXPECT_EQ(engine.liveContexts(), 0u);
    engine.results.clear();
    set(TRV_KEYRING_PW, "pw");
    EXPECT_EQ(init(), 0);
    // One call from the failed init and one from the good one: clearing the results does not clear
    // the recorded calls.
    EXPECT_EQ(engine.count("sidCacheUserSet"), 2u);
}

// A PKCS #11 manager that says when it goes.
class GoingManager : public TRVPKCS11Manager {
public:
    // Writes into the engine's own list of calls, so that the end of the manager and the deletion
    // of the context appear in one sequence.
    explicit GoingManager(std::vector<std::string>& calls) : m_calls(calls) {}
    ~GoingManager() override { m_calls.push_back("manager deleted"); }
    TRVPKCS11Manager* duplicate() const override { return nullptr; }
    TRVSlotManager* getSlotManager(unsigned long, unsigned int) override { return nullptr; }
    unsigned int getSlotCount() override { return 0; }
    int getSlotList(std::vector<unsigned long>&) override { return 0; }
    TRVString getLibraryDescription() override { return TRVString(); }
    TRVString getManufacturer() override { return TRVString(); }
    TRVString getDllName() override { return TRVString(); }
    TRVString getVersion() override { return TRVString(); }

private:
    std::vector<std::string>& m_calls;
};

// The context may use the token manager until it goes: the manager goes
// after it.
TEST_F(Initialising, CloseReleasesTheTokenManagerAfterTheContext)
{
    ASSERT_EQ(init(), 0);
    // The environment takes over the pointer and deletes the manager when it closes.
    environment.get()->pkcs11Manager = new GoingManager(engine.calls);
    trv_environment_handle& handle = environment.handle();
    EXPECT_EQ(trv_environment_close(&handle), 0);
    // Guards the index below, since size() - 2 would wrap round on a shorter list.
    ASSERT_GE(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[engine.calls.size() - 2], "deleteContext");
    EXPECT_EQ(engine.calls.back(), "manager deleted");
}

TEST_F(Initialising, CloseReportsAFailingContextDeletion)
{
    ASSERT_EQ(init(), 0);
    ssltest::TraceCapture trace;
    // Set after init, so that only the deletion during close throws.
    engine.onDeleteContext = [] { throw TRVASNException("asn", 1, 0x04E80004, ""); };
    // A reference to the fixture's own handle: close sets it to null, and a copy would leave the
    // fixture with a pointer to freed memory.
    trv_environment_handle& handle = environment.handle();
    EXPECT_EQ(trv_environment_close(&handle), TRV_CLOSE_FAILED);
    EXPECT_EQ(handle, nullptr) << "freed all the same";
    // The caller learns only TRV_CLOSE_FAILED; the value from the failed deletion goes to the
    // trace.
    EXPECT_TRUE(trace.holds("Return value: -37 from delete TRVContext"));
    EXPECT_EQ(engine.liveContexts(), 0u);
}

}  // namespace
