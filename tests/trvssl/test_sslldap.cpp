// Revocation through the directory: the client's key database trusts the
// authorities but holds no CRL; the intermediate's CRL lies in its entry on
// a real slapd, and the environment names that server.  A server whose
// certificate the directory's CRL lists is refused at the public handshake;
// its unrevoked twin passes.
#include "keydbfixture.h"
#include "loopback.h"
#include "peerprocess.h"
#include "scratchdir.h"
#include "slapdserver.h"
#include "trvssl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Builds the whole setting in its constructor: the member initializers issue both leaf
// certificates, then the body revokes one, makes the CRLs, loads them into slapd and writes the
// client's key database. The test then needs just the paths, the port and the two keys.
struct Directory {
    Directory()
    {
        // Must come before ca.crl() below, or the list put in the directory would not name this
        // certificate.
        ca.revoke(revoked);
        const std::string rootCrl = dir.path() + "/root.crl";
        // The root gets a CRL as well, because the certificationAuthority class used for both
        // entries requires the revocation list attributes. openssl writes it as PEM, so a second
        // command turns it into the DER that the ;binary attributes carry.
        trvtest::opensslOutput({"ca", "-batch", "-config", dir.path() + "/root.ca/ca.cnf", "-gencrl", "-crldays", "30",
                                "-out", rootCrl});
        const trvtest::DER rootCRL = trvtest::opensslOutput({"crl", "-in", rootCrl, "-outform", "DER"});
        const trvtest::DER crl = ca.crl();
        // Parents come before children: the country, the organization, then the two authorities
        // beneath it, since an entry cannot be added under one that does not exist yet.
        const std::string ldif =
            trvtest::LdifEntry("c=US").text("objectClass", "country").text("c", "US").str() +
            trvtest::LdifEntry("o=Fixture Trust,c=US").text("objectClass", "organization").text("o", "Fixture Trust")
                .str() +
            authority("Fixture Root CA", ca.root.certificate, rootCRL) +
            authority("Fixture Intermediate CA", ca.intermediate.certificate, crl);
        slapd = std::make_unique<trvtest::SlapdServer>(trvtest::SlapdConfig(), ldif);
        // Both authorities are trusted here but no CRL is added, so a refusal for revocation has
        // to come from the directory. The database is closed before the test passes its path on.
        trvtest::KeyDbFixture db(keyDb, password);
        db.addTrustedCA("root", ca.root.certificate);
        db.addTrustedCA("intermediate", ca.intermediate.certificate);
        db.close();
    }

    // The same CRL is stored under both list attributes, so a search for either one finds it.
    static std::string authority(const std::string& cn, const trvtest::DER& certificate, const trvtest::DER& crl)
    {
        return trvtest::LdifEntry("cn=" + cn + ",o=Fixture Trust,c=US")
            .text("objectClass", "organizationalRole")
            .text("objectClass", "certificationAuthority")
            .text("cn", cn)
            .binary("cACertificate;binary", certificate)
            .binary("certificateRevocationList;binary", crl)
            .binary("authorityRevocationList;binary", crl)
            .str();
    }

    // The order of these members matters: ca works inside dir, and the leaves are issued by ca.
    // Destruction runs backwards, so slapd goes first and the scratch directory last.
    trvtest::ScratchDir dir;
    trvtest::OpensslCA ca{dir.path()};
    trvtest::OpensslKey server = ca.issueLeaf("server", "/O=Directory Peers/CN=localhost");
    trvtest::OpensslKey revoked = ca.issueLeaf("revoked", "/O=Directory Peers/CN=revoked");
    std::string keyDb = dir.path() + "/client.kdb";
    std::string password = "directory peers";
    // A pointer, because the server can start only once the constructor body has put together its
    // entries.
    std::unique_ptr<trvtest::SlapdServer> slapd;
};

// The public init of one client connection to the port; its code.
int handshake(trv_environment_handle environment, int port)
{
    // Each step runs only if the one before gave TRV_OK, so the code returned is that of the first
    // failure. The connection is closed before the descriptor it was given.
    const int fd = trvtest::connectToLoopback(port);
    trv_secure_soc_handle connection = nullptr;
    int rc = trv_secure_soc_open(environment, &connection);
    if (rc == TRV_OK)
        rc = trv_attribute_set_numeric_value(connection, TRV_SOCKET_FD, fd);
    if (rc == TRV_OK)
        rc = trv_attribute_set_enum(connection, TRV_HANDSHAKE_TYPE, TRV_HANDSHAKE_CLIENT);
    if (rc == TRV_OK)
        rc = trv_secure_soc_init(connection);
    trv_secure_soc_close(&connection);
    close(fd);
    return rc;
}

TEST(SSLDirectory, ACRLOnTheDirectoryRevokesTheServer)
{
    Directory directory;
    ASSERT_TRUE(directory.slapd->running()) << directory.slapd->log();
    trv_environment_handle environment = nullptr;
    ASSERT_EQ(trv_environment_open(&environment), TRV_OK);
    // Passes the length explicitly, without the terminating zero.
    const auto set = [&](int id, const std::string& value) {
        return trv_attribute_set_buffer(environment, id, value.c_str(), int(value.size()));
    };
    ASSERT_EQ(set(TRV_KEYRING_FILE, directory.keyDb), TRV_OK);
    ASSERT_EQ(set(TRV_KEYRING_PW, directory.password), TRV_OK);
    ASSERT_EQ(set(TRV_LDAP_SERVER, "127.0.0.1"), TRV_OK);
    ASSERT_EQ(trv_attribute_set_numeric_value(environment, TRV_LDAP_PORT, directory.slapd->port()), TRV_OK);
    // The protocol settings match the servers below, which are started with -tls1.
    ASSERT_EQ(trv_attribute_set_enum(environment, TRV_PROTOCOL_SSLV2, TRV_PROTOCOL_SSLV2_DISABLED), TRV_OK);
    ASSERT_EQ(trv_attribute_set_enum(environment, TRV_PROTOCOL_TLSV1, TRV_PROTOCOL_TLSV1_ENABLED), TRV_OK);
    ASSERT_EQ(trv_environment_init(environment), TRV_OK);
    // Both leaves come from the same authority and meet the same environment, so revocation is
    // what sets them apart. The good one goes first and shows that the chain, cipher and directory
    // settings work before a refusal is expected.
    const struct {
        const trvtest::OpensslKey* key;
        int expected;
    } cases[] = {{&directory.server, TRV_OK}, {&directory.revoked, TRV_ERROR_BAD_CERT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key->certPEM);
        // A fresh s_server for each case, stopped when the loop body ends. It sends the
        // intermediate along with the leaf, and needs SECLEVEL=0 because openssl refuses ciphers
        // without encryption at higher levels.
        trvtest::PeerServer server({"openssl", "s_server", "-accept", "127.0.0.1:{port}", "-tls1", "-cipher",
                                    "NULL-SHA:@SECLEVEL=0", "-cert", c.key->certPEM, "-key", c.key->keyPEM,
                                    "-cert_chain", directory.ca.intermediate.certPEM},
                                   directory.dir.path() + "/s_server.log");
        ASSERT_TRUE(server.listening()) << server.log();
        EXPECT_EQ(handshake(environment, server.port()), c.expected) << server.log();
    }
    trv_environment_close(&environment);
}

}  // namespace
