// A stand-in for the key context and the protocol engine behind the
// secure-socket handles (trvssl/src/sslengine.h).  While one lives it is the
// engine in use; it records every call by name, answers with the codes a
// test sets, and owns the states and contexts it hands out, so a test can
// ask what the handles created and released.
//
// Only for test programs that see trvssl/src; build nothing on it while a
// handle made under it is still open after it is gone.
#ifndef TRVTEST_SSLENGINEDOUBLE_H
#define TRVTEST_SSLENGINEDOUBLE_H

#include "asn_buffer.h"
#include "sslengine.h"
#include "sslerr.h"
#include "trvbuffer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trvtest {

// What the double keeps for each engine state it hands out (as an opaque
// SSLState pointer, never the engine's own record).
struct DoubleState {
    // SSLV3_Create fills in the socket and the protocols, setContext the context, and
    // attachConnection the other three fields. Until then they keep these defaults.
    int socket = 0;
    int enabledProtocols = 0;
    TRVContext* context = nullptr;
    trv_secure_soc_handle connection = nullptr;
    uint32_t peerAddress = 0;
    bool isServer = false;
};

// Most overrides go through answer(), which logs the call's name and looks the same name up in
// results, so the strings in calls are also the keys a test sets. States, contexts and certificate
// data are kept in containers until the handles release them, which is what the live counts show.
class SSLEngineDouble : public SSLEngine {
public:
    // Installs itself and keeps what ssl_setEngine returned, which the destructor puts back.
    // Doubles that overlap must therefore end in the reverse order of their creation.
    SSLEngineDouble() : m_previous(ssl_setEngine(this)) {}
    ~SSLEngineDouble() override { ssl_setEngine(m_previous); }
    SSLEngineDouble(const SSLEngineDouble&) = delete;
    SSLEngineDouble& operator=(const SSLEngineDouble&) = delete;

    // What a test sets.
    std::map<std::string, int> results;  // by call name; 0 when not set
    SSLStateFacts stateFacts;            // what facts() answers
    std::vector<unsigned char> sessionId;
    bool newSession = true;
    std::vector<unsigned char> peerCertificate;
    std::function<void()> onNewContext;     // may throw
    std::function<void()> onDeleteContext;  // may throw
    // Makes SSLV3_Create return null; the call is still recorded.
    bool refuseState = false;
    // What SSL_Receive (with a buffer) and SSL_Read deliver.
    std::string incoming;

    // What the handles did.
    std::vector<std::string> calls;
    std::vector<std::string> passwordsSeen;  // keyFilePassword at newContext
    std::vector<std::string> keyFilesSeen;
    std::vector<int> ldapModesSeen;          // 0 when no LDAP info was given
    std::vector<SessionCacheInfo> cacheInfoSeen;
    // cms_getCertByLabel adds its label here too, in the order of the calls.
    std::vector<std::string> labelsSeen;     // cms_setSSLInfo's label ("(null)")
    std::vector<int> checkValiditySeen;
    std::vector<std::pair<std::string, std::string>> cipherSpecsSeen;  // v3, v2
    std::vector<std::vector<unsigned char>> deletedSessionIds;
    // Both forms of sidCacheDeleteEntry add a type, but just the one with an id adds to
    // deletedSessionIds, so the indexes of the two lists need not match.
    std::vector<int> deletedSessionTypes;
    std::string written;

    // Compares whole names, including suffixes such as "(1)" in "SSLV3_Destroy(1)" or
    // "(handshake)".
    size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
    size_t liveStates() const { return m_states.size(); }
    size_t liveContexts() const { return m_contexts.size(); }
    // Not reset when the state is freed, so the pointer may be followed only until SSLV3_Destroy
    // is called on that state with a nonzero free.
    DoubleState* lastState() const { return m_lastState; }
    int lastHandshakeType = -1;

    TRVContext* newContext(const KeyFileInfo& keyFile, const LDAPInfo* ldap, const SessionCacheInfo& cache,
                           trv_environment_handle) override
    {
        record("newContext");
        keyFilesSeen.push_back(text(keyFile.keyFileName));
        passwordsSeen.push_back(text(keyFile.keyFilePassword));
        ldapModesSeen.push_back(ldap != nullptr ? ldap->mode : 0);
        cacheInfoSeen.push_back(cache);
        // Runs after the arguments are recorded and before the context exists: if it throws, the
        // test still sees what was passed, and liveContexts() has not grown.
        if (onNewContext)
            onNewContext();
        // The context is just the address of a one-byte allocation, distinct from that of other
        // live contexts. It may be compared and handed back, but not read as a TRVContext.
        m_contexts.push_back(std::make_unique<char>(0));
        return reinterpret_cast<TRVContext*>(m_contexts.back().get());
    }
    void deleteContext(TRVContext* context) override
    {
        record("deleteContext");
        // Erased before the hook runs, so the context counts as released even when onDeleteContext
        // throws. A pointer not made here removes nothing.
        m_contexts.erase(std::remove_if(m_contexts.begin(), m_contexts.end(),
                                        [&](const std::unique_ptr<char>& c) {
                                            return reinterpret_cast<TRVContext*>(c.get()) == context;
                                        }),
                         m_contexts.end());
        if (onDeleteContext)
            onDeleteContext();
    }
    int sidCacheUserSet(TRVContext*, const trv_sid_cache_callbacks*, int) override
    {
        return answer("sidCacheUserSet");
    }
    // Hands out the double's own element with a count of 1, whatever code is returned. It is not
    // in m_certData, so passing it to cms_freeNewCertData frees nothing.
    int cms_getCertByLabel(TRVContext*, const char* label, trv_cert_data_element** elements, unsigned* count,
                           trv_secure_soc_handle) override
    {
        labelsSeen.push_back(text(label));
        *elements = m_ownElements;
        *count = 1;
        return answer("cms_getCertByLabel");
    }
    int cms_validatePassword(TRVContext*, const char*, const char*) override
    {
        return answer("cms_validatePassword");
    }

    SSLState* SSLV3_Create(int socket, int enabledProtocols) override
    {
        record("SSLV3_Create");
        if (refuseState)
            return nullptr;
        auto state = std::make_unique<DoubleState>();
        state->socket = socket;
        state->enabledProtocols = enabledProtocols;
        // Taken before the next line moves the ownership into the map. There the key is still
        // valid, because std::move is only a cast and the transfer happens inside the assignment,
        // after both sides are evaluated.
        m_lastState = state.get();
        m_states[state.get()] = std::move(state);
        return reinterpret_cast<SSLState*>(m_lastState);
    }
    // Only a nonzero free removes the state. With 0 the call is logged under its own name and the
    // state stays live and usable.
    void SSLV3_Destroy(SSLState* state, int free) override
    {
        record(free != 0 ? "SSLV3_Destroy(1)" : "SSLV3_Destroy(0)");
        if (free != 0)
            m_states.erase(of(state));
    }
    // Not recorded, so a test cannot count these queries; the same goes for isNewSession.
    SSLStateFacts facts(const SSLState*) override { return stateFacts; }
    void setContext(SSLState* state, TRVContext* context) override
    {
        record("setContext");
        // Follows the pointer without a check, so the state must be one from SSLV3_Create that has
        // not been freed.
        of(state)->context = context;
    }
    int ssl_InitCipherSuites(const char* v3, const char* v2, SSLState*) override
    {
        // Both pointers become std::string here, so neither may be null.
        cipherSpecsSeen.emplace_back(v3, v2);
        return answer("ssl_InitCipherSuites");
    }
    int attachConnection(SSLState* state, trv_secure_soc_handle connection, uint32_t peer, bool isServer) override
    {
        of(state)->connection = connection;
        of(state)->peerAddress = peer;
        of(state)->isServer = isServer;
        return answer("attachConnection");
    }
    int cms_setSSLInfo(const char* label, int checkValidity, SSLState*) override
    {
        labelsSeen.push_back(label != nullptr ? label : "(null)");
        checkValiditySeen.push_back(checkValidity);
        return answer("cms_setSSLInfo");
    }
    int createHandshakeHashes(SSLState*) override { return answer("createHandshakeHashes"); }

    int SSLV3_Handshake(SSLState*, int type) override
    {
        lastHandshakeType = type;
        return answer("SSLV3_Handshake");
    }
    int ssl_CreateStepUpCipherSuites(SSLState*, const char*) override
    {
        return answer("ssl_CreateStepUpCipherSuites");
    }
    int SendV3ClientHello(SSLState*) override { return answer("SendV3ClientHello"); }
    int SendV3HelloRequest(SSLState*) override { return answer("SendV3HelloRequest"); }
    int SSL_Receive(SSLState*, char* buffer, int size) override
    {
        // A call without a buffer gets a name of its own, so a test can set the handshake's result
        // apart from that of data transfers.
        if (buffer == nullptr)
            return answer("SSL_Receive(handshake)");
        return deliver("SSL_Receive", buffer, size);
    }
    int SSLV3_Write(SSLState*, const char* data, int size, int contentType) override
    {
        // Content type 23 is logged apart from the others, so results set for "SSLV3_Write" do not
        // apply to it. The bytes of both kinds end up in written.
        return take(contentType == 23 ? "SSLV3_Write(23)" : "SSLV3_Write", data, size);
    }
    int SSL_Read(SSLState*, char* buffer, int size) override { return deliver("SSL_Read", buffer, size); }
    int SSL_Write(SSLState*, const char* data, int size) override { return take("SSL_Write", data, size); }
    void SSLV3_SendCloseNotify(SSLState*) override { record("SSLV3_SendCloseNotify"); }

    const unsigned char* GetSessionID(SSLState*, int* length) override
    {
        record("GetSessionID");
        *length = static_cast<int>(sessionId.size());
        // The pointer leads into the test's vector and holds until that vector is changed. An
        // empty one gives null and length 0; GetPeerCert does the same.
        return sessionId.empty() ? nullptr : sessionId.data();
    }
    bool isNewSession(SSLState*) override { return newSession; }
    const unsigned char* GetPeerCert(SSLState*, int* length) override
    {
        record("GetPeerCert");
        *length = static_cast<int>(peerCertificate.size());
        return peerCertificate.empty() ? nullptr : peerCertificate.data();
    }
    int sidCacheDeleteEntry(SSLState*, int type) override
    {
        deletedSessionTypes.push_back(type);
        return answer("sidCacheDeleteEntry(peer)");
    }
    int sidCacheDeleteEntry(SSLState*, const unsigned char* id, int length, int type) override
    {
        // Copies the bytes, so the record does not depend on how long the caller keeps its id.
        deletedSessionIds.emplace_back(id, id + length);
        deletedSessionTypes.push_back(type);
        return answer("sidCacheDeleteEntry(id)");
    }

    // One element holding a copy of the DER; freed by cms_freeNewCertData.
    int cms_getNewCertData(const unsigned char* der, unsigned length, trv_cert_data_element** elements,
                           unsigned* count) override
    {
        // A nonzero result ends the call before anything is allocated, and elements and count are
        // left as they were.
        const int code = answer("cms_getNewCertData");
        if (code != 0)
            return code;
        auto* element = new trv_cert_data_element {TRV_CERT_DER, new unsigned char[length], int32_t(length)};
        std::copy(der, der + length, static_cast<unsigned char*>(element->data));
        // Remembered until cms_freeNewCertData gets the same pointer; liveCertData() counts those
        // still outstanding.
        m_certData.insert(element);
        *elements = element;
        *count = 1;
        return 0;
    }
    void cms_freeNewCertData(trv_cert_data_element* elements, unsigned) override
    {
        record("cms_freeNewCertData");
        // Null, a foreign pointer or one already freed is not in the set, so the call is logged
        // but nothing is deleted.
        if (m_certData.erase(elements) == 0)
            return;
        delete[] static_cast<unsigned char*>(elements->data);
        delete elements;
    }
    size_t liveCertData() const { return m_certData.size(); }

    // RFC 4648 Base64 from libcrypto, not the toolkit's own.
    int cms_encodeData_BASE64(const r_buffer_t& in, TRVBuffer* out) override
    {
        // Four characters for each started group of three bytes, and one more for the NUL that
        // EVP_EncodeBlock adds. Five bytes need 4 * 2 + 1 = 9, and n is then 8, without the NUL.
        std::vector<unsigned char> text(4 * ((in.length + 2) / 3) + 1);
        const int n = EVP_EncodeBlock(text.data(), in.data, static_cast<int>(in.length));
        // The output is filled in before the answer is looked up, so it is there even when the
        // test sets an error code. Decoding works the same way.
        out->assign(static_cast<unsigned>(n), text.data());
        return answer("cms_encodeData_BASE64");
    }
    int cms_decodeData_BASE64(const r_buffer_t& in, TRVBuffer* out) override
    {
        std::vector<unsigned char> bytes(3 * (in.length / 4) + 3);
        int n = EVP_DecodeBlock(bytes.data(), in.data, static_cast<int>(in.length));
        // Malformed input returns before answer(), so this call does not appear in calls.
        if (n < 0)
            return SSL_ERR_BAD_PARAMETER;
        // EVP_DecodeBlock counts three bytes for every four characters, padding included, so one
        // is taken off for each '=' at the end. For "TQ==" n goes from 3 to 1, leaving the byte
        // 0x4D.
        for (unsigned long i = in.length; i > 0 && in.data[i - 1] == '='; --i)
            --n;
        out->assign(static_cast<unsigned>(n), bytes.data());
        return answer("cms_decodeData_BASE64");
    }

private:
    // Undoes the cast made in SSLV3_Create, so it is valid only for pointers that came from there.
    static DoubleState* of(SSLState* state) { return reinterpret_cast<DoubleState*>(state); }
    static std::string text(const char* s) { return s != nullptr ? s : "(null)"; }
    void record(const std::string& call) { calls.push_back(call); }
    int answer(const std::string& call)
    {
        record(call);
        // find, unlike operator[], adds no entry. That matters because deliver() and take() treat
        // a mere entry, even one of 0, as a set result.
        auto found = results.find(call);
        return found != results.end() ? found->second : 0;
    }
    // A result set for a transfer is its answer, 0 included.
    int deliver(const std::string& call, char* buffer, int size)
    {
        // With a result set, the buffer and incoming are left alone, even if the result is a
        // positive count.
        if (results.count(call) != 0)
            return answer(call);
        record(call);
        // Delivers what fits and keeps the rest. With "hello" waiting and a size of 3, the first
        // call gives "hel" and returns 3, the next gives "lo" and returns 2, and then 0 follows.
        const int n = std::min<int>(size, static_cast<int>(incoming.size()));
        std::copy(incoming.begin(), incoming.begin() + n, buffer);
        incoming.erase(0, static_cast<size_t>(n));
        return n;
    }
    int take(const std::string& call, const char* data, int size)
    {
        // With a result set, the data is not added to written; otherwise the whole size is
        // accepted at once, never a part.
        if (results.count(call) != 0)
            return answer(call);
        record(call);
        written.append(data, static_cast<size_t>(size));
        return size;
    }

    SSLEngine* m_previous;
    // Keyed by the raw address, so that the pointer a handle gives back finds its owner. States
    // never freed by the handles go with the double.
    std::map<DoubleState*, std::unique_ptr<DoubleState>> m_states;
    DoubleState* m_lastState = nullptr;
    std::vector<std::unique_ptr<char>> m_contexts;
    std::set<trv_cert_data_element*> m_certData;
    trv_cert_data_element m_ownElements[1] = {{TRV_CERT_DER, nullptr, 0}};
};

}  // namespace trvtest

#endif
