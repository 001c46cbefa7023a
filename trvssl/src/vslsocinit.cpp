// Setting up a legacy connection from its record: the checks, an engine
// state over the process-wide key context carried by the application's
// socket functions, the handshake (with the blocking guard around it) and
// what the record and the session details show afterwards.  A set-up that
// fails leaves no state behind and reports why in the record's status.
#include "asn_buffer.h"
#include "sslcmserror.h"
#include "sslengine.h"
#include "ssltrace.h"
#include "trv_defaultio.h"
#include "trvbase.h"
#include "trvbuffer.h"
#include "trvhandles.h"
#include "trvtracescope.h"
#include "vslcell.h"
#include "vslcontext.h"
#include "vslsocketblock.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

const char kSource[] = "trvssl/src/vsl";
const int kClient = 0;
const int kServer = 1;
const int kServerClientAuth = 2;
const int kClientWithoutKey = 3;
const uint32_t kSSLv3 = 2;
const int kV3SessionType = 30;
const char kSSLV2[] = "SSLV2";
const char kSSLV3[] = "SSLV3";
const char kHexDigits[] = "0123456789ABCDEF";

// The codes a set-up reports as they are; any other reads as -99.
const int kReportedCodes[] = {12,  5,   4,   -1,  -2,  -4,  -6,  -10, -11, -12, -13, -14, -15, -16, -17,
                              -18, -20, -21, -22, -23, -24, -25, -26, -34, -40, -41, -42, -43, -44, -45};

bool reported(int code)
{
    return std::find(std::begin(kReportedCodes), std::end(kReportedCodes), code) != std::end(kReportedCodes);
}

struct CellRelease {
    void operator()(vsl_soc_cell* cell) const { trv_free(cell, nullptr); }
};
using Cell = std::unique_ptr<vsl_soc_cell, CellRelease>;

// A handshake result counts bytes on success.
int handshakeCode(int result)
{
    return std::min(result, 0);
}

class SetUp {
public:
    SetUp(vsl_soc_init_data& data, const zuvo_user_context* user)
        : m_data(data), m_user(user), m_engine(ssl_engine())
    {
    }
    // A state not handed over in a cell goes with the set-up.
    ~SetUp()
    {
        if (m_state != nullptr)
            m_engine.SSLV3_Destroy(m_state, 1);
    }
    SetUp(const SetUp&) = delete;
    SetUp& operator=(const SetUp&) = delete;

    // The handle, or null with the code.
    vsl_soc_handle run(int& code)
    {
        code = checks();
        if (code == 0)
            code = create();
        if (code == 0)
            code = attach();
        if (m_state != nullptr)
            code = ownKey(code);
        if (m_state != nullptr) {
            const VSLBlockingGuard guard(m_data.socket);
            if (code == 0)
                code = handshake();
        }
        if (code != 0)
            return nullptr;
        Cell cell(static_cast<vsl_soc_cell*>(trv_calloc(1, sizeof(vsl_soc_cell), nullptr)));
        if (cell == nullptr || !describe()) {
            code = SSL_ERR_NO_MEMORY;
            return nullptr;
        }
        record();
        cell->state = m_state;
        m_state = nullptr;
        return cell.release();
    }

private:
    vsl_io_function readFunction() const { return m_user != nullptr ? m_user->read : m_data.readFunction; }
    vsl_io_function writeFunction() const { return m_user != nullptr ? m_user->write : m_data.writeFunction; }

    int checks() const
    {
        if (m_data.handshakeType < kClient || m_data.handshakeType > kClientWithoutKey)
            return SSL_ERR_BAD_SEC_TYPE;
        if (vsl_context() == nullptr)
            return SSL_ERR_INITIALIZATION_FAILED;
        if (writeFunction() == nullptr)
            return SSL_ERR_NO_WRITE_FUNCTION;
        if (readFunction() == nullptr)
            return SSL_ERR_NO_READ_FUNCTION;
        return 0;
    }

    int create()
    {
        m_state = m_engine.SSLV3_Create(m_data.socket, static_cast<int>(vsl_protocols()));
        if (m_state == nullptr)
            return SSL_ERR_HANDLE_CREATION_FAILED;
        m_engine.setContext(m_state, vsl_context());
        return m_engine.ssl_InitCipherSuites(m_data.v3CipherSpecs, m_data.v2CipherSpecs, m_state);
    }

    uint32_t peerAddress() const
    {
        if (m_user == nullptr)
            return trv_defaultGetPeerId(m_data.socket, nullptr);
        return m_user->getPeerId != nullptr ? m_user->getPeerId(m_data.socket) : 0;
    }

    // The session store, the details record and the transport, each a
    // small allocation whose failure is exhausted memory.
    int attach()
    {
        m_info = m_engine.newPeerCertInfo(m_state);
        if (m_info == nullptr)
            return SSL_ERR_NO_MEMORY;
        const bool isServer = m_data.handshakeType == kServer || m_data.handshakeType == kServerClientAuth;
        if (m_engine.attachConnection(m_state, nullptr, peerAddress(), isServer) != 0)
            return SSL_ERR_NO_MEMORY;
        m_engine.setSocketFunctions(m_state, readFunction(), writeFunction());
        return 0;
    }

    // A client without a key of its own is a client to the application
    // from here on; every other side takes its key from the label.
    int ownKey(int code)
    {
        if (m_data.handshakeType == kClientWithoutKey) {
            m_data.handshakeType = kClient;
            return code;
        }
        return code == 0 ? m_engine.cms_setSSLInfo(m_data.keyLabel, m_data.handshakeType, m_state) : code;
    }

    int handshake()
    {
        int code = m_engine.createHandshakeHashes(m_state);
        if (code == 0)
            code = handshakeCode(m_engine.SSLV3_Handshake(m_state, m_data.handshakeType));
        if (code == 0 && needsStepUp())
            code = stepUp();
        return code;
    }

    bool needsStepUp() const
    {
        const SSLStateFacts facts = m_engine.facts(m_state);
        return !facts.isServer && (facts.enabledProtocols & kSSLv3) != 0 && facts.stepUpApproved;
    }

    // A server whose certificate allows step-up gets a second handshake
    // with the strong suites; a ClientHello that cannot go out ends it with
    // its own code.
    int stepUp()
    {
        m_engine.sidCacheDeleteEntry(m_state, kV3SessionType);
        int code = m_engine.ssl_CreateStepUpCipherSuites(m_state,
                                                        m_data.v3CipherSpecs != nullptr ? m_data.v3CipherSpecs : "");
        if (code != 0)
            return code;
        m_engine.SSLV3_Destroy(m_state, 0);
        m_info = m_engine.newPeerCertInfo(m_state);
        if (m_info == nullptr)
            return SSL_ERR_NO_MEMORY;
        code = m_engine.SendV3ClientHello(m_state);
        if (code != 0)
            return code;
        return handshakeCode(m_engine.SSL_Receive(m_state, nullptr, 0));
    }

    // A trv_malloc copy of the Base64 text of the bytes, when there are
    // bytes and their text is not empty; false only when memory runs out.
    bool base64(const unsigned char* bytes, int length, char*& text, int32_t* textLength)
    {
        if (bytes == nullptr || length <= 0)
            return true;
        TRVBuffer encoded;
        if (m_engine.cms_encodeData_BASE64(r_buffer_t(bytes, static_cast<unsigned long>(length)), &encoded) != 0
            || encoded.getLength() == 0)
            return true;
        text = trv_copyBytes(reinterpret_cast<const char*>(encoded.getValue()), encoded.getLength());
        if (textLength != nullptr)
            *textLength = text != nullptr ? static_cast<int32_t>(encoded.getLength()) : 0;
        return text != nullptr;
    }

    // A resumed session's names come from the cache; damaged cached names
    // leave them absent, not the connection.
    bool describe()
    {
        int length = 0;
        const unsigned char* id = m_engine.GetSessionID(m_state, &length);
        if (!base64(id, length, m_info->sessionIdBase64, nullptr))
            return false;
        const unsigned char* certificate = m_engine.GetPeerCert(m_state, &length);
        if (!base64(certificate, length, m_info->peerCertBase64, &m_info->peerCertBase64Length))
            return false;
        const bool isNew = m_engine.isNewSession(m_state);
        if (!isNew)
            m_engine.restorePeerCertInfo(m_state);
        m_info->newSession = isNew ? 1 : 0;
        m_data.sessionInfo = m_info;
        return true;
    }

    void record()
    {
        const SSLStateFacts facts = m_engine.facts(m_state);
        if (facts.versionMajor == 2) {
            m_data.protocolUsed = kSSLV2;
            std::memcpy(m_data.v2CipherUsed, facts.cipherCode, sizeof m_data.v2CipherUsed);
        } else if (facts.versionMajor == 3) {
            m_data.protocolUsed = kSSLV3;
            m_data.v3CipherUsed[0] = kHexDigits[facts.cipherCode[1] >> 4];
            m_data.v3CipherUsed[1] = kHexDigits[facts.cipherCode[1] & 0x0F];
        }
    }

    vsl_soc_init_data& m_data;
    const zuvo_user_context* m_user;
    SSLEngine& m_engine;
    SSLState* m_state = nullptr;
    vsl_session_info* m_info = nullptr;
};

int statusOf(int code)
{
    if (code == 0 || reported(code))
        return code;
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "UNKNOWN_ERROR set: return value %d is unknown.", code);
    return SSL_ERR_UNKNOWN;
}

vsl_soc_handle secureSocInit(vsl_soc_init_data* data, const zuvo_user_context* user)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "original_vsl_secure_soc_init");
    if (data == nullptr)
        return nullptr;
    vsl_soc_handle handle = nullptr;
    const int code = cms_runCaught([&] {
        int result = 0;
        SetUp setUp(*data, user);
        handle = setUp.run(result);
        return result;
    });
    data->status = statusOf(code);
    return handle;
}

}  // namespace

vsl_soc_handle vsl_secure_soc_init(vsl_soc_init_data* data)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_secure_soc_init");
    return secureSocInit(data, nullptr);
}

vsl_soc_handle zuvo_secure_soc_init(vsl_soc_init_data* data, const zuvo_user_context* user)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "zuvo_secure_soc_init");
    return secureSocInit(data, user);
}
