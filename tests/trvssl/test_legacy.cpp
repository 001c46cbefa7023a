// The legacy interface's process-wide key context, cipher-info callback,
// user contexts, session caches and names, against the engine double; its
// edge cases in one table.
#include "keycontextfixture.h"
#include "legacyfixture.h"
#include "pluginloads.h"
#include "recordingtrvmemory.h"
#include "scratchdir.h"
#include "sslfixtures.h"
#include "sslerr.h"
#include "trvexception.h"
#include "trvkm.h"
#include "trvkmstash.h"

#include <cstring>
#include <functional>
#include <new>

namespace {

using ssltest::KeyContextTest;
using ssltest::LegacyWorld;
using trvtest::DER;
using trvtest::KeyDbFixture;

// Drives the vsl_ and zuvo_ entry points and compares their codes with what the engine double
// recorded. Most tests build a LegacyWorld, script the engine's results or exceptions, initialise,
// and then call the function under test. The legacy context and the cipher-info callback are
// shared by the whole process, so the tables build a new world for each row and count on starting
// without a context. One test runs over a real key database instead and has to close the context
// itself.
int answeredSeventySeven(int, vsl_cipher_info*, void*)
{
    return 77;
}

// Registers through the third argument, the address of a function pointer. Later calls pass null
// there and still expect 77, after this local has gone, so they rely on the function pointer
// itself being kept and not its address.
int registerAnswer()
{
    vsl_cipher_info_callback callback = &answeredSeventySeven;
    vsl_cipher_info info {};
    return vsl_get_cipher_info(2, &info, &callback);
}

trv_sid_cache_data* cacheGet(const unsigned char*, int, int)
{
    return nullptr;
}
void cachePut(const trv_sid_cache_data*, const unsigned char*, int, int) {}
void cacheRemove(const unsigned char*, int, int) {}
void cacheFree(trv_sid_cache_data*) {}

// A complete set of entries. The refusal cases copy it and clear one, so the missing entry is the
// only thing wrong with what they pass.
const trv_sid_cache_callbacks kCache = {&cacheGet, &cachePut, &cacheRemove, &cacheFree};

// Gives the SSL 3.0 lifetime that reached the engine, not the one asked for: 0 comes out as 86400
// and -1 as 0. A failed initialisation gives -1000, which no case wants, so it cannot pass for a
// lifetime.
int timeoutSeen(LegacyWorld& w, int32_t v3Timeout)
{
    vsl_init_data data = LegacyWorld::initData("SSLV3");
    data.v3Timeout = v3Timeout;
    if (vsl_initialize(&data) != 0)
        return -1000;
    return w.engine.cacheInfoSeen.back().v3SessionTimeout;
}

// observe is a plain function pointer, so the lambdas in the table can capture nothing and get
// their state from the world passed in. They return -1000 when a step before the observed one
// fails.
struct EdgeCase {
    const char* what;
    int (*observe)(LegacyWorld&);
    int wanted;
};

const EdgeCase kEdgeCases[] = {
    {"' all ' enables SSL 2.0 and SSL 3.0",
     [](LegacyWorld& w) {
         if (w.initialise(" all ") != 0)
             return -1000;
         w.connect();
         // The protocols are read from a connection's state, so a connection has to be opened
         // after the initialisation.
         return w.engine.lastState()->enabledProtocols;
     },
     3},
    {"'TLS' is no protocol name", [](LegacyWorld& w) { return w.initialise("TLS"); }, VSL_ERR_BAD_PROTOCOL_NAME},
    {"no password and a stash that does not exist",
     [](LegacyWorld&) {
         vsl_init_data data = LegacyWorld::initData();
         data.keyringPassword = nullptr;
         data.keyringStash = "/nonexistent/key.sth";
         return vsl_initialize(&data);
     },
     SSL_ERR_BAD_PARAMETER},
    {"no password and no stash",
     [](LegacyWorld&) {
         vsl_init_data data = LegacyWorld::initData();
         // With neither source the code is SSL_ERR_KEYRING_OPEN, whereas a stash that is named but
         // absent, as in the case above, gives SSL_ERR_BAD_PARAMETER.
         data.keyringPassword = nullptr;
         return vsl_initialize(&data);
     },
     SSL_ERR_KEYRING_OPEN},
    {"SSLV3 does not look at v2Timeout 500",
     [](LegacyWorld&) {
         vsl_init_data data = LegacyWorld::initData("SSLV3");
         // 500 is beyond the limit of 100 and would be refused if SSL 2.0 were enabled.
         data.v2Timeout = 500;
         return vsl_initialize(&data);
     },
     0},
    {"v3Timeout -1 gives sessions no lifetime", [](LegacyWorld& w) { return timeoutSeen(w, -1); }, 0},
    {"v3Timeout 0 gives a day", [](LegacyWorld& w) { return timeoutSeen(w, 0); }, 86400},
    {"cipher info of type 3 without a callback",
     [](LegacyWorld&) {
         vsl_cipher_info info {};
         return vsl_get_cipher_info(3, &info, nullptr);
     },
     SSL_ERR_BAD_PARAMETER},
    {"a registered callback answers type 3",
     [](LegacyWorld&) {
         // Registered by a call of type 2 but asked for type 3: the callback answers whatever the
         // type, ahead of the check that refuses type 3 in the case above.
         registerAnswer();
         vsl_cipher_info info {};
         return vsl_get_cipher_info(3, &info, nullptr);
     },
     77},
    {"a registered callback answers type 2 and a null record",
     [](LegacyWorld&) {
         registerAnswer();
         // The null record goes straight to the callback, which does not touch it.
         return vsl_get_cipher_info(2, nullptr, nullptr);
     },
     77},
    {"handshakeType 3 comes back as 0",
     [](LegacyWorld& w) {
         w.initialise();
         vsl_soc_init_data data = LegacyWorld::record(3);
         // The set-up writes its result back into the record, so handshakeType is looked at only
         // after open() has succeeded.
         return w.open(data) != nullptr ? data.handshakeType : -1000;
     },
     0},
    {"a set-up without a legacy context",
     [](LegacyWorld& w) {
         vsl_soc_init_data data = LegacyWorld::record();
         return w.open(data) == nullptr ? data.status : -1000;
     },
     SSL_ERR_INITIALIZATION_FAILED},
    {"a read of size 0",
     [](LegacyWorld& w) {
         w.initialise();
         char buffer[4];
         return vsl_secure_soc_read(w.connect(), buffer, 0);
     },
     VSL_ERR_BAD_LENGTH},
    {"a read on a null handle",
     [](LegacyWorld&) {
         char buffer[4];
         return vsl_secure_soc_read(nullptr, buffer, 4);
     },
     VSL_ERR_BAD_HANDLE},
    {"misc id 2",
     [](LegacyWorld& w) {
         w.initialise();
         // The same text is accepted with id 1 in the next case, so the id alone causes the
         // refusal.
         return vsl_secure_soc_misc(w.connect(), 2, "AAECAwQFBgcICQoLDA0ODw==");
     },
     -1},
    {"misc id 1 removes the SSL 2.0 session of a 16-byte ID",
     [](LegacyWorld& w) {
         w.initialise();
         if (vsl_secure_soc_misc(w.connect(), 1, "AAECAwQFBgcICQoLDA0ODw==") != 0)
             return -1000;
         const std::vector<unsigned char> id = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
         // The session type counts only if the engine was given exactly these sixteen bytes; any
         // other ID turns into -1000.
         return w.engine.deletedSessionIds.back() == id ? w.engine.deletedSessionTypes.back() : -1000;
     },
     20},
    {"an application session cache with a null entry",
     [](LegacyWorld& w) {
         w.initialise();
         trv_sid_cache_callbacks callbacks = kCache;
         callbacks.remove = nullptr;
         return zuvo_user_set(101, &callbacks);
     },
     -1},
    {"... leaves the cache as it was",
     [](LegacyWorld& w) {
         w.initialise();
         trv_sid_cache_callbacks callbacks = kCache;
         callbacks.free = nullptr;
         // The code is ignored here because the case above checks it. What matters is that the
         // refusal comes before the engine's cache is reached, hence a count of 0.
         zuvo_user_set(101, &callbacks);
         return static_cast<int>(w.engine.count("sidCacheUserSet"));
     },
     0},
};

TEST(LegacyEdgeCases, AsTheyAreGiven)
{
    for (const EdgeCase& c : kEdgeCases) {
        LegacyWorld world;
        EXPECT_EQ(c.observe(world), c.wanted) << c.what;
    }
}

// The two lifetimes seen are compared only when code is 0; in refused rows they are fillers.
struct Initialisation {
    const char* protocolName;
    int32_t v2Timeout;
    int32_t v3Timeout;
    int code;
    int32_t v2Seen;  // the lifetimes handed to the context
    int32_t v3Seen;
};

// Names are matched without regard to case, after leading white space, and by their beginning:
// "SSL20 and more" is accepted, while "SSLV" is too short to be either protocol.
TEST(LegacyInitialise, ProtocolNamesAndLifetimes)
{
    // For an enabled protocol 0 means the default (100 or 86400), -1 means a lifetime of 0, and
    // the limits themselves are allowed, so 101, 86401 and -2 are refused. The timeout of a
    // protocol that is not enabled is ignored and its default handed on: "sslv2" with a v3Timeout
    // of 999999 still gives 86400.
    const Initialisation cases[] = {
        {"sslv2", 1, 999999, 0, 1, 86400},       {"SSL20 and more", 100, 0, 0, 100, 86400},
        {"\tssl30", -2, 86400, 0, 100, 86400},   {"SSLV3", 0, 7, 0, 100, 7},
        {"All", -1, -1, 0, 0, 0},                {"ALL", 101, 1, VSL_ERR_BAD_V2_TIMEOUT, 0, 0},
        {"ALL", 5, 86401, VSL_ERR_BAD_V3_TIMEOUT, 0, 0}, {"SSLV2", -2, 0, VSL_ERR_BAD_V2_TIMEOUT, 0, 0},
        {"SSLV3", 0, -2, VSL_ERR_BAD_V3_TIMEOUT, 0, 0},  {"SSLV", 0, 0, VSL_ERR_BAD_PROTOCOL_NAME, 0, 0},
        {"", 0, 0, VSL_ERR_BAD_PROTOCOL_NAME, 0, 0},     {nullptr, 0, 0, VSL_ERR_BAD_PROTOCOL_NAME, 0, 0},
    };
    for (const Initialisation& c : cases) {
        LegacyWorld world;
        vsl_init_data data = LegacyWorld::initData(c.protocolName);
        data.v2Timeout = c.v2Timeout;
        data.v3Timeout = c.v3Timeout;
        const char* name = c.protocolName != nullptr ? c.protocolName : "(null)";
        EXPECT_EQ(vsl_initialize(&data), c.code) << name;
        if (c.code != 0) {
            EXPECT_EQ(world.engine.count("newContext"), 0u) << name;
            // A refused row made no context, so there is no recorded cache information to read
            // below.
            continue;
        }
        const SessionCacheInfo& seen = world.engine.cacheInfoSeen.at(0);
        EXPECT_EQ(seen.v2SessionTimeout, c.v2Seen) << name;
        EXPECT_EQ(seen.v3SessionTimeout, c.v3Seen) << name;
        EXPECT_EQ(seen.v2CacheSize, 256);
        EXPECT_EQ(seen.v3CacheSize, 512);
    }
}

struct Directory {
    int32_t enabled;
    int32_t authKind;
    int mode;  // 0: no directory
};

TEST(LegacyInitialise, KeyFilePasswordAndDirectory)
{
    // Only the value 1 turns the directory on; 2 gives mode 0 just as 0 does. With it on, authKind
    // 0 gives mode 1 and authKind 3 gives mode 2.
    const Directory cases[] = {{0, 3, 0}, {1, 0, 1}, {1, 3, 2}, {2, 3, 0}};
    for (const Directory& c : cases) {
        LegacyWorld world;
        vsl_init_data data = LegacyWorld::initData();
        data.ldapEnabled = c.enabled;
        data.ldapAuthKind = c.authKind;
        data.ldapServer = "ldap.example";
        ASSERT_EQ(vsl_initialize(&data), 0);
        EXPECT_EQ(world.engine.ldapModesSeen.at(0), c.mode) << c.enabled << "/" << c.authKind;
        EXPECT_EQ(world.engine.keyFilesSeen.at(0), "key.kdb");
        EXPECT_EQ(world.engine.passwordsSeen.at(0), "pw");
    }
    LegacyWorld world;
    vsl_init_data data = LegacyWorld::initData();
    data.keyringFile = "";
    EXPECT_EQ(vsl_initialize(&data), SSL_ERR_KEYRING_OPEN);
    EXPECT_EQ(vsl_initialize(nullptr), SSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(world.engine.count("newContext"), 0u);
}

struct Thrown {
    std::function<void()> raise;
    int code;
};

TEST(LegacyInitialise, WhatTheContextThrowsIsItsCode)
{
    const Thrown cases[] = {
        {[] { throw TRVException(__FILE__, __LINE__, 571002, "keyFilePassword"); }, SSL_ERR_BAD_PARAMETER},
        {[] { throw std::bad_alloc(); }, SSL_ERR_NO_MEMORY},
        {[] { throw int(SSL_ERR_BAD_KEYFILE_PASSWORD); }, SSL_ERR_BAD_KEYFILE_PASSWORD},
        {[] { throw "anything"; }, SSL_ERR_UNKNOWN},
    };
    for (const Thrown& c : cases) {
        LegacyWorld world;
        // The hook runs while the context is being made, so it has to be set before initialise().
        // The 571002 exception goes through the core mapping, a thrown int is returned as it is,
        // and a thrown text becomes SSL_ERR_UNKNOWN.
        world.engine.onNewContext = c.raise;
        EXPECT_EQ(world.initialise(), c.code);
        vsl_soc_init_data data = LegacyWorld::record();
        EXPECT_EQ(world.open(data), nullptr);
        EXPECT_EQ(data.status, SSL_ERR_INITIALIZATION_FAILED) << "a failed initialisation leaves no context";
    }
}

TEST(LegacyClose, DeletesTheContextOnceAndMapsItsFailure)
{
    LegacyWorld world;
    EXPECT_EQ(vsl_close(), 0) << "nothing to close";
    ASSERT_EQ(world.initialise(), 0);
    // Deletion fails, yet the context must be given up all the same: the first close reports the
    // failure, the second finds nothing and returns 0, and the delete count stays at 1. Keeping
    // the pointer after the exception would lead to a second deletion.
    world.engine.onDeleteContext = [] { throw int(SSL_ERR_KEYFILE_IO); };
    EXPECT_EQ(vsl_close(), SSL_ERR_KEYFILE_IO);
    EXPECT_EQ(world.engine.liveContexts(), 0u);
    EXPECT_EQ(vsl_close(), 0);
    EXPECT_EQ(world.engine.count("deleteContext"), 1u);
    vsl_soc_init_data data = LegacyWorld::record();
    EXPECT_EQ(world.open(data), nullptr);
    EXPECT_EQ(data.status, SSL_ERR_INITIALIZATION_FAILED);
}

// A stash written by the key-management library is read when no password
// is given, and its copy goes back to the heap unreadable.
TEST(LegacyInitialise, AStashStandsInForThePassword)
{
    if (!trvtest::fileStoreLoads())
        GTEST_SKIP() << "needs the file store plug-in";
    trvtest::ScratchDir dir;
    const std::string kdb = dir.file("key.kdb");
    const char* password = "st4shpw";
    ASSERT_EQ(TRVKM_Init(), 0);
    TRVKM_DB_HANDLE db = 0;
    ASSERT_EQ(TRVKM_CreateNewKeyDb(kdb.c_str(), password, 0, &db), 0);
    ASSERT_EQ(TRVKM_CloseKeyDb(db), 0);
    ASSERT_EQ(TRVKM_StashKeyDbPwd(kdb.c_str(), password), 0);
    LegacyWorld world;
    // Starts recording only after the key-management library has written the stash, so the frees
    // examined below come from the initialisation and not from that preparation.
    trvtest::RecordingTrvMemory memory;
    vsl_init_data data = LegacyWorld::initData();
    data.keyringFile = kdb.c_str();
    data.keyringPassword = nullptr;
    // The stash is named by the path of the key database itself, and the password must still be
    // found from it.
    data.keyringStash = kdb.c_str();
    ASSERT_EQ(vsl_initialize(&data), 0);
    EXPECT_EQ(world.engine.passwordsSeen.at(0), password);
    // Guards the next check, which would hold trivially if no free had been recorded.
    EXPECT_GT(memory.freedCount(), 0u);
    EXPECT_FALSE(memory.freedHolding(password)) << "the stashed password went back readable";
}

TEST(LegacyCipherInfo, ACallbackReplacesTheDefaultsUntilANullOne)
{
    LegacyWorld world;
    // Static because the lambda must convert to a plain function pointer and so cannot capture;
    // static locals can be used without capture.
    static int seenType;
    static vsl_cipher_info* seenInfo;
    static void* seenThird;
    vsl_cipher_info_callback callback = [](int type, vsl_cipher_info* info, void* third) {
        seenType = type;
        seenInfo = info;
        seenThird = third;
        std::strcpy(info->v3CipherSpecs, "0A");
        return 0;
    };
    vsl_cipher_info info {};
    ASSERT_EQ(vsl_get_cipher_info(1, &info, &callback), 0);
    EXPECT_EQ(seenType, 1);
    EXPECT_EQ(seenInfo, &info);
    EXPECT_EQ(seenThird, nullptr);
    EXPECT_STREQ(info.v3CipherSpecs, "0A");
    EXPECT_EQ(info.resultWord, 0) << "not the default answer";
    ssltest::Environment environment;
    const char* text = nullptr;
    int length = 0;
    ASSERT_EQ(trv_attribute_get_buffer(environment.get(), TRV_V3_CIPHER_SPECS, &text, &length), 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "0A") << "environments ask the callback too";
    // A pointer to a null function pointer removes the callback. That differs from a null third
    // argument, which only asks and leaves the registration in place. The record still holds "0A",
    // so the default has to overwrite it.
    vsl_cipher_info_callback none = nullptr;
    ASSERT_EQ(vsl_get_cipher_info(1, &info, &none), 0);
    EXPECT_STREQ(info.v3CipherSpecs, "0306020100");
}

TEST(LegacyNames, TheSubjectOfALabel)
{
    LegacyWorld world;
    world.engine.labelName = "CN=server,O=example";
    EXPECT_EQ(vsl_get_dn_by_label("server"), nullptr) << "no legacy context";
    EXPECT_TRUE(world.engine.dnLabelsSeen.empty());
    ASSERT_EQ(world.initialise(), 0);
    // The cast gives both elements one type, without which the list's type could not be deduced. A
    // null label is passed on to the engine, which records it as "(null)".
    for (const char* label : {"server", static_cast<const char*>(nullptr)}) {
        char* name = vsl_get_dn_by_label(label);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "CN=server,O=example");
        // The returned name belongs to the caller and goes back through trv_free.
        trv_free(name, nullptr);
    }
    EXPECT_EQ(world.engine.dnLabelsSeen, (std::vector<std::string> {"server", "(null)"}));
    // An empty name from the engine comes back as null, not as an empty string.
    world.engine.labelName.clear();
    EXPECT_EQ(vsl_get_dn_by_label("none"), nullptr);
}

// The legacy context over a real key database: the name of a label is its
// certificate's subject as openssl reads it (RFC 2253).
TEST_F(KeyContextTest, LegacyNamesOfKeyLabels)
{
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("legacy.kdb");
    const DER issued = db->addIssued("server", 1024, ca(), true, "Server");
    db->addSelfSigned("self", 512, false, "Self");
    // Closed first because the initialisation opens the database file itself.
    db->close();
    vsl_init_data data {};
    data.protocolName = "SSLV3";
    data.keyringFile = db->file().c_str();
    data.keyringPassword = db->password().c_str();
    ASSERT_EQ(vsl_initialize(&data), 0);
    const DER subject = trvtest::opensslOutput({"x509", "-inform", "DER", "-noout", "-subject", "-nameopt", "RFC2253"},
                                               issued);
    const std::string expected = std::string(subject.begin(), subject.end());
    // "server" was added as the default key and "self" was not, so a null label must give the same
    // subject as "server".
    for (const char* label : {"server", static_cast<const char*>(nullptr)}) {
        char* name = vsl_get_dn_by_label(label);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ("subject=" + std::string(name) + "\n", expected);
        trv_free(name, nullptr);
    }
    char* self = vsl_get_dn_by_label("self");
    EXPECT_STREQ(self, "CN=Self,O=Fixture Users,C=US");
    trv_free(self, nullptr);
    EXPECT_EQ(vsl_get_dn_by_label("none such"), nullptr);
    // No LegacyWorld is involved here, so without this call the process-wide context would outlive
    // the test's database.
    EXPECT_EQ(vsl_close(), 0);
    EXPECT_EQ(vsl_get_dn_by_label("server"), nullptr);
}

TEST(ZuvoUserContext, SettersAndNullRecords)
{
    zuvo_user_context* user = zuvo_get_user_context();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->getPeerId, nullptr);
    EXPECT_EQ(user->read, nullptr);
    EXPECT_EQ(user->write, nullptr);
    // Held in a typed variable so that the very pointer that was set can be compared afterwards.
    uint32_t (*peer)(int) = [](int) { return 7u; };
    EXPECT_EQ(zuvo_set_session_getpeerid_cb(user, peer), 0);
    EXPECT_EQ(zuvo_set_session_skread_cb(user, &ssltest::refusedIo), 0);
    EXPECT_EQ(zuvo_set_session_skwrite_cb(user, &ssltest::refusedIo), 0);
    EXPECT_EQ(user->getPeerId, peer);
    EXPECT_EQ(user->read, &ssltest::refusedIo);
    EXPECT_EQ(user->write, &ssltest::refusedIo);
    EXPECT_EQ(zuvo_destroy_user_context(user), 0);
    EXPECT_EQ(zuvo_set_session_getpeerid_cb(nullptr, peer), SSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(zuvo_set_session_skread_cb(nullptr, &ssltest::refusedIo), SSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(zuvo_set_session_skwrite_cb(nullptr, &ssltest::refusedIo), SSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(zuvo_destroy_user_context(nullptr), SSL_ERR_BAD_PARAMETER);
}

struct CacheSwitch {
    int id;
    const trv_sid_cache_callbacks* callbacks;
    int code;
    bool reachesTheCache;
};

TEST(ZuvoUserSet, TheApplicationCacheAndBack)
{
    // Id 101 installs a cache and needs callbacks; id 100 goes back to the built-in one and
    // accepts callbacks or null. Any other id tried is refused with -1 before the engine is
    // reached.
    const CacheSwitch cases[] = {
        {101, &kCache, 5, true},  {100, nullptr, 5, true}, {100, &kCache, 5, true},
        {101, nullptr, -1, false}, {102, &kCache, -1, false}, {0, &kCache, -1, false},
    };
    for (const CacheSwitch& c : cases) {
        LegacyWorld world;
        EXPECT_EQ(zuvo_user_set(c.id, c.callbacks), -1) << "no legacy context";
        ASSERT_EQ(world.initialise(), 0);
        // The scripted 5 shows that the engine's own result is returned, as it cannot be confused
        // with the -1 of a refusal.
        world.engine.results["sidCacheUserSet"] = 5;
        EXPECT_EQ(zuvo_user_set(c.id, c.callbacks), c.code) << c.id;
        EXPECT_EQ(world.engine.count("sidCacheUserSet"), c.reachesTheCache ? 1u : 0u) << c.id;
    }
}

TEST(ZuvoCertDnData, ThePeerCertificatesNames)
{
    LegacyWorld world;
    ASSERT_EQ(world.initialise(), 0);
    vsl_soc_handle handle = world.connect();
    zuvo_cert_dn_data record {};
    EXPECT_EQ(zuvo_get_cert_dn_data(handle, &record), -1) << "no peer certificate";
    EXPECT_EQ(zuvo_get_cert_dn_data(nullptr, &record), -1);
    EXPECT_EQ(zuvo_get_cert_dn_data(handle, nullptr), -1);
    // The double names a certificate by its length, so these five bytes give "CN=peer of 5 bytes".
    world.engine.peerCertificate = {0x30, 0x03, 0x02, 0x01, 0x05};
    EXPECT_EQ(zuvo_get_cert_dn_data(handle, &record), 0);
    EXPECT_STREQ(record.subjectDN, "CN=peer of 5 bytes");
    EXPECT_EQ(world.engine.dnCertificatesSeen.at(0), world.engine.peerCertificate);
    EXPECT_EQ(zuvo_free_cert_dn_data(nullptr, &record), -1);
    EXPECT_EQ(zuvo_free_cert_dn_data(handle, nullptr), -1);
    EXPECT_EQ(zuvo_free_cert_dn_data(handle, &record), 0);
    EXPECT_EQ(record.subjectDN, nullptr);
    // A failure inside the engine keeps its own code, unlike the -1 for a bad argument or an
    // absent certificate.
    world.engine.results["cms_getCertDNData"] = SSL_ERR_ASN;
    EXPECT_EQ(zuvo_get_cert_dn_data(handle, &record), SSL_ERR_ASN);
    world.engine.peerCertificate.clear();
    EXPECT_EQ(zuvo_free_cert_dn_data(handle, &record), 0) << "freed whatever became of the certificate";
}

}  // namespace
