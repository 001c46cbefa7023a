// The public interfaces against outside servers: what a connection reads
// of the server's certificate after its handshake (checked against what
// openssl shows of the same file), the key database's answers by label,
// the client's key choice when openssl s_server asks for a certificate,
// and the peer details a legacy client gets for its session.
#include "keydbfixture.h"
#include "loopback.h"
#include "peerfixtures.h"
#include "peerprocess.h"
#include "scratchdir.h"
#include "trvssl.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// A key database that trusts the authorities and holds a client key they
// issued; made once per process, as openssl runs take seconds.
struct ClientKeys {
    // The local static is built on the first call and kept until the process ends, so the
    // directory and its files outlast every test that uses them.
    static ClientKeys& get()
    {
        static ClientKeys keys;
        return keys;
    }

    // The order of these members matters, as they are initialised from top to bottom: the
    // authority works in the directory, the server key is issued by the authority, and the paths
    // are built from the directory. Moving dir or ca down would use it before it exists.
    trvtest::ScratchDir dir;
    trvtest::OpensslCA ca{dir.path()};
    trvtest::OpensslKey server = ca.issueLeaf("server", "/O=Public Peers/CN=localhost");
    std::string keyDb = dir.path() + "/client.kdb";
    std::string password = "public peers";
    std::string authorities = dir.path() + "/authorities.pem";
    // The DER form of the issued certificate, kept to compare with what the key database later
    // returns for the label "client".
    trvtest::DER clientCertificate;

private:
    ClientKeys()
    {
        trvtest::KeyDbFixture db(keyDb, password);
        db.addTrustedCA("root", ca.root.certificate);
        db.addTrustedCA("intermediate", ca.intermediate.certificate);
        clientCertificate = db.addIssued("client", 1024, ca, false, "Public Client");
        // The database is finished before an environment opens the file by its path.
        db.close();
        // PEM files can simply be joined; the result holds root and intermediate, and is what
        // s_server gets as -CAfile.
        trvtest::DER both = trvtest::readFile(ca.root.certPEM);
        const trvtest::DER second = trvtest::readFile(ca.intermediate.certPEM);
        both.insert(both.end(), second.begin(), second.end());
        trvtest::writeFile(authorities, both);
    }
};

// Drops every newline, so a one-line answer of openssl can be compared or cut without trimming.
// Output of several lines would run together.
std::string opensslText(const std::vector<std::string>& arguments)
{
    const trvtest::DER out = trvtest::opensslOutput(arguments);
    std::string text(out.begin(), out.end());
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

// A serial number's hex digits, upper case, without separators or leading
// zeros: how both openssl's "serial=" line and the handles' text compare.
std::string serialDigits(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // With nothing but zeros find_first_not_of gives npos, which min turns into the full length,
    // so the result is empty. Otherwise only the leading zeros go: "00:1f:a0" becomes "001FA0" and
    // then "1FA0".
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return digits;
}

// Returns the first element with the id, copied by its length because DER data can contain zero
// bytes. The text for a missing element makes a failed comparison say what went wrong.
std::string element(const trv_cert_data_element* elements, int count, int id)
{
    for (int i = 0; i < count; ++i)
        if (elements[i].id == id)
            return std::string(static_cast<const char*>(elements[i].data), size_t(elements[i].length));
    return "<absent>";
}

// Same bytes in the string type that element() returns, so the two can be compared directly.
std::string derText(const trvtest::DER& der)
{
    return std::string(der.begin(), der.end());
}

// An initialised environment over the client key database, TLS 1.0 only.
class Environment {
public:
    // Opens and configures but does not initialise; init() is a separate step so that a test can
    // still set attributes, such as the client certificate callback, in between. The checks are
    // expectations because an assertion returns from its function, which a constructor doesn't
    // allow.
    Environment()
    {
        ClientKeys& keys = ClientKeys::get();
        EXPECT_EQ(trv_environment_open(&m_handle), TRV_OK);
        EXPECT_EQ(trv_attribute_set_buffer(m_handle, TRV_KEYRING_FILE, keys.keyDb.c_str(), int(keys.keyDb.size())),
                  TRV_OK);
        EXPECT_EQ(trv_attribute_set_buffer(m_handle, TRV_KEYRING_PW, keys.password.c_str(),
                                           int(keys.password.size())),
                  TRV_OK);
        EXPECT_EQ(trv_attribute_set_enum(m_handle, TRV_PROTOCOL_SSLV2, TRV_PROTOCOL_SSLV2_DISABLED), TRV_OK);
        EXPECT_EQ(trv_attribute_set_enum(m_handle, TRV_PROTOCOL_TLSV1, TRV_PROTOCOL_TLSV1_ENABLED), TRV_OK);
    }
    ~Environment() { trv_environment_close(&m_handle); }
    // The destructor closes the handle, so a copy would close it twice.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    int init() { return trv_environment_init(m_handle); }
    trv_environment_handle get() const { return m_handle; }

private:
    trv_environment_handle m_handle = nullptr;
};

// A client connection to the port whose handshake ran at construction.
class PublicClient {
public:
    PublicClient(trv_environment_handle environment, int port) : m_fd(trvtest::connectToLoopback(port))
    {
        // Each step runs only if the one before succeeded, so code keeps the first failure, or the
        // handshake's own result when all the settings were accepted. Tests read it instead of
        // getting an exception.
        code = trv_secure_soc_open(environment, &connection);
        if (code == TRV_OK)
            code = trv_attribute_set_numeric_value(connection, TRV_SOCKET_FD, m_fd);
        if (code == TRV_OK)
            code = trv_attribute_set_enum(connection, TRV_HANDSHAKE_TYPE, TRV_HANDSHAKE_CLIENT);
        if (code == TRV_OK)
            code = trv_secure_soc_init(connection);
    }
    ~PublicClient()
    {
        // The connection is closed before the descriptor, because its close still sends
        // close_notify through that socket.
        trv_secure_soc_close(&connection);
        close(m_fd);
    }
    PublicClient(const PublicClient&) = delete;
    PublicClient& operator=(const PublicClient&) = delete;

    // A line through s_server -rev, which answers it reversed.
    std::string echo(std::string line)
    {
        // The newline ends the line for the server and also marks the end of the reply in the loop
        // below.
        line += "\n";
        int written = 0;
        if (trv_secure_soc_write(connection, &line[0], int(line.size()), &written) != TRV_OK)
            return "<write failed>";
        std::string got;
        char buffer[256];
        // A reply can take several reads. An error or an end before the newline returns what has
        // come so far, which then fails the caller's comparison and shows up in its message.
        while (got.find('\n') == std::string::npos) {
            int n = 0;
            if (trv_secure_soc_read(connection, buffer, sizeof buffer, &n) != TRV_OK || n <= 0)
                break;
            got.append(buffer, size_t(n));
        }
        return got;
    }

    TRV_ENUM_VALUE sessionState()
    {
        TRV_ENUM_VALUE value = TRV_ENUM_VALUE(0);
        EXPECT_EQ(trv_attribute_get_enum(connection, TRV_SESSION_ID_STATE, &value), TRV_OK);
        return value;
    }

    // Waits until the peer's reset has arrived, so that the next send fails.
    bool peerReset() const
    {
        // No events are asked for, as poll reports POLLERR and POLLHUP regardless. Data waiting to
        // be read therefore doesn't end the wait, and after ten seconds without a reset the answer
        // is false.
        pollfd reset = {m_fd, 0, 0};
        return poll(&reset, 1, 10000) == 1 && (reset.revents & (POLLERR | POLLHUP)) != 0;
    }

    trv_secure_soc_handle connection = nullptr;
    int code = TRV_OK;

private:
    int m_fd;
};

std::vector<std::string> opensslServer(std::vector<std::string> more = {})
{
    ClientKeys& keys = ClientKeys::get();
    // NULL-SHA protects integrity but encrypts nothing, and OpenSSL accepts it only at security
    // level 0. The intermediate is given as a chain so that the server sends it along with its own
    // certificate. A caller's extra options are added at the end.
    std::vector<std::string> command = {"openssl", "s_server", "-rev", "-accept", "127.0.0.1:{port}", "-tls1",
                                        "-cipher", "NULL-SHA:@SECLEVEL=0", "-cert", keys.server.certPEM, "-key",
                                        keys.server.keyPEM, "-cert_chain", keys.ca.intermediate.certPEM};
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

TEST(PublicPeers, TheServerCertificateAsOpensslShowsIt)
{
    ClientKeys& keys = ClientKeys::get();
    Environment environment;
    ASSERT_EQ(environment.init(), TRV_OK);
    trvtest::PeerServer server(opensslServer(), keys.dir.path() + "/s_server.log");
    ASSERT_TRUE(server.listening()) << server.log();
    PublicClient client(environment.get(), server.port());
    ASSERT_EQ(client.code, TRV_OK) << server.log();
    trv_cert_data_element* elements = nullptr;
    int count = 0;
    ASSERT_EQ(trv_attribute_get_cert_info(client.connection, TRV_PEER_CERT_INFO, &elements, &count), TRV_OK);
    EXPECT_EQ(element(elements, count, TRV_CERT_DER), derText(keys.server.certificate));
    const std::string serial = opensslText({"x509", "-in", keys.server.certPEM, "-noout", "-serial"});
    // The prefix is checked first because substr(7) below relies on it: "serial=" is seven
    // characters long.
    ASSERT_EQ(serial.rfind("serial=", 0), 0u) << serial;
    // Both sides go through serialDigits, so case, separators and leading zeros make no
    // difference.
    EXPECT_EQ(serialDigits(element(elements, count, TRV_CERT_SERIAL_NUMBER)), serialDigits(serial.substr(7)));
    EXPECT_EQ(element(elements, count, TRV_CERT_SUBJECT_COMMON_NAME), "localhost");
    EXPECT_EQ(client.echo("ping"), "gnip\n");
}

TEST(PublicPeers, TheKeyDatabaseAnswersByLabel)
{
    ClientKeys& keys = ClientKeys::get();
    Environment environment;
    ASSERT_EQ(environment.init(), TRV_OK);
    trv_cert_data_element* elements = nullptr;
    int count = 0;
    ASSERT_EQ(trv_get_cert_by_label(environment.get(), "client", &elements, &count), TRV_OK);
    EXPECT_EQ(element(elements, count, TRV_CERT_DER), derText(keys.clientCertificate));
    EXPECT_EQ(element(elements, count, TRV_CERT_SUBJECT_COMMON_NAME), "Public Client");
    // Only the failure is required here, not a particular code. The password checks below follow
    // the same pattern: the right pair succeeds, while a wrong password or an unknown label must
    // not.
    EXPECT_NE(trv_get_cert_by_label(environment.get(), "nobody", &elements, &count), TRV_OK);
    EXPECT_EQ(trv_validate_password(environment.get(), "client", keys.password.c_str()), TRV_OK);
    EXPECT_NE(trv_validate_password(environment.get(), "client", "not the password"), TRV_OK);
    EXPECT_NE(trv_validate_password(environment.get(), "nobody", keys.password.c_str()), TRV_OK);
}

// What the client certificate callback saw and how it answers.
struct Choice {
    int answer = 0;
    std::vector<std::string> issuers;
};
// The callback receives nothing but the connection handle, so its instructions and its findings
// are passed through this global, which the test resets for every case.
Choice s_choice;

// Records the issuer names the server sent, then acts on the answer set by the test: 0 names the
// key "client" for the connection, and any other value is returned without choosing a key. If the
// list can't be read, issuers stays empty and the test notices.
int chooseClientKey(trv_secure_soc_handle connection)
{
    trv_string_list* list = nullptr;
    if (trv_attribute_get_data(connection, TRV_SERVER_ISSUERS_LIST, &list) == TRV_OK)
        for (; list != nullptr; list = list->next)
            s_choice.issuers.push_back(list->string);
    if (s_choice.answer == 0)
        trv_attribute_set_buffer(connection, TRV_KEY_LABEL, "client", 6);
    return s_choice.answer;
}

TEST(PublicPeers, TheCallbackChoosesTheKeyForTheServersAuthorities)
{
    ClientKeys& keys = ClientKeys::get();
    // RFC2253 formatting gives the name in the form the issuers list is expected to use. The
    // output starts with "subject=", eight characters, which substr(8) removes before the
    // comparison.
    const std::string intermediate =
        opensslText({"x509", "-in", keys.ca.intermediate.certPEM, "-noout", "-subject", "-nameopt", "RFC2253"});
    const struct {
        const char* what;
        // To s_server -Verify means that a client certificate is required, and -verify that it is
        // only requested.
        const char* verify;
        // TRV_ERROR_NO_CERTIFICATE goes on without a certificate, so the server's option decides
        // how the handshake ends; the value 1 ends it even where the server would have accepted
        // none.
        int answer;
        bool completes;
        int certificateSent;
    } cases[] = {
        {"a key for a server that requires one", "-Verify", 0, true, 1},
        {"no key for a server that only asks", "-verify", TRV_ERROR_NO_CERTIFICATE, true, 0},
        {"no key for a server that requires one", "-Verify", TRV_ERROR_NO_CERTIFICATE, false, 0},
        {"the application ends the handshake", "-verify", 1, false, 0},
    };
    Environment environment;
    // Set while the environment is open but not yet initialised. The function pointer has to be
    // cast, as the attribute takes a plain data pointer.
    ASSERT_EQ(trv_attribute_set_callback(environment.get(), TRV_CLIENT_CERT_CALLBACK,
                                         reinterpret_cast<const void*>(&chooseClientKey)),
              TRV_OK);
    ASSERT_EQ(environment.init(), TRV_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_choice = Choice();
        s_choice.answer = c.answer;
        // s_server also names the authorities from -CAfile in its certificate request, which is
        // where the issuers seen by the callback come from.
        trvtest::PeerServer server(opensslServer({c.verify, "1", "-CAfile", keys.authorities}),
                                   keys.dir.path() + "/s_server.log");
        ASSERT_TRUE(server.listening()) << server.log();
        PublicClient client(environment.get(), server.port());
        EXPECT_EQ(client.code == TRV_OK, c.completes) << client.code << "\n" << server.log();
        // Checked for the failing cases as well: the callback must have run and seen the
        // intermediate before the handshake was given up.
        EXPECT_NE(std::find(s_choice.issuers.begin(), s_choice.issuers.end(), intermediate.substr(8)),
                  s_choice.issuers.end())
            << intermediate;
        // Only zero or not zero is compared, so the length of the chain that was sent doesn't
        // matter.
        EXPECT_EQ(client.connection->ownChainLengthSent > 0, c.certificateSent != 0);
        if (c.completes) {
            EXPECT_EQ(client.echo("ping"), "gnip\n") << server.log();
        }
    }
}

// This pair serves the legacy client, which takes its transport as functions; the other clients
// hand over their descriptor as TRV_SOCKET_FD.
int socketRead(int socket, void* buffer, int length)
{
    return static_cast<int>(::read(socket, buffer, static_cast<size_t>(length)));
}

int socketWrite(int socket, void* buffer, int length)
{
    return static_cast<int>(::write(socket, buffer, static_cast<size_t>(length)));
}

// Building a std::string from null is undefined, so an absent detail becomes a visible text that
// fails the comparison.
std::string text(const char* value)
{
    return value != nullptr ? value : "<null>";
}

// An initialised environment and openssl s_server for it.
class OpensslServer : public ::testing::Test {
protected:
    // The members are already built when this runs, so the key database attributes are set and the
    // server has been started. The assertions stop a test before its body if either part isn't
    // usable.
    void SetUp() override
    {
        ASSERT_EQ(environment.init(), TRV_OK);
        ASSERT_TRUE(server->listening()) << server->log();
    }

    Environment environment;
    // Held by pointer so that a test can end the server early with reset().
    std::unique_ptr<trvtest::PeerServer> server =
        std::make_unique<trvtest::PeerServer>(opensslServer(), ClientKeys::get().dir.path() + "/s_server.log");
};

// OpenSSL keeps a session only for a connection that ended with
// close_notify, which the close sends: the second connection resumes.
TEST_F(OpensslServer, AClosedConnectionsSessionResumes)
{
    // Each client is destroyed at the end of its pass, which closes the connection properly before
    // the next one opens. Both passes share the environment and the server, so each side still has
    // the session when the second client connects.
    for (TRV_ENUM_VALUE expected : {TRV_SESSION_ID_NEW, TRV_SESSION_ID_REUSED}) {
        PublicClient client(environment.get(), server->port());
        ASSERT_EQ(client.code, TRV_OK) << server->log();
        EXPECT_EQ(client.sessionState(), expected);
        EXPECT_EQ(client.echo("ping"), "gnip\n");
    }
}

// A close after the peer has gone neither fails nor raises SIGPIPE, whose
// default action would end the process.
TEST_F(OpensslServer, ACloseAfterThePeerHasGoneReturns)
{
    PublicClient client(environment.get(), server->port());
    ASSERT_EQ(client.code, TRV_OK) << server->log();
    // Ends the server while the client still believes itself connected.
    server.reset();
    char data[] = "late";
    int written = 0;
    // The result doesn't matter: the first write after the peer has gone can still succeed
    // locally. It is there to draw the reset that peerReset waits for, so that the close that
    // follows writes to a broken connection.
    trv_secure_soc_write(client.connection, data, 4, &written);
    ASSERT_TRUE(client.peerReset());
    // The default action is put in place so that a SIGPIPE raised by the close would really end
    // the process and not be hidden by a handler installed earlier. The former one is restored
    // straight after.
    void (*kept)(int) = std::signal(SIGPIPE, SIG_DFL);
    EXPECT_EQ(trv_secure_soc_close(&client.connection), TRV_OK);
    std::signal(SIGPIPE, kept);
    // The close also clears the caller's handle, so the client's destructor doesn't meet a stale
    // pointer.
    EXPECT_EQ(client.connection, nullptr);
}


// The legacy interface speaks SSL 3.0, which of the outside servers only
// NSS's selfserv still does; its suites leave out 04, 05 and 0A.
TEST(PublicPeers, ALegacyClientGetsItsPeersDetails)
{
    ssltest::PeerIdentities& ids = ssltest::PeerIdentities::get();
    trvtest::PeerServer server({"selfserv", "-d", ids.nssDb, "-n", "server", "-p", "{port}", "-V", "ssl3:ssl3", "-c",
                                "z"},
                               ids.file("selfserv.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    vsl_init_data setup {};
    setup.protocolName = "SSLV3";
    setup.keyringFile = ids.clientDb.c_str();
    setup.keyringPassword = ids.password.c_str();
    ASSERT_EQ(vsl_initialize(&setup), 0);
    const int fd = trvtest::connectToLoopback(server.port());
    vsl_soc_init_data data {};
    data.socket = fd;
    data.handshakeType = 3;
    // Has to be a suite outside the three that the server lacks, or the two would have none in
    // common.
    data.v3CipherSpecs = "02";
    data.readFunction = &socketRead;
    data.writeFunction = &socketWrite;
    vsl_soc_handle handle = vsl_secure_soc_init(&data);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(data.status, 0) << server.log();
    ASSERT_NE(data.sessionInfo, nullptr);
    const std::string serial = opensslText({"x509", "-in", ids.server.certPEM, "-noout", "-serial"});
    // The names and the serial number go through text(), so a detail that wasn't filled in fails
    // as "<null>" and doesn't crash the test.
    EXPECT_EQ(serialDigits(text(data.sessionInfo->serialNumber)), serialDigits(serial.substr(7)));
    // openssl writes the names as UTF8String, the country as PrintableString.
    EXPECT_EQ(text(data.sessionInfo->subjectCommonName), "localhost");
    // The subject is the server's own name; the issuer names must be those of the intermediate
    // that signed it, not of the root.
    EXPECT_EQ(text(data.sessionInfo->subjectOrganization), "Fixture Peers");
    EXPECT_EQ(text(data.sessionInfo->issuerCommonName), "Fixture Intermediate CA");
    EXPECT_EQ(text(data.sessionInfo->issuerCountry), "US");
    vsl_secure_soc_close(handle);
    close(fd);
    vsl_close();
}

}  // namespace
