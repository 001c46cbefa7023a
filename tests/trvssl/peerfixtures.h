// What the tests against outside peers share: an openssl certificate
// authority (root and intermediate), server identities issued by it, a
// client key database that trusts the root, an environment over that
// database, and engine connections over real loopback sockets seen through
// the one-byte would-block transport.
#ifndef TESTS_TRVSSL_PEERFIXTURES_H
#define TESTS_TRVSSL_PEERFIXTURES_H

#include "keydbfixture.h"
#include "loopback.h"
#include "peerprocess.h"
#include "scratchdir.h"
#include "sslcipher.h"
#include "sslengine.h"
#include "sslerr.h"
#include "sslstate.h"
#include "sslv3.h"
#include "sslv3io.h"
#include "sslv3table.h"
#include "tricklesocket.h"
#include "trvssl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ssltest {

// Made once per test process: openssl runs take seconds.  Every key is
// 1024 bits, so the 40-bit export suites need a ServerKeyExchange.
struct PeerIdentities {
    static PeerIdentities& get()
    {
        static PeerIdentities identities;
        return identities;
    }

    std::string file(const std::string& name) const { return dir.path() + "/" + name; }

    trvtest::ScratchDir dir;
    trvtest::OpensslCA ca{dir.path()};
    trvtest::OpensslKey server = ca.issueLeaf("server", "/O=Fixture Peers/CN=localhost");
    trvtest::OpensslKey revoked = ca.issueLeaf("revoked", "/O=Fixture Peers/CN=revoked");
    trvtest::OpensslKey stepUp;   // extended key usage: server authentication and step-up
    trvtest::OpensslKey foreign;  // issued by an authority the client does not trust
    std::string chainPEM = file("intermediate.pem");
    std::string serverChainPEM = file("server-chain.pem");  // the server's certificate, then the intermediate
    std::string password = "peer fixture 1";
    std::string clientDb = file("client.kdb");
    std::string nssDb = "sql:" + file("nss");  // server and intermediate for selfserv, nickname "server"

private:
    PeerIdentities()
    {
        stepUp = issueWithUsage("stepup", "serverAuth,2.16.840.1.113730.4.1");
        trvtest::ScratchDir& here = dir;
        trvtest::OpensslCA other(here.path() + "/other");
        foreign = other.issueLeaf("foreign", "/O=Elsewhere/CN=localhost");
        ca.revoke(revoked);
        trvtest::KeyDbFixture db(clientDb, password);
        db.addTrustedCA("root", ca.root.certificate);
        // scapy's server sends its own certificate alone.
        db.addTrustedCA("intermediate", ca.intermediate.certificate);
        db.addCRL("intermediate", ca.crl());
        db.close();
        // scapy's peer reads <identity>.pem and <identity>-key.pem.
        std::filesystem::copy_file(server.keyPEM, file("server-key.pem"));
        trvtest::writeFile(serverChainPEM, concat({trvtest::readFile(server.certPEM), trvtest::readFile(chainPEM)}));
        makeNssDb();
    }

    trvtest::OpensslKey issueWithUsage(const std::string& name, const std::string& usage)
    {
        const std::string ext = file(name + ".ext");
        trvtest::writeText(ext, "basicConstraints = CA:FALSE\nkeyUsage = digitalSignature,keyEncipherment\n"
                                "extendedKeyUsage = " + usage + "\n");
        trvtest::opensslOutput({"req", "-new", "-newkey", "rsa:1024", "-nodes", "-keyout", file(name + ".key"), "-out",
                                file(name + ".csr"), "-subj", "/O=Fixture Peers/CN=localhost"});
        trvtest::opensslOutput({"x509", "-req", "-in", file(name + ".csr"), "-CA", ca.intermediate.certPEM, "-CAkey",
                                ca.intermediate.keyPEM, "-set_serial", "77", "-sha1", "-days", "30", "-extfile", ext,
                                "-out", file(name + ".pem")});
        trvtest::OpensslKey key;
        key.keyPEM = file(name + ".key");
        key.certPEM = file(name + ".pem");
        key.certificate = trvtest::opensslOutput({"x509", "-in", key.certPEM, "-outform", "DER"});
        return key;
    }

    void makeNssDb()
    {
        std::filesystem::create_directories(file("nss"));
        run({"certutil", "-N", "-d", nssDb, "--empty-password"});
        trvtest::opensslOutput({"pkcs12", "-export", "-in", server.certPEM, "-inkey", server.keyPEM, "-certfile",
                                chainPEM, "-name", "server", "-passout", "pass:p12", "-out", file("server.p12")});
        run({"pk12util", "-i", file("server.p12"), "-d", nssDb, "-W", "p12", "-K", ""});
    }

    static trvtest::DER concat(std::initializer_list<trvtest::DER> parts)
    {
        trvtest::DER all;
        for (const trvtest::DER& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    static void run(const std::vector<std::string>& command)
    {
        const trvtest::ProgramResult r = trvtest::runProgram(command, "");
        EXPECT_EQ(r.status, 0) << command[0] << ": " << r.out << r.err;
    }
};

// An initialised environment over a key database.
class PeerEnvironment {
public:
    explicit PeerEnvironment(const std::string& keyDb, const std::string& password)
    {
        EXPECT_EQ(trv_environment_open(&m_handle), TRV_OK);
        EXPECT_EQ(trv_attribute_set_buffer(m_handle, TRV_KEYRING_FILE, keyDb.c_str(), int(keyDb.size())), TRV_OK);
        EXPECT_EQ(trv_attribute_set_buffer(m_handle, TRV_KEYRING_PW, password.c_str(), int(password.size())),
                  TRV_OK);
        EXPECT_EQ(trv_environment_init(m_handle), TRV_OK);
    }
    ~PeerEnvironment() { trv_environment_close(&m_handle); }
    PeerEnvironment(const PeerEnvironment&) = delete;
    PeerEnvironment& operator=(const PeerEnvironment&) = delete;

    trv_environment_handle get() const { return m_handle; }
    TRVContext* context() const { return m_handle->context; }

private:
    trv_environment_handle m_handle = nullptr;
};

// A client engine state on a loopback connection to port, its bytes moved
// one per call with a would-block between.
class EngineClient {
public:
    EngineClient(TRVContext* context, int port, const char* v3Suites, uint32_t protocols, uint32_t peer = 1)
        : m_fd(trvtest::connectToLoopback(port)), m_socket(m_fd)
    {
        SSLEngine& engine = ssl_engine();
        state = engine.SSLV3_Create(m_fd, int(protocols));
        engine.setContext(state, context);
        state->cipher = new SSLCipher(v3Suites, nullptr);
        EXPECT_EQ(engine.attachConnection(state, nullptr, peer, false), 0);
        EXPECT_EQ(engine.createHandshakeHashes(state), 0);
        state->readFunction = &trvtest::TrickleSocket::read;
        state->writeFunction = &trvtest::TrickleSocket::write;
    }
    ~EngineClient()
    {
        ssl_engine().SSLV3_Destroy(state, 1);
        if (m_fd >= 0)
            close(m_fd);
    }
    EngineClient(const EngineClient&) = delete;
    EngineClient& operator=(const EngineClient&) = delete;

    // Each call again while the transport would block.
    template <class Call>
    static int untilDone(Call call)
    {
        int rc;
        while ((rc = call()) == SSL_ERR_WOULD_BLOCK) {
        }
        return rc;
    }

    int handshake()
    {
        const int rc = SSLV3_Handshake(state, 0);
        return rc == SSL_ERR_WOULD_BLOCK ? untilDone([&] { return SSL_Receive(state, nullptr, 0); }) : rc;
    }
    int write(const std::string& data)
    {
        return untilDone([&] { return SSLV3_Write(state, data.data(), unsigned(data.size()), 23); });
    }
    // Reads until length bytes came or a read fails.
    std::string read(size_t length)
    {
        std::string got;
        char buffer[4096];
        while (got.size() < length) {
            const int n = untilDone([&] { return SSL_Receive(state, buffer, sizeof buffer); });
            if (n <= 0)
                break;
            got.append(buffer, size_t(n));
        }
        return got;
    }
    // Everything until the peer closes.
    std::string readAll()
    {
        std::string got;
        char buffer[4096];
        int n;
        while ((n = untilDone([&] { return SSL_Receive(state, buffer, sizeof buffer); })) > 0)
            got.append(buffer, size_t(n));
        return got;
    }
    // Ends the connection with close_notify: a server keeps for resumption
    // only sessions closed this way (RFC 2246 7.2.1).
    int closeNotify()
    {
        const int rc = SendAlert(state, SSL_ALERT_WARNING, SSL_AD_CLOSE_NOTIFY);
        return rc < 0 ? rc : untilDone([&] { return SSLV3_Flush(state); });
    }
    const std::vector<unsigned char>& written() const { return m_socket.written; }

    SSLState* state = nullptr;

private:
    int m_fd;
    trvtest::TrickleSocket m_socket;
};

}  // namespace ssltest

#endif
