// The SSL 3.0 / TLS 1.0 server (and its SSL 2.0 door) fed hostile client
// bytes over the one-byte-a-call transport.  Bit 0 of the first input byte
// asks for a client certificate; the rest is what the client sends.  The
// server key is the chain fixtures' leaf key, in a key database made at
// start with its authority and root; the key context's session cache holds
// one session of a fixed ID and master secret, so a hello can resume.  The
// engine draws its randoms (server random, session ID, the pre-master of a
// bad key exchange) from the provider, with no seam to fix them: an input's
// path depends on them only through the client's Finished, whose check fails
// for every draw unless the input was made against that very draw.
#include "fuzz_ssl_reads.h"
#include "sslcipher.h"
#include "sslengine.h"
#include "sslerr.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslsidcachecalls.h"
#include "sslstate.h"
#include "sslv3.h"
#include "sslv3io.h"
#include "trickletransport.h"
#include "trvhandles.h"
#include "trvkm.h"
#include "trvssl.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

const char kPassword[] = "fuzz-server";
const char kFolder[] = "fuzz_ssl_server.db";
const uint32_t kPeer = 0x0100007F;
const unsigned char kSessionId[32] = {0x5E, 0x55, 0x10, 0x4E, 0x5E, 0x55, 0x10, 0x4E, 0x5E, 0x55, 0x10,
                                      0x4E, 0x5E, 0x55, 0x10, 0x4E, 0x5E, 0x55, 0x10, 0x4E, 0x5E, 0x55,
                                      0x10, 0x4E, 0x5E, 0x55, 0x10, 0x4E, 0x5E, 0x55, 0x10, 0x4E};

// The DER of a PEM fixture: a certificate, or a private key as PKCS #8.
Bytes fixtureDER(const char* name)
{
    const std::string path = std::string(TRV_FUZZ_FIXTURES) + "/" + name;
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(path.c_str(), "r"), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    if (in && out) {
        if (X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
            i2d_X509_bio(out.get(), cert);
            X509_free(cert);
        } else if (BIO_reset(in.get()) == 0) {
            if (EVP_PKEY* key = PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr)) {
                i2d_PKCS8PrivateKeyInfo_bio(out.get(), key);
                EVP_PKEY_free(key);
            }
        }
    }
    char* bytes = nullptr;
    const long length = out ? BIO_get_mem_data(out.get(), &bytes) : 0;
    return Bytes(bytes, bytes + (length > 0 ? length : 0));
}

void require(int code, const char* what)
{
    if (code != 0) {
        std::fprintf(stderr, "fuzz_ssl_server: %s failed: %d\n", what, code);
        std::abort();
    }
}

// The key database: the leaf key (default), its authority and the root.
// It is made again in the working folder at each start: libFuzzer often
// ends a run without destructors, which would leave a temporary folder.
class ServerDatabase {
public:
    ServerDatabase()
    {
        // The database keeps files beside it (requests, lists, logs).
        std::error_code ignored;
        std::filesystem::remove_all(kFolder, ignored);
        require(std::filesystem::create_directory(kFolder, ignored) ? 0 : -1, "folder");
        const Bytes root = fixtureDER("root.pem"), ca = fixtureDER("ca.pem"), leaf = fixtureDER("leaf.pem"),
                    key = fixtureDER("leaf.key");
        TRVKM_DB_HANDLE db = 0;
        require(TRVKM_Init(), "TRVKM_Init");
        require(TRVKM_CreateNewKeyDb(file.c_str(), kPassword, 0, &db), "key database");
        TRVKM_EPKIItem* epki = nullptr;
        require(TRVKM_GetEPKIItemFromPrivateKey(key.data(), unsigned(key.size()), kPassword, &epki), "key");
        require(TRVKM_StoreCACert(db, root.data(), unsigned(root.size()), "root"), "root");
        require(TRVKM_StoreCACert(db, ca.data(), unsigned(ca.size()), "ca"), "authority");
        require(TRVKM_InsertKey(db, "server", unsigned(leaf.size()), leaf.data(), epki->epkiBERLen, epki->epkiBER,
                                0, 1),
                "server key");
        TRVKM_FreeEPKIItem(epki);
        require(TRVKM_CloseKeyDb(db), "close");
    }

    const std::string file = std::string(kFolder) + "/server.kdb";
};

// The environment over the database, for the whole run.
class ServerEnvironment {
public:
    ServerEnvironment()
    {
        require(trv_environment_open(&m_handle), "environment");
        require(trv_attribute_set_buffer(m_handle, TRV_KEYRING_FILE, m_db.file.c_str(), int(m_db.file.size())),
                "key file");
        require(trv_attribute_set_buffer(m_handle, TRV_KEYRING_PW, kPassword, int(sizeof kPassword - 1)), "password");
        require(trv_environment_init(m_handle), "environment init");
    }
    ~ServerEnvironment() { trv_environment_close(&m_handle); }
    ServerEnvironment(const ServerEnvironment&) = delete;
    ServerEnvironment& operator=(const ServerEnvironment&) = delete;

    TRVContext* context() const { return m_handle->context; }

private:
    ServerDatabase m_db;
    trv_environment_handle m_handle = nullptr;
};

ServerEnvironment& environment()
{
    static ServerEnvironment e;
    return e;
}

// A server state on its own transport, as a connection's init makes one.
class FuzzServer {
public:
    explicit FuzzServer(bool askForCertificate)
        : engine(ssl_engine()),
          state(engine.SSLV3_Create(transport.socket(),
                                    SSL_PROTOCOL_SSLV2 | SSL_PROTOCOL_SSLV3 | SSL_PROTOCOL_TLSV1)),
          type(askForCertificate ? 2 : 1)
    {
        engine.setContext(state, environment().context());
        require(engine.ssl_InitCipherSuites(nullptr, nullptr, state), "cipher suites");
        require(engine.attachConnection(state, nullptr, kPeer, true), "connection");
        require(engine.cms_setSSLInfo(nullptr, type, state), "server key");
        require(engine.createHandshakeHashes(state), "hashes");
        state->readFunction = &trvtest::TrickleTransport::read;
        state->writeFunction = &trvtest::TrickleTransport::write;
    }
    ~FuzzServer() { engine.SSLV3_Destroy(state, 1); }
    FuzzServer(const FuzzServer&) = delete;
    FuzzServer& operator=(const FuzzServer&) = delete;

    // The call again while it would block and bytes still move either way,
    // so that an alert is written out whole.
    template <class Call>
    int untilDone(Call call)
    {
        int rc = call();
        for (int idle = 0; rc == SSL_ERR_WOULD_BLOCK && idle < 4; rc = call()) {
            const size_t moved = transport.pending() + transport.written.size();
            idle = moved == m_moved ? idle + 1 : 0;
            m_moved = moved;
        }
        return rc;
    }

    trvtest::TrickleTransport transport;
    SSLEngine& engine;
    SSLState* const state;
    const int type;

private:
    size_t m_moved = 0;
};

// The cached session a hello resumes: NULL-SHA, a fixed master secret.
void cacheSession()
{
    FuzzServer server(false);
    SSLSessionStore* store = server.state->sessionStore;
    const unsigned char address[4] = {127, 0, 0, 1};
    const unsigned char master[48] = {0x4D};
    const unsigned char suite[2] = {0x00, 0x02};
    auto* session = new SSLSession(SSL_SESSION_V3, kSessionId, sizeof kSessionId, address,
                                   static_cast<uint32_t>(std::time(nullptr) + 86400));
    session->setMasterKey(master, sizeof master);
    session->setSelectCipher(suite);
    delete store->session;
    store->session = session;
    store->sessionType = SSL_SESSION_V3;
    store->newSession = 1;
    store->mayStore = 1;
    sidCacheStoreServer(store);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    environment();
    cacheSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzServer server((data[0] & 1) != 0);
    server.transport.feed(Bytes(data + 1, data + size));
    server.transport.close();
    SSLState* s = server.state;
    int rc = server.engine.SSLV3_Handshake(s, server.type);
    if (rc == SSL_ERR_WOULD_BLOCK)
        rc = server.untilDone([&] { return SSL_Receive(s, nullptr, 0); });
    fuzzReadData(server, s, rc);
    return 0;
}
