// The client's key choice when a server asks for a certificate: the
// authority names the application is shown, the keys that fit them from
// the key database and from PKCS #11 tokens (SoftHSM2, and the fake
// Cryptoki library for the failures real tokens seldom show), the token
// prompts, and the key the callback's answer leaves the connection with.
//
// The key context is a double (keycontextdouble.h), except where a token
// key is chosen: there it is the environment's own, over a key database.
#include "asn_buffer.h"
#include "fakecryptoki/fakecryptoki.h"
#include "keycontextdouble.h"
#include "keydbfixture.h"
#include "loopback.h"
#include "opensslcerts.h"
#include "peerprocess.h"
#include "pluginloads.h"
#include "recordingtrvmemory.h"
#include "softhsm2token.h"
#include "sslcmsclientcert.h"
#include "sslcmslabel.h"
#include "sslctx.h"
#include "sslerr.h"
#include "sslkey.h"
#include "trvexception.h"
#include "trvpkcs11manager.h"
#include "trvssl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using ssltest::EngineStateDouble;
using ssltest::KeyContextDouble;
using ssltest::KeyRecordDouble;

ssltest::OpenSSLCerts& certs()
{
    static ssltest::OpenSSLCerts made;
    return made;
}

// What the application's callbacks answer in a test.
struct Application {
    // The client certificate callback; none is installed while it is empty.
    std::function<int(trv_secure_soc_handle)> choose;
    // The login prompt's answers in turn: a PIN, or "" to give up (also
    // once they run out).
    std::vector<std::string> pins;
    // The insert prompt's answers in turn; it gives up once they run out.
    std::vector<int> inserts;
    int loginPrompts = 0;
    int insertPrompts = 0;
    std::vector<std::string> promptLabels;
};

Application* g_application = nullptr;

int chooseKey(trv_secure_soc_handle connection)
{
    return g_application->choose(connection);
}

// A 100-character answer fills the room without a NUL.
int promptLogin(const char* tokenLabel, char* pin, trv_secure_soc_handle)
{
    Application& app = *g_application;
    app.promptLabels.push_back(tokenLabel);
    const size_t turn = static_cast<size_t>(app.loginPrompts++);
    if (turn >= app.pins.size() || app.pins[turn].empty())
        return 0;
    const std::string& answer = app.pins[turn];
    std::memcpy(pin, answer.data(), std::min<size_t>(answer.size(), 100));
    if (answer.size() < 100)
        pin[answer.size()] = '\0';
    return TRV_PROMPT_PROCEED;
}

int promptInsert(trv_secure_soc_handle)
{
    Application& app = *g_application;
    const size_t turn = static_cast<size_t>(app.insertPrompts++);
    return turn < app.inserts.size() ? app.inserts[turn] : 0;
}

Bytes nameDER(const Bytes& certificate)
{
    trv_cert_data_element* elements = nullptr;
    unsigned count = 0;
    EXPECT_EQ(cms_getNewCertData(certificate.data(), static_cast<unsigned>(certificate.size()), &elements, &count), 0);
    Bytes der;
    for (unsigned i = 0; i < count; ++i)
        if (elements[i].id == TRV_CERT_SUBJECT_DN_DER) {
            const auto* data = static_cast<const unsigned char*>(elements[i].data);
            der.assign(data, data + elements[i].length);
        }
    cms_freeNewCertData(elements, count);
    return der;
}

// A CertificateRequest's authority list: each name behind its 2-byte length.
Bytes authorities(const std::vector<Bytes>& names)
{
    Bytes list;
    for (const Bytes& name : names) {
        list.push_back(static_cast<unsigned char>(name.size() >> 8));
        list.push_back(static_cast<unsigned char>(name.size()));
        list.insert(list.end(), name.begin(), name.end());
    }
    return list;
}

std::vector<std::string> strings(const trv_string_list* list)
{
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next)
        out.push_back(list->string);
    return out;
}

// An environment and a connection in its handshake with the application's
// callbacks, a key context double and an engine state over both.
class ClientKeyChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_application = &app;
        ASSERT_EQ(trv_environment_open(&environment), 0);
        const trv_token_prompt_callbacks prompts = {promptInsert, promptLogin};
        ASSERT_EQ(trv_attribute_set_callback(environment, TRV_TOKEN_PROMPT_CALLBACKS, &prompts), 0);
        ASSERT_EQ(trv_attribute_set_callback(environment, TRV_CLIENT_CERT_CALLBACK,
                                             reinterpret_cast<const void*>(&chooseKey)),
                  0);
        ASSERT_EQ(trv_secure_soc_open(environment, &connection), 0);
        connection->state = 1;
        state = EngineStateDouble{connection, &context, nullptr};
    }
    void TearDown() override
    {
        // The engine stand-in behind the handles frees no certificate data,
        // so the token key's data the connection kept goes here.
        if (connection != nullptr) {
            cms_freeNewCertData(connection->ownCertData, static_cast<unsigned>(connection->ownCertDataCount));
            connection->ownCertData = nullptr;
            connection->ownCertDataCount = 0;
        }
        trv_secure_soc_close(&connection);
        trv_environment_close(&environment);
        g_application = nullptr;
    }

    void withoutCallback() { environment->clientCertCallback = nullptr; }
    void useTokens(const std::string& library)
    {
        environment->pkcs11Manager = TRVPKCS11Manager::connectPKCS11(library.c_str());
    }
    // Choose the label (null: the default key) and answer.
    void chooseLabel(const char* label, int answer = 0)
    {
        app.choose = [this, label, answer](trv_secure_soc_handle c) {
            EXPECT_EQ(c, connection);
            EXPECT_EQ(c->inClientCertCallback, 1);
            if (label != nullptr) {
                EXPECT_EQ(trv_attribute_set_buffer(c, TRV_KEY_LABEL, label, static_cast<int>(std::strlen(label))), 0);
            }
            return answer;
        };
    }
    int process(const Bytes& list)
    {
        return cms_processServerIssuersList(&state, r_buffer_t(list.data(), list.size()));
    }
    std::vector<std::string> shown(TRV_DATA_ATTRIBUTE_ID id)
    {
        trv_string_list* list = nullptr;
        EXPECT_EQ(trv_attribute_get_data(connection, id, &list), 0);
        return strings(list);
    }

    Application app;
    trv_environment_handle environment = nullptr;
    trv_secure_soc_handle connection = nullptr;
    KeyContextDouble context;
    EngineStateDouble state{};
};

// The names are shown as openssl shows them; an entry that does not fit
// the list, or a name that does not decode, ends the choice and shows no
// names at all.
TEST_F(ClientKeyChoice, AuthorityNamesAsOpenSSLShowsThem)
{
    const Bytes caA = certs().make("/C=US/O=Acme\\, Inc./CN=Root A", "1");
    const Bytes caB = certs().make("/O=Two/CN=Root B", "2");
    const std::string shownA = certs().show(caA, "subject");
    const std::string shownB = certs().show(caB, "subject");
    context.add("alpha", certs().make("/CN=alpha", "3", "default", "/C=US/O=Acme\\, Inc./CN=Root A"), shownA);
    context.add("beta", certs().make("/CN=beta", "4"), "CN=elsewhere");
    const Bytes two = authorities({nameDER(caA), nameDER(caB)});
    Bytes tail = two;
    tail.push_back(0x00);
    struct Case {
        const char* name;
        Bytes list;
        int code;
        std::vector<std::string> issuers;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"no names", {}, 0, {}, {}},
        {"two names", two, 0, {shownA, shownB}, {"alpha"}},
        {"entry past what remains", {0x00, 0x10, 0x30, 0x00}, SSL_ERR_BAD_MESSAGE, {}, {}},
        {"one-byte tail", tail, SSL_ERR_BAD_MESSAGE, {}, {}},
        {"no Name", authorities({{0x04, 0x00}}), SSL_ERR_ASN, {}, {}},
    };
    withoutCallback();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(process(c.list), c.code);
        EXPECT_EQ(shown(TRV_SERVER_ISSUERS_LIST), c.issuers);
        if (c.code == 0) {
            EXPECT_EQ(shown(TRV_SUPPORTED_KEYS_LIST), c.keys);
        }
    }
    // A legacy connection publishes nothing.
    EngineStateDouble legacy{nullptr, &context, nullptr};
    EXPECT_EQ(cms_processServerIssuersList(&legacy, r_buffer_t(two.data(), two.size())), 0);
}

// What the callback's answer and label leave as the connection's own key.
TEST_F(ClientKeyChoice, TheCallbackChoosesTheKey)
{
    KeyRecordDouble& alpha = context.add("alpha", certs().make("/CN=alpha", "3"), "CN=Root");
    alpha.isDefault = true;
    context.add("expired", certs().make("/CN=expired", "4"), "CN=Root").valid = false;
    context.add("broken", certs().make("/CN=broken", "5"), "CN=Root").initError = SSL_ERR_KEYFILE_BAD_FORMAT;
    struct Case {
        const char* name;
        bool callback;
        int answer;
        const char* label;  // set by the callback; null: left as configured
        int code;
        const char* ownKey;  // null: none
    };
    const Case cases[] = {
        {"no callback keeps the key chosen before, unchecked", false, 0, nullptr, 0, "expired"},
        {"403 goes on without a key", true, TRV_ERROR_NO_CERTIFICATE, nullptr, 0, nullptr},
        {"anything else ends the handshake", true, 1, nullptr, SSL_ERR_BAD_CERTIFICATE, nullptr},
        {"0 takes the label", true, 0, "broken", SSL_ERR_KEYFILE_BAD_FORMAT, "broken"},
        {"0 takes the label", true, 0, "alpha", 0, "alpha"},
        {"an expired key", true, 0, "expired", SSL_ERR_BAD_DATE, "expired"},
        {"an unknown label", true, 0, "gamma", SSL_ERR_BAD_KEYFILE_LABEL, nullptr},
        {"a token name without tokens", true, 0, "token:alpha", SSL_ERR_BAD_KEYFILE_LABEL, nullptr},
    };
    const char configured[] = "expired";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(trv_attribute_set_buffer(connection, TRV_KEY_LABEL, nullptr, 0), TRV_INVALID_STATE);
        connection->state = 0;
        ASSERT_EQ(trv_attribute_set_buffer(connection, TRV_KEY_LABEL, configured, 7), 0);
        connection->state = 1;
        state.ownKey = context.GetKeyByLabel(configured);
        environment->clientCertCallback = c.callback ? &chooseKey : nullptr;
        chooseLabel(c.label, c.answer);
        EXPECT_EQ(process({}), c.code);
        EXPECT_EQ(state.ownKey, c.ownKey != nullptr ? context.GetKeyByLabel(c.ownKey) : nullptr);
        EXPECT_EQ(connection->inClientCertCallback, 0);
    }
    // A null label is the default key.
    connection->state = 0;
    ASSERT_EQ(trv_attribute_set_buffer(connection, TRV_KEY_LABEL, nullptr, 0), 0);
    connection->state = 1;
    chooseLabel(nullptr);
    EXPECT_EQ(process({}), 0);
    EXPECT_EQ(state.ownKey, &alpha);
}

// The chosen key signs on its own token through the context's algorithm
// factory, with every slot's token attached: an MD5-with-RSA signature
// that openssl verifies under the key's certificate, and private-key
// "encryptions" (the 36 bytes of an SSL 3.0/TLS CertificateVerify, and a
// shorter block) that openssl recovers with the certificate's public key.
void writePublicKey(const trvtest::ScratchDir& dir, const Bytes& certificate)
{
    const Bytes publicKey = runCommand(openssl({"x509", "-inform", "DER", "-noout", "-pubkey"}), certificate).out;
    std::ofstream(dir.file("public.pem"), std::ios::binary)
        .write(reinterpret_cast<const char*>(publicKey.data()), static_cast<std::streamsize>(publicKey.size()));
}

void signsOnItsToken(const TRVKeyRecord& key, const Bytes& certificate)
{
    const trvtest::ScratchDir dir;
    writePublicKey(dir, certificate);
    const std::string data = "signed on its own token";
    std::ofstream(dir.file("data")) << data;
    const TRVBuffer signature =
        key.RSAMD5_SignWithPrivate(r_buffer_t(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
    std::ofstream(dir.file("signature"), std::ios::binary)
        .write(reinterpret_cast<const char*>(signature.getValue()), signature.getLength());
    EXPECT_EQ(runCommand(openssl({"dgst", "-md5", "-verify", dir.file("public.pem"), "-signature",
                                  dir.file("signature"), dir.file("data")}))
                  .status,
              0);
    for (const size_t length : {size_t(36), size_t(20)}) {
        SCOPED_TRACE(length);
        Bytes block(length);
        for (size_t i = 0; i < length; ++i)
            block[i] = static_cast<unsigned char>(i * 7 + 1);
        const TRVBuffer encrypted = key.RSAPKCS1_EncryptWithPrivate(r_buffer_t(block.data(), block.size()));
        const CommandResult recovered = runCommand(
            openssl({"pkeyutl", "-verifyrecover", "-pubin", "-inkey", dir.file("public.pem"), "-pkeyopt",
                     "rsa_padding_mode:pkcs1"}),
            Bytes(encrypted.getValue(), encrypted.getValue() + encrypted.getLength()));
        EXPECT_EQ(recovered.status, 0);
        EXPECT_EQ(recovered.out, block);
    }
}

// The chosen key opens pre-master blocks on its token: openssl's good block
// gives its secret; a 47-byte secret, which the token opens, and a block
// without padding, which it refuses with the only code, give the fallback.
void opensPremastersOnItsToken(const TRVKeyRecord& key, const Bytes& certificate)
{
    const trvtest::ScratchDir dir;
    writePublicKey(dir, certificate);
    Bytes secret(48);
    for (size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<unsigned char>(i * 5 + 9);
    secret[0] = 0x03;
    secret[1] = 0x01;
    const Bytes fallback(48, 0xA5);
    struct Case {
        const char* name;
        Bytes message;
        const char* padding;
        int code;
        const Bytes& expected;
    };
    const Case cases[] = {
        {"good", secret, "pkcs1", 0, secret},
        {"a 47-byte secret", Bytes(secret.begin(), secret.end() - 1), "pkcs1", 0, fallback},
        {"no padding", Bytes(128, 0x03), "none", SSL_ERR_CRYPTO, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult block = runCommand(openssl({"pkeyutl", "-encrypt", "-pubin", "-inkey",
                                                        dir.file("public.pem"), "-pkeyopt",
                                                        std::string("rsa_padding_mode:") + c.padding}),
                                               c.message);
        ASSERT_EQ(block.status, 0);
        Bytes premaster(48, 0x00);
        EXPECT_EQ(key.RSAPKCS1_OpenPremaster(r_buffer_t(block.out.data(), block.out.size()), nullptr, 0x0301,
                                             0x0301, fallback.data(), premaster.data()),
                  c.code);
        EXPECT_EQ(premaster, c.expected);
    }
}

// An engine state over the environment's own key context.
struct EngineState {
    trv_secure_soc_handle socHandle;
    TRVContext* context;
    TRVKeyRecord* ownKey;
};

// Two tokens with a key of the same label, under a key context built as
// an environment builds it: each slot keeps its own items, so a key chosen
// on either, the first examined or the last, signs on its own token.
// A certificate authority the key database trusts, issuing certificates
// for keys made on a token.
class TokenCA {
public:
    TokenCA()
    {
        writeText(dir.file("ext.cnf"), "[ca]\nbasicConstraints=critical,CA:TRUE\n"
                                       "keyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n");
        run({"genrsa", "-out", dir.file("ca.key"), "1024"});
        run({"x509", "-new", "-sha1", "-key", dir.file("ca.key"), "-subj", "/CN=Token CA", "-days", "30", "-extfile",
             dir.file("ext.cnf"), "-extensions", "ca", "-out", dir.file("ca.pem")});
        certificate = run({"x509", "-in", dir.file("ca.pem"), "-outform", "DER"});
    }

    // A certificate for the token's key of that label, written beside it.
    Bytes issue(trvtest::SoftHSM2& hsm, const std::string& label, const std::string& subject)
    {
        const std::string id = hsm.keyPair(label);
        const Bytes publicKey = hsm.publicKey(label);
        std::ofstream(dir.file("key.der"), std::ios::binary)
            .write(reinterpret_cast<const char*>(publicKey.data()), static_cast<std::streamsize>(publicKey.size()));
        run({"pkey", "-pubin", "-inform", "DER", "-in", dir.file("key.der"), "-out", dir.file("key.pem")});
        const Bytes der = run({"x509", "-new", "-sha1", "-force_pubkey", dir.file("key.pem"), "-CA", dir.file("ca.pem"),
                               "-CAkey", dir.file("ca.key"), "-subj", subject, "-days", "30", "-outform", "DER"});
        hsm.writeCertificate(der, label, id);
        return der;
    }

    std::string pem() const { return dir.file("ca.pem"); }

    Bytes certificate;

private:
    static void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    Bytes run(const std::vector<std::string>& arguments)
    {
        const CommandResult result = runCommand(openssl(arguments));
        EXPECT_EQ(result.status, 0) << arguments.front();
        return result.out;
    }

    const trvtest::ScratchDir dir;
};

TEST_F(ClientKeyChoice, EverySlotKeepsItsOwnKeys)
{
    if (!trvtest::fileStoreLoads())
        GTEST_SKIP() << "needs the file store plug-in";
    trvtest::SoftHSM2 hsm;
    TokenCA ca;
    hsm.initToken("alpha");
    const Bytes onAlpha = ca.issue(hsm, "k1", "/CN=alpha k1");
    hsm.initToken("beta");
    const Bytes onBeta = ca.issue(hsm, "k1", "/CN=beta k1");
    const Bytes& tokenCA = ca.certificate;
    trvtest::KeyDbFixture db(hsm.dir().file("keys.kdb"), "secret");
    db.addTrustedCA("token CA", tokenCA);
    db.addSelfSigned("database", 1024, true, "Database");
    db.close();
    trv_secure_soc_close(&connection);
    ASSERT_EQ(trv_attribute_set_buffer(environment, TRV_KEYRING_FILE, db.file().c_str(), 0), 0);
    ASSERT_EQ(trv_attribute_set_buffer(environment, TRV_KEYRING_PW, "secret", 0), 0);
    ASSERT_EQ(trv_attribute_set_buffer(environment, TRV_PKCS11_DRIVER_PATH, trvtest::SoftHSM2::kModule, 0), 0);
    ASSERT_EQ(trv_environment_init(environment), 0);
    ASSERT_EQ(trv_secure_soc_open(environment, &connection), 0);
    connection->state = 1;
    EngineState real{connection, environment->context, nullptr};
    app.pins = {trvtest::SoftHSM2::kUserPin, trvtest::SoftHSM2::kUserPin};
    const Bytes authority = authorities({nameDER(tokenCA)});
    struct Case {
        const char* label;
        const Bytes& certificate;
        const char* token;
    };
    const Case cases[] = {{"alpha:k1", onAlpha, "alpha"}, {"beta:k1", onBeta, "beta"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        chooseLabel(c.label);
        ASSERT_EQ(cms_processServerIssuersList(&real, r_buffer_t(authority.data(), authority.size())), 0);
        // SoftHSM2 lists its slots in an order that changes from run to run.
        std::vector<std::string> keys = shown(TRV_SUPPORTED_KEYS_LIST);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"alpha:k1", "beta:k1"}));
        ASSERT_NE(real.ownKey, nullptr);
        EXPECT_STREQ(real.ownKey->getLabel(), c.label);
        EXPECT_FALSE(real.ownKey->isSoftware());
        EXPECT_EQ(real.ownKey->getInitError(), 0);
        try {
            signsOnItsToken(*real.ownKey, c.certificate);
            opensPremastersOnItsToken(*real.ownKey, c.certificate);
        } catch (const TRVException& e) {
            ADD_FAILURE() << "raised " << e.getError();
        }
        EXPECT_EQ(ssl_tokenLabel(*connection->tokenSlotManager), c.token);

        trv_cert_data_element* elements = nullptr;
        unsigned count = 0;
        EXPECT_EQ(cms_getCertByLabel(real.context, c.label, &elements, &count, connection), 0);
        ASSERT_NE(elements, nullptr);
        EXPECT_EQ(elements[0].id, TRV_CERT_DER);
        const auto* first = static_cast<const unsigned char*>(elements[0].data);
        EXPECT_EQ(Bytes(first, first + elements[0].length), c.certificate);
    }
    // The login prompt saw each token once, while the first handshake read
    // them; later reads find the tokens logged in.
    std::sort(app.promptLabels.begin(), app.promptLabels.end());
    EXPECT_EQ(app.promptLabels, (std::vector<std::string>{"alpha", "beta"}));
}

// Through the public interfaces, a TLS 1.0 server that requires a client
// certificate: the login prompt names the token, the callback's "token
// label:item label" chooses the key, and openssl s_server verifies the
// CertificateVerify the token signed and shows the certificate's subject.
TEST_F(ClientKeyChoice, ATokenKeyAuthenticatesToOpensslServer)
{
    if (!trvtest::fileStoreLoads())
        GTEST_SKIP() << "needs the file store plug-in";
    trvtest::SoftHSM2 hsm;
    TokenCA tokenCA;
    hsm.initToken("alpha");
    tokenCA.issue(hsm, "k1", "/CN=alpha k1");
    trvtest::OpensslCA serverCA(hsm.dir().file("server"));
    const trvtest::OpensslKey server = serverCA.issueLeaf("server", "/CN=localhost");
    trvtest::KeyDbFixture db(hsm.dir().file("keys.kdb"), "secret");
    db.addTrustedCA("root", serverCA.root.certificate);
    db.addTrustedCA("intermediate", serverCA.intermediate.certificate);
    db.addTrustedCA("token CA", tokenCA.certificate);
    db.close();
    trv_secure_soc_close(&connection);
    ASSERT_EQ(trv_attribute_set_buffer(environment, TRV_KEYRING_FILE, db.file().c_str(), 0), 0);
    ASSERT_EQ(trv_attribute_set_buffer(environment, TRV_KEYRING_PW, "secret", 0), 0);
    ASSERT_EQ(trv_attribute_set_buffer(environment, TRV_PKCS11_DRIVER_PATH, trvtest::SoftHSM2::kModule, 0), 0);
    ASSERT_EQ(trv_attribute_set_enum(environment, TRV_PROTOCOL_SSLV2, TRV_PROTOCOL_SSLV2_DISABLED), 0);
    ASSERT_EQ(trv_attribute_set_enum(environment, TRV_PROTOCOL_TLSV1, TRV_PROTOCOL_TLSV1_ENABLED), 0);
    ASSERT_EQ(trv_environment_init(environment), 0);
    app.pins = {trvtest::SoftHSM2::kUserPin};
    app.choose = [](trv_secure_soc_handle c) {
        return trv_attribute_set_buffer(c, TRV_KEY_LABEL, "alpha:k1", 8) == 0 ? 0 : 1;
    };

    trvtest::PeerServer peer({"openssl", "s_server", "-accept", "127.0.0.1:{port}", "-tls1", "-cipher",
                              "NULL-SHA:@SECLEVEL=0", "-cert", server.certPEM, "-key", server.keyPEM, "-cert_chain",
                              serverCA.intermediate.certPEM, "-Verify", "1", "-CAfile", tokenCA.pem()},
                             hsm.dir().file("s_server.log"));
    ASSERT_TRUE(peer.listening()) << peer.log();
    const int fd = trvtest::connectToLoopback(peer.port());
    ASSERT_EQ(trv_secure_soc_open(environment, &connection), 0);
    ASSERT_EQ(trv_attribute_set_numeric_value(connection, TRV_SOCKET_FD, fd), 0);
    ASSERT_EQ(trv_attribute_set_enum(connection, TRV_HANDSHAKE_TYPE, TRV_HANDSHAKE_CLIENT), 0);
    EXPECT_EQ(trv_secure_soc_init(connection), 0) << peer.log();
    // s_server shows the data it reads after the peer's certificate.
    std::string line = "ping\n";
    int written = 0;
    EXPECT_EQ(trv_secure_soc_write(connection, &line[0], int(line.size()), &written), 0);
    for (int wait = 0; wait < 100 && peer.log().find("ping") == std::string::npos; ++wait)
        usleep(50000);
    EXPECT_EQ(app.promptLabels, std::vector<std::string>{"alpha"});
    EXPECT_NE(peer.log().find("subject=CN = alpha k1"), std::string::npos) << peer.log();
    trv_secure_soc_close(&connection);
    close(fd);
}

// A wrong PIN is asked for again, as long as the prompt goes on; a PIN
// that fills the whole room is read without running past it.  No PIN is
// left in the memory the library gives back.
TEST_F(ClientKeyChoice, LoginPromptOnSoftHSM2)
{
    trvtest::RecordingTrvMemory heap;
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    hsm.certificate("k1", hsm.keyPair("k1"), "/CN=alpha k1");
    useTokens(trvtest::SoftHSM2::kModule);
    withoutCallback();
    const std::string full(100, '9');
    struct Case {
        std::vector<std::string> pins;
        int prompts;
        std::vector<std::string> keys;
    };
    // The token stays logged in once a PIN was right, so that row comes last.
    const Case cases[] = {
        {{""}, 1, {}},
        {{"5678", "56789", ""}, 3, {}},
        {{full, trvtest::SoftHSM2::kUserPin}, 2, {"alpha:k1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pins.front());
        app.pins = c.pins;
        app.loginPrompts = 0;
        EXPECT_EQ(process({}), 0);
        EXPECT_EQ(app.loginPrompts, c.prompts);
        EXPECT_EQ(shown(TRV_SUPPORTED_KEYS_LIST), c.keys);
    }
    for (const std::string& pin : {std::string(trvtest::SoftHSM2::kUserPin), std::string("5678"), full.substr(1)})
        EXPECT_FALSE(heap.freedHolding(pin)) << pin;
}

// Failures real tokens seldom show, through the fake Cryptoki library: a
// wrong PIN is asked for again, any other failed login ends the slot (a
// locked token would otherwise be prompted for ever), an absent token is
// asked for, and a slot without prompts to ask is given up.
TEST_F(ClientKeyChoice, TokenFailuresThroughTheFakeLibrary)
{
    trvtest::FakeCryptoki fake;
    ASSERT_TRUE(fake.loaded());
    withoutCallback();
    struct Case {
        const char* name;
        std::deque<CK_RV> login;
        std::deque<CK_RV> openSession;
        std::vector<std::string> pins;
        std::vector<int> inserts;
        int loginPrompts;
        int insertPrompts;
        bool prompts;
    };
    const Case cases[] = {
        {"a wrong PIN", {CKR_PIN_INCORRECT, CKR_PIN_INCORRECT}, {}, {"1", "2"}, {}, 3, 0, true},
        {"a locked PIN", {CKR_PIN_LOCKED}, {}, {"1", "2"}, {}, 1, 0, true},
        {"a PIN of a length the token refuses", {CKR_PIN_LEN_RANGE}, {}, {"1", "2"}, {}, 1, 0, true},
        {"an absent token inserted", {}, {CKR_TOKEN_NOT_PRESENT}, {}, {TRV_PROMPT_PROCEED}, 1, 1, true},
        {"an absent token not inserted", {}, {CKR_TOKEN_NOT_PRESENT}, {}, {}, 0, 1, true},
        {"a failing token", {}, {CKR_DEVICE_ERROR}, {"1"}, {TRV_PROMPT_PROCEED}, 0, 0, true},
        {"no prompts", {}, {CKR_TOKEN_NOT_PRESENT}, {"1"}, {TRV_PROMPT_PROCEED}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A library of its own for each case: one slot, no session yet.
        SSLTokenKeys::release(connection);
        delete environment->pkcs11Manager;
        fake.reset();
        fake->slots = {1};
        useTokens(trvtest::FakeCryptoki::path());
        fake->answers["C_Login"] = c.login;
        fake->answers["C_OpenSession"] = c.openSession;
        app.pins = c.pins;
        app.inserts = c.inserts;
        app.loginPrompts = app.insertPrompts = 0;
        connection->defaults.tokenPromptCallbacks = c.prompts ? trv_token_prompt_callbacks{promptInsert, promptLogin}
                                                              : trv_token_prompt_callbacks{nullptr, nullptr};
        EXPECT_EQ(process({}), 0);
        EXPECT_EQ(app.loginPrompts, c.loginPrompts);
        EXPECT_EQ(app.insertPrompts, c.insertPrompts);
        EXPECT_EQ(shown(TRV_SUPPORTED_KEYS_LIST), std::vector<std::string>{});
    }
}

}  // namespace
