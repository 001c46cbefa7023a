// LDAPClient against a real slapd: binds, the trace names of its
// operations, searches and what their results hold.
#include "directoryfixture.h"
#include "exceptioncode.h"
#include "ldapsearchresults.h"
#include "tracecapture.h"

#include <algorithm>

namespace {

using namespace dirtest;

// Each test gets its own slapd, because googletest builds a new fixture object for every test. The
// member starts the server before SetUp runs, and the fatal assertion there keeps a test body from
// running against a server that did not start.
class LDAPClientOnSlapd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << server.log(); }
    trvtest::SlapdServer server{trvtest::SlapdConfig(), directoryLdif()};
};

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The list ends with a null pointer, as libldap expects of an attribute list. The casts only fit
// literals to the C signature, so nothing may write through these pointers.
char* const kEveryAttribute[] = {const_cast<char*>("userCertificate"), const_cast<char*>("cn"), nullptr};

TEST(LDAPClientUnbound, SearchRaisesBeforeAnyTraceRecord)
{
    // The capture has to exist before the client, or the constructor's own record, checked below,
    // would go to another trace.
    TraceCapture trace;
    LDAPClient client(TRVConstString("127.0.0.1"), 1, 3);
    const std::function<void()> search = [&] {
        client.search("c=US", 0, "(objectClass=*)", const_cast<char**>(kEveryAttribute), 0);
    };
    // Each helper runs the lambda itself, so the search is tried twice on the unbound client and
    // has to fail the same way both times.
    EXPECT_EQ(trvtest::errorOf(search), TRVDIR_ERR_DIR_OPEN_FAILED);
    EXPECT_EQ(trvtest::messageOf(search), "LDAP server 127.0.0.1 did not bind");
    // Reading the messages also ends the capture, so this has to follow the last call whose
    // records matter.
    const std::vector<std::string> records = trace.messages(TRVTRACE_ENTRY);
    EXPECT_TRUE(has(records, "LDAPClient(127.0.0.1 , 1 , 3 )"));
    for (const std::string& r : records)
        EXPECT_EQ(r.find("search"), std::string::npos) << r;
}

TEST(LDAPClientAnonymous, RefusedBindNamesNoUser)
{
    // This server is built in the test and not taken from the fixture, since the extra line has to
    // be in the configuration before slapd starts.
    trvtest::SlapdConfig config;
    config.globalLines.push_back("disallow bind_anon");
    trvtest::SlapdServer server(config, directoryLdif());
    ASSERT_TRUE(server.running()) << server.log();
    TraceCapture trace;
    LDAPClient client(TRVConstString("127.0.0.1"), server.port(), 3);
    // With no user the DN part of the message stays empty, leaving just the space after "userDN=".
    // The 48 in the text is LDAP_INAPPROPRIATE_AUTH, which getLastError must still report
    // afterwards.
    EXPECT_EQ(trvtest::messageOf([&] { client.login(nullptr, nullptr); }),
              "Cannot bind to LDAP server, 127.0.0.1 userDN= ldap_simple_bind() rc=48. Inappropriate authentication");
    EXPECT_FALSE(client.isBound());
    EXPECT_EQ(client.getLastError(), LDAP_INAPPROPRIATE_AUTH);
    EXPECT_TRUE(has(trace.messages(TRVTRACE_ENTRY), "LDAPClient::login()"));
    // The root's own bind is not anonymous.
    const std::string password = trvtest::SlapdServer::rootPassword();
    // The same client logs in again, so a refused bind must leave it usable. The password is
    // passed by length, without a terminating zero.
    EXPECT_EQ(client.login(TRVConstString(server.rootDN().c_str()),
                           TRVBuffer(static_cast<unsigned int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(password.data()))),
              0);
    EXPECT_TRUE(client.isBound());
}

TEST_F(LDAPClientOnSlapd, FailedSearchKeepsTheBindingAndNoResult)
{
    LDAPClient client(TRVConstString("127.0.0.1"), server.port(), 3);
    ASSERT_EQ(client.login(nullptr, nullptr), 0);
    // A successful search comes first so that the client holds a result. Otherwise the null result
    // after the failure would prove nothing.
    ASSERT_EQ(client.search("c=US", 2, "(cn=Alice)", const_cast<char**>(kEveryAttribute), 0), 1);
    const std::function<void()> missing = [&] {
        client.search("cn=Nobody,c=US", 0, "(objectClass=*)", const_cast<char**>(kEveryAttribute), 0);
    };
    // Here the base entry itself is absent, which the server reports as 32. A filter that matches
    // nothing under an existing base is no failure and returns 0 entries.
    EXPECT_EQ(trvtest::messageOf(missing), "Error searching LDAP server. ldap_search_st() rc=32. No such object");
    EXPECT_EQ(client.getLastError(), LDAP_NO_SUCH_OBJECT);
    EXPECT_TRUE(client.isBound());
    EXPECT_EQ(client.getResult(), nullptr);
    // This sends the failing search a second time over the same binding, and the search for Bob
    // then shows that the binding still works.
    EXPECT_EQ(trvtest::errorOf(missing), TRVDIR_ERR_QUERY_ENTRY_FAILED);
    EXPECT_EQ(client.search("c=US", 2, "(cn=Bob)", const_cast<char**>(kEveryAttribute), 0), 1);
    EXPECT_NE(client.getResult(), nullptr);
    // Logged out without an unbind, the client keeps its result.
    EXPECT_EQ(client.logout(0), 0);
    EXPECT_FALSE(client.isBound());
    EXPECT_NE(client.getResult(), nullptr);
}

TEST_F(LDAPClientOnSlapd, ResultsHoldTextWithItsZeroByteAndDerExactly)
{
    LDAPClient client(TRVConstString("127.0.0.1"), server.port(), 3);
    ASSERT_EQ(client.login(nullptr, nullptr), 0);
    ASSERT_EQ(client.search("cn=Alice,ou=People,o=Plain,c=US", 0, "(objectClass=*)",
                            const_cast<char**>(kEveryAttribute), 0),
              1);
    LDAPSearchResults results(client);
    const LDAPEntry* entry = results.next();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(results.next(), nullptr);
    // Copies the whole stored length, so a trailing zero byte takes part in the comparisons.
    const auto bytes = [](const TRVBuffer* v) { return Bytes(v->getValue(), v->getValue() + v->getLength()); };
    const std::string dn = "cn=Alice,ou=People,o=Plain,c=US";
    // Text is stored with its terminator: the DN has 31 characters, so 32 bytes are expected. The
    // certificates below must come back without any added byte.
    EXPECT_EQ(bytes(entry->getValues("dn").at(0)), Bytes(dn.c_str(), dn.c_str() + dn.size() + 1));
    EXPECT_EQ(bytes(entry->getValues("CN").at(0)), (Bytes{'A', 'l', 'i', 'c', 'e', 0}));
    // Attribute names match without regard to case, and an option such as ";binary" does not keep
    // a name from matching.
    for (const char* name : {"userCertificate", "USERCERTIFICATE", "usercertificate;binary"}) {
        const std::vector<const TRVBuffer*> values = entry->getValues(name);
        ASSERT_EQ(values.size(), 2u) << name;
        EXPECT_EQ(bytes(values[0]), der("alice"));
        EXPECT_EQ(bytes(values[1]), der("alice-2"));
    }
}

TEST_F(LDAPClientOnSlapd, ResultWithoutEntriesIsRefused)
{
    LDAPClient client(TRVConstString("127.0.0.1"), server.port(), 3);
    ASSERT_EQ(client.login(nullptr, nullptr), 0);
    ASSERT_EQ(client.search("c=US", 2, "(cn=Nobody)", const_cast<char**>(kEveryAttribute), 0), 0);
    const std::function<void()> read = [&] { LDAPSearchResults results(client); };
    EXPECT_EQ(trvtest::messageOf(read), "LDAPSearchResults: zero entries found.");
    // This exception carries the code 0, so the code alone would not show a failure. The message
    // check before it does that.
    EXPECT_EQ(trvtest::errorOf(read), 0);
    EXPECT_EQ(client.logout(1), 0);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // After the unbind the refusal has another cause, and just its prefix is fixed here.
    EXPECT_EQ(trvtest::messageOf(read).rfind("LDAPSearchResults: ", 0), 0u) << "no connection to read it with";
}

}  // namespace
