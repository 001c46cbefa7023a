// LDAPDIRManager against a real slapd: what the four getters return, how
// each kind of failure meets the error level, the retried search, binds
// and protocol versions, and referrals that are not chased.
#include "directoryfixture.h"
#include "exceptioncode.h"
#include "loopbackproxy.h"
#include "tracecapture.h"
#include "trvasnexception.h"

#include <algorithm>
#include <functional>

namespace {

using namespace dirtest;

// Selects the manager method that ask() calls, so that one table or loop can drive all four.
enum Getter { CA, USER, ARL, CRL };

// The getter's answer as DER, or the failure it raised.
struct Answer {
    std::vector<Bytes> ders;
    // Stays 0, with an empty message, when nothing was raised. Together with empty ders that means
    // the getter returned an empty container.
    int code = 0;
    std::string message;
};

// Runs one getter and turns a TRVException into data, so that tests can compare failures and
// successes in the same table. Exceptions of unrelated types pass through to the test.
Answer ask(TRVDIRManager& m, Getter getter, const asn_x500name& name)
{
    Answer a;
    try {
        // Owns whichever container the getter hands back, through the base type they share, and
        // frees it at the end of the block.
        std::unique_ptr<TRVASNObjectContainer> found;
        switch (getter) {
        case CA: found.reset(m.getCACertificates(name)); break;
        case USER: found.reset(m.getUserCertificates(name)); break;
        case ARL: found.reset(m.getARLs(name)); break;
        case CRL: found.reset(m.getCRLs(name)); break;
        }
        // The container is dereferenced without a check, so a getter has to return an empty
        // container and not null when it finds nothing. When the getter raises, this line is not
        // reached and ders stays empty.
        a.ders = dersOf(*found);
    } catch (const TRVException& e) {
        a.code = e.getError();
        a.message = e.getMessage().c_str();
    }
    return a;
}

// Starts one slapd with the standard directory for each test, so a test may stop its server
// without disturbing the others.
class LDAPDirectory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << server.log(); }
    trvtest::SlapdServer server{trvtest::SlapdConfig(), directoryLdif()};
};

struct StoredCase {
    const char* name;
    Getter getter;
    const char* subject;  // a fixture certificate's subject, or "=" and RFC 4514 text
    std::vector<std::string> expected;
};

// An empty expected list stands for success with an empty container. The USER getter also looks
// below the named entry: O=Plain yields the certificates of both Alice and Bob. The CRL getter
// reads just the named entry, so O=Plain yields none although a CA below it holds one.
const StoredCase kStored[] = {
    {"CaCertificate", CA, "example-ca", {"example-ca"}},
    {"TwoCaCertificatesInOrder", CA, "plain-ca", {"plain-ca", "plain-ca-next"}},
    {"Crl", CRL, "example-ca", {"example-crl"}},
    {"Arl", ARL, "example-ca", {"example-arl"}},
    {"UserCertificatesOfOneEntry", USER, "alice", {"alice", "alice-2"}},
    {"UserCertificatesOfASubtree", USER, "=O=Plain,C=US", {"alice", "alice-2", "bob"}},
    {"EntryWithoutTheAttribute", USER, "=CN=Carol,OU=People,O=Plain,C=US", {}},
    {"OrganisationHoldsNoCrl", CRL, "=O=Plain,C=US", {}},
};

std::unique_ptr<asn_x500name> subject(const char* spec)
{
    // The mark is cut off before parsing, so "=O=Plain,C=US" is read as the name "O=Plain,C=US".
    // Without the mark the text names a fixture whose subject is taken.
    return spec[0] == '=' ? nameOf(spec + 1) : subjectOf(spec);
}

// Every level and both protocol versions see the same entries.
TEST_F(LDAPDirectory, GettersReturnTheStoredDer)
{
    for (int version : {TRVDIRConnectInfo::LDAPVERSION_2, TRVDIRConnectInfo::LDAPVERSION_3}) {
        for (int level = 0; level <= 2; ++level) {
            // One manager serves all eight table rows, so the rows also check that one getter
            // leaves the connection fit for the next.
            auto m = manager(server.port(), level, version);
            for (const StoredCase& c : kStored) {
                std::vector<Bytes> expected;
                for (const std::string& file : c.expected)
                    expected.push_back(der(file));
                Answer a = ask(*m, c.getter, *subject(c.subject));
                EXPECT_EQ(a.code, 0) << c.name << " " << a.message;
                // Only the order between entries is open. For a single entry the values must come
                // in stored order, so those rows are compared unsorted.
                if (c.getter == USER && c.subject[0] == '=') {  // entries of a subtree come in any order
                    std::sort(expected.begin(), expected.end());
                    std::sort(a.ders.begin(), a.ders.end());
                }
                EXPECT_EQ(a.ders, expected) << c.name << " version " << version << " level " << level;
            }
        }
    }
}

// One expected outcome per error level. An empty message is found in every string, so for such
// rows the message check always holds and the code decides.
struct LevelCase {
    int level;
    int code;             // 0: an empty container
    const char* message;  // part of the message
};

TEST_F(LDAPDirectory, UnknownSubjectByLevel)
{
    // The strict level 0 raises when the entry is missing, while level 1 and above turn that into
    // an empty container. Level 3 shows that a value above 2 also ignores the failure.
    const LevelCase cases[] = {{0, TRVDIR_ERR_QUERY_ENTRY_FAILED, "ldap_search_st() rc=32. No such object"},
                               {1, 0, ""},
                               {2, 0, ""},
                               {3, 0, ""}};
    for (const LevelCase& c : cases) {
        for (Getter g : {CA, USER, ARL, CRL}) {
            // A new manager for each question keeps one failure from influencing the next.
            Answer a = ask(*manager(server.port(), c.level), g, *nameOf("CN=Nobody,O=Plain,C=US"));
            EXPECT_EQ(a.code, c.code) << c.level;
            EXPECT_NE(a.message.find(c.message), std::string::npos) << a.message;
            EXPECT_TRUE(a.ders.empty());
        }
    }
}

TEST_F(LDAPDirectory, ServerStoppedBeforeTheBindByLevel)
{
    // The server is stopped before any manager exists, so the failure falls on the bind and not on
    // a search.
    server.stop();
    // Level 1 forgives a missing entry but not a missing server, so it still raises. Levels 0 and
    // 1 each check a different part of the same message.
    const LevelCase cases[] = {{0, TRVDIR_ERR_DIR_OPEN_FAILED, "ldap_simple_bind() rc=-1. Can't contact LDAP server"},
                               {1, TRVDIR_ERR_DIR_OPEN_FAILED, "Cannot bind to LDAP server, 127.0.0.1 userDN= "},
                               {2, 0, ""}};
    for (const LevelCase& c : cases) {
        Answer a = ask(*manager(server.port(), c.level), CRL, *subjectOf("example-ca"));
        EXPECT_EQ(a.code, c.code) << c.level;
        EXPECT_NE(a.message.find(c.message), std::string::npos) << a.message;
    }
}

// Picks the retry notices out of the captured messages. Reading ends the capture, so call it after
// the last getter of interest.
std::vector<std::string> retries(TraceCapture& trace)
{
    std::vector<std::string> found;
    for (const std::string& m : trace.messages(TRVTRACE_MESSAGE))
        if (m.find("Retrying.") != std::string::npos)
            found.push_back(m);
    return found;
}

TEST_F(LDAPDirectory, ConnectionLostAfterTheBindIsRetriedOnce)
{
    // The second argument is how many connections the proxy drops after their bind. With 1, the
    // first search fails and the retry gets through.
    dirtest::LoopbackProxy proxy(server.port(), 1);
    TraceCapture trace;
    Answer a = ask(*manager(proxy.port(), 0), CRL, *subjectOf("example-ca"));
    EXPECT_EQ(a.code, 0) << a.message;
    EXPECT_EQ(a.ders, std::vector<Bytes>{der("example-crl")});
    // The retry cannot reuse the lost connection, so it connects and binds again: one lost
    // connection plus one working one.
    EXPECT_EQ(proxy.connections(), 2);
    // Comparing the whole list checks both the text of the notice and that there was just one.
    EXPECT_EQ(retries(trace),
              std::vector<std::string>{"Error(-1) from ldap_search().  Can't contact LDAP server  Retrying."});
}

TEST_F(LDAPDirectory, ConnectionLostTwiceByLevel)
{
    // The bind succeeded both times, so the failure is reported as a failed query and not as a
    // failed open. Once more only level 2 turns it into an empty container.
    const LevelCase cases[] = {{0, TRVDIR_ERR_QUERY_ENTRY_FAILED, "ldap_search_st() rc=-1. Can't contact LDAP server"},
                               {1, TRVDIR_ERR_QUERY_ENTRY_FAILED, "rc=-1."},
                               {2, 0, ""}};
    for (const LevelCase& c : cases) {
        // A new proxy for each level starts again with two losses ahead and its connection count
        // at zero.
        dirtest::LoopbackProxy proxy(server.port(), 2);
        TraceCapture trace;
        Answer a = ask(*manager(proxy.port(), c.level), CA, *subjectOf("example-ca"));
        EXPECT_EQ(a.code, c.code) << c.level;
        EXPECT_NE(a.message.find(c.message), std::string::npos) << a.message;
        EXPECT_EQ(proxy.connections(), 2) << "a search is sent at most twice";
        EXPECT_EQ(retries(trace).size(), 1u);
    }
}

// One bind attempt and its expected outcome. The user "root" is a placeholder, replaced in the
// loop because the real DN comes from the running server.
struct BindCase {
    const char* name;
    std::string user;  // "root": the database's root DN
    std::string password;
    int level;
    int code;
    const char* message;
};

TEST_F(LDAPDirectory, BindsByLevel)
{
    // The table keeps plain pointers into this string, so it has to outlive the table and stay
    // unchanged.
    const std::string wrong = "Cannot bind to LDAP server, 127.0.0.1 userDN=cn=admin,c=US ldap_simple_bind() rc=49. "
                              "Invalid credentials";
    // A wrong password raises at level 1 as well, since that level forgives nothing but a missing
    // entry. In the last row the empty user makes the bind anonymous, so the wrong password does
    // no harm.
    const BindCase cases[] = {
        {"RootWithItsPassword", "root", trvtest::SlapdServer::rootPassword(), 0, 0, ""},
        {"WrongPasswordStrict", "root", "wrong", 0, TRVDIR_ERR_DIR_OPEN_FAILED, wrong.c_str()},
        {"WrongPasswordIgnoringNoSuchObject", "root", "wrong", 1, TRVDIR_ERR_DIR_OPEN_FAILED, wrong.c_str()},
        {"WrongPasswordIgnoringAll", "root", "wrong", 2, 0, ""},
        {"EmptyUserBindsAnonymouslyWhateverThePassword", "", "wrong", 0, 0, ""},
    };
    for (const BindCase& c : cases) {
        auto m = manager(server.port(), c.level, TRVDIRConnectInfo::LDAPVERSION_3,
                         c.user == "root" ? server.rootDN() : c.user, c.password);
        Answer a = ask(*m, CA, *subjectOf("example-ca"));
        EXPECT_EQ(a.code, c.code) << c.name;
        // Unlike the level tables, this compares the whole message, so success must leave it
        // empty.
        EXPECT_EQ(a.message, c.message) << c.name;
        // Only strict rows that succeed must return the single certificate. For the others the
        // size is compared with itself, which leaves the count open.
        EXPECT_EQ(a.ders.size(), c.code == 0 && c.level == 0 ? 1u : a.ders.size()) << c.name;
    }
}

// RFC 4513 section 5.1.2: a name with an empty password is an
// unauthenticated bind, which servers answer as an anonymous success.
TEST(LDAPDirectoryBind, UserWithAnEmptyPasswordNeverReachesTheServer)
{
    // No LDAP server is needed here: the listener just notes whether anyone connects.
    dirtest::LoopbackListener listener;
    ASSERT_GT(listener.port(), 0);
    for (int level = 0; level <= 2; ++level) {
        auto m = manager(listener.port(), level, TRVDIRConnectInfo::LDAPVERSION_3, "cn=admin,c=US", "");
        // Called directly, validateConnection raises at every level, level 2 included. The error
        // level softens only the getter below, which at level 2 returns normally.
        const std::string message = trvtest::messageOf([&] { m->validateConnection(); });
        EXPECT_EQ(message.rfind("Cannot bind to LDAP server, 127.0.0.1 userDN=cn=admin,c=US ", 0), 0u) << message;
        // The name's own comma is escaped for RFC 4514, and the backslash is doubled for C++.
        // Without the escape the organisation would end at "Example".
        Answer a = ask(*m, CA, *nameOf("CN=Example CA,O=Example\\, Inc.,C=US"));
        EXPECT_EQ(a.code, level < 2 ? TRVDIR_ERR_DIR_OPEN_FAILED : 0) << level;
    }
    // Checked after the loop, so it covers both the validation and the getter at all three levels.
    EXPECT_FALSE(listener.wasContacted());
}

TEST(LDAPDirectoryVersions, VersionTwoIsRefusedUnlessTheServerAllowsIt)
{
    trvtest::SlapdConfig strict;
    // Has to be set before the server is built from this configuration.
    strict.allowBindV2 = false;
    trvtest::SlapdServer server(strict, directoryLdif());
    ASSERT_TRUE(server.running()) << server.log();
    // The numbers are settings of the connect info and not protocol numbers: 1 binds, while 0, 2
    // and 7 are all answered with a protocol error. A setting out of range therefore gets no
    // silent upgrade.
    const struct {
        int version;
        int code;
    } cases[] = {{0, TRVDIR_ERR_DIR_OPEN_FAILED}, {1, 0}, {2, TRVDIR_ERR_DIR_OPEN_FAILED}, {7, TRVDIR_ERR_DIR_OPEN_FAILED}};
    for (const auto& c : cases) {
        auto m = manager(server.port(), 0, c.version);
        const std::string message = trvtest::messageOf([&] { m->validateConnection(); });
        // The connection is validated a second time to obtain the code. Each validation ends
        // unbound, so this is a complete new bind.
        EXPECT_EQ(trvtest::errorOf([&] { m->validateConnection(); }), c.code) << c.version;
        if (c.code != 0) {
            EXPECT_NE(message.find("ldap_simple_bind() rc=2. Protocol error"), std::string::npos) << message;
        }
    }
}

TEST(LDAPDirectoryReferrals, AreNotChasedAndFailByLevel)
{
    // The referral points at this listener, so following it would show up as a contact. The
    // listener must exist first because its port becomes part of the stored entry.
    dirtest::LoopbackListener listener;
    ASSERT_GT(listener.port(), 0);
    const std::string ref = "ldap://127.0.0.1:" + std::to_string(listener.port()) + "/o=Elsewhere,c=US";
    const std::string referral = trvtest::LdifEntry("o=Elsewhere,c=US")
                                     .text("objectClass", "referral")
                                     .text("objectClass", "extensibleObject")
                                     .text("o", "Elsewhere")
                                     .text("ref", ref)
                                     .str();
    trvtest::SlapdServer server(trvtest::SlapdConfig(), directoryLdif(referral));
    ASSERT_TRUE(server.running()) << server.log();
    // Level 1 does not treat a referral as a missing entry, so the getter still raises there.
    const LevelCase cases[] = {{0, TRVDIR_ERR_QUERY_ENTRY_FAILED, "ldap_search_st() rc=10. Referral"},
                               {1, TRVDIR_ERR_QUERY_ENTRY_FAILED, "rc=10."},
                               {2, 0, ""}};
    for (const LevelCase& c : cases) {
        // The first name is the referral entry itself and the second lies below it without being
        // stored. The server answers both with result 10.
        for (const char* name : {"O=Elsewhere,C=US", "CN=Some CA,O=Elsewhere,C=US"}) {
            Answer a = ask(*manager(server.port(), c.level), CRL, *nameOf(name));
            EXPECT_EQ(a.code, c.code) << c.level << " " << name;
            EXPECT_NE(a.message.find(c.message), std::string::npos) << a.message;
            // Asked again through the user getter, whose search covers a subtree, to show that the
            // wider scope changes nothing when the base is referred.
            a = ask(*manager(server.port(), c.level), USER, *nameOf(name));
            EXPECT_EQ(a.code, c.code) << c.level << " " << name;
        }
    }
    EXPECT_FALSE(listener.wasContacted());
}

// Under the subtree search a referral below the base comes back as a
// continuation reference, which is no entry: the entries beside it count.
TEST(LDAPDirectoryReferrals, ReferenceInsideASubtreeIsPassedOver)
{
    dirtest::LoopbackListener listener;
    ASSERT_GT(listener.port(), 0);
    const std::string referral = trvtest::LdifEntry("ou=Moved,ou=People,o=Plain,c=US")
                                     .text("objectClass", "referral")
                                     .text("objectClass", "extensibleObject")
                                     .text("ou", "Moved")
                                     .text("ref", "ldap://127.0.0.1:" + std::to_string(listener.port()) + "/")
                                     .str();
    trvtest::SlapdServer server(trvtest::SlapdConfig(), directoryLdif(referral));
    ASSERT_TRUE(server.running()) << server.log();
    Answer a = ask(*manager(server.port(), 0), USER, *nameOf("OU=People,O=Plain,C=US"));
    EXPECT_EQ(a.code, 0) << a.message;
    // These are the two certificates of Alice and the one of Bob, the same three that the search
    // from O=Plain finds.
    EXPECT_EQ(a.ders.size(), 3u);
    EXPECT_FALSE(listener.wasContacted());
}

// The error level governs failures of the directory, not of decoding. A stored list that cannot be
// decoded raises even at level 2, where a lost server would give an empty container.
TEST_F(LDAPDirectory, DamagedValueFailsTheWholeGetterAtEveryLevel)
{
    for (int level = 0; level <= 2; ++level) {
        auto m = manager(server.port(), level);
        try {
            // The getter is called directly and not through ask(), because the type of the
            // exception is what matters here.
            std::unique_ptr<TRVASNCRLContainer> lists(m->getARLs(*nameOf("CN=Damaged CA,O=Plain,C=US")));
            ADD_FAILURE() << "no exception at level " << level;
        } catch (const TRVASNException& e) {
            EXPECT_NE(e.getError(), 0);
        }
        // The manager stays usable.
        EXPECT_EQ(ask(*m, CRL, *nameOf("CN=Damaged CA,O=Plain,C=US")).ders, std::vector<Bytes>{der("plain-crl")});
    }
}

// validateConnection binds when unbound and always ends unbound, so the
// next getter connects again; a duplicate has a connection of its own.
TEST_F(LDAPDirectory, ValidateConnectionAndDuplicatesConnectAfresh)
{
    // With 0 the proxy drops nothing and just counts connections, which shows when a manager binds
    // anew.
    dirtest::LoopbackProxy proxy(server.port(), 0);
    auto m = manager(proxy.port(), 0);
    EXPECT_EQ(ask(*m, CA, *subjectOf("example-ca")).ders.size(), 1u);
    EXPECT_EQ(ask(*m, CA, *subjectOf("plain-ca")).ders.size(), 2u);
    EXPECT_EQ(proxy.connections(), 1) << "the binding is kept between getters";
    // The manager is still bound here, so validation uses the open connection and the count stays
    // at 1. It then unbinds, which is why the next getter raises the count to 2.
    EXPECT_EQ(m->validateConnection(), 1);
    EXPECT_EQ(proxy.connections(), 1);
    EXPECT_EQ(ask(*m, CRL, *subjectOf("example-ca")).ders.size(), 1u);
    EXPECT_EQ(proxy.connections(), 2);
    std::unique_ptr<TRVDIRManager> copy(m->duplicate());
    EXPECT_EQ(copy->getInstanceName(), TRVString("LDAPDIRManager"));
    // The copy opens the third connection. The original then answers over the one it still has, so
    // the count stays at 3.
    EXPECT_EQ(ask(*copy, ARL, *subjectOf("example-ca")).ders.size(), 1u);
    EXPECT_EQ(ask(*m, ARL, *subjectOf("example-ca")).ders.size(), 1u);
    EXPECT_EQ(proxy.connections(), 3);
    // The original goes first to show that the copy does not depend on it.
    m.reset();
    // The copy is still bound from its ARL request, so this call reuses that connection and closes
    // it. The second call has to bind again, which makes four connections.
    EXPECT_EQ(copy->validateConnection(), 1);
    EXPECT_EQ(copy->validateConnection(), 1);
    EXPECT_EQ(proxy.connections(), 4);
}

TEST(LDAPDirectoryIdentity, NamesAndKinds)
{
    // No server is needed: a manager connects when first asked for something, and these calls ask
    // only about its type.
    auto m = manager(1, 0);
    EXPECT_TRUE(m->isKindOf("TRVDIRManager"));
    EXPECT_TRUE(m->isKindOf("LDAPDIRManager"));
    EXPECT_FALSE(m->isKindOf("TRVDataSource"));
    EXPECT_EQ(m->getInstanceName(), TRVString("LDAPDIRManager"));
    EXPECT_EQ(LDAPDIRManager::getClassName(), TRVString("LDAPDIRManager"));
}

TEST(LDAPDirectoryRetry, OnlyLostConnectionsAreRetried)
{
    // The range takes in the negative codes of the client library as well as the positive results
    // a server sends, so a code wrongly added to the retried ones would show.
    for (int code = -20; code <= 100; ++code)
        EXPECT_EQ(LDAPDIRManager::isRetryableError(code),
                  code == LDAP_SERVER_DOWN || code == LDAP_LOCAL_ERROR || code == LDAP_CONNECT_ERROR)
            << code;
}

}  // namespace
