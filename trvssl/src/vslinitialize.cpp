// The process-wide key context of the legacy interface: built from an init
// record, closed again, and asked for the subject name of a key label.
#include "sslcmserror.h"
#include "sslengine.h"
#include "sslstash.h"
#include "trv_tracesetup.h"
#include "trvhandles.h"
#include "trvtracescope.h"
#include "vslcontext.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

const char kSource[] = "trvssl/src/vsl";
const uint32_t kSSLv2 = 1;
const uint32_t kSSLv3 = 2;
const int32_t kV2MaximumTimeout = 100;
const int32_t kV3MaximumTimeout = 86400;
const int32_t kV2CacheSize = 256;
const int32_t kV3CacheSize = 512;
const int32_t kNoTimeout = -1;
const int32_t kDirectoryEnabled = 1;
const int32_t kNoPeerValidation = 3;
const uint8_t kDirectory = 1;
const uint8_t kValidationOff = 2;

TRVContext* s_context = nullptr;
uint32_t s_protocols = 0;

struct ProtocolName {
    const char* name;
    uint32_t protocols;
};

const ProtocolName kProtocolNames[] = {
    {"SSLV2", kSSLv2}, {"SSL20", kSSLv2}, {"SSLV3", kSSLv3}, {"SSL30", kSSLv3}, {"ALL", kSSLv2 | kSSLv3},
};

bool blank(char c)
{
    return std::isblank(static_cast<unsigned char>(c)) != 0;
}

// The protocols of the name's first blank-separated word in any case; 0
// for an unknown word.
uint32_t protocolsOf(const char* name)
{
    if (name == nullptr)
        return 0;
    while (blank(*name))
        ++name;
    std::string word;
    for (; *name != '\0' && !blank(*name); ++name)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(*name)));
    for (const ProtocolName& row : kProtocolNames) {
        if (word == row.name)
            return row.protocols;
    }
    return 0;
}

// 1..maximum is taken, 0 stands for the maximum and -1 for no lifetime.
bool takeTimeout(int32_t value, int32_t maximum, int32_t& seconds)
{
    if (value < kNoTimeout || value > maximum)
        return false;
    seconds = value == 0 ? maximum : value == kNoTimeout ? 0 : value;
    return true;
}

bool directory(const vsl_init_data& data, LDAPInfo& ldap)
{
    if (data.ldapEnabled != kDirectoryEnabled)
        return false;
    ldap = LDAPInfo {};
    if (data.ldapAuthKind == kNoPeerValidation)
        ldap.mode = kValidationOff;
    else
        ldap = LDAPInfo {data.ldapServer, data.ldapPort, data.ldapUser, data.ldapPassword, kDirectory};
    return true;
}

// The password read from a stash when the caller gave none, wiped and
// freed whichever way the initialisation ends.
class StashedPassword {
public:
    explicit StashedPassword(const vsl_init_data& data)
    {
        if (data.keyringPassword == nullptr && data.keyringStash != nullptr)
            m_text = webdp_recoverstash(data.keyringStash);
    }
    ~StashedPassword() { trv_wipeText(m_text); }
    StashedPassword(const StashedPassword&) = delete;
    StashedPassword& operator=(const StashedPassword&) = delete;

    const char* text() const { return m_text; }

private:
    char* m_text = nullptr;
};

int buildContext(const KeyFileInfo& keyFile, const LDAPInfo* ldap, const SessionCacheInfo& sessionCache)
{
    SSLEngine& engine = ssl_engine();
    TRVContext* context = nullptr;
    const int code = cms_runCaught([&] {
        context = engine.newContext(keyFile, ldap, sessionCache, nullptr);
        return 0;
    });
    if (code != 0)
        return code;
    if (context == nullptr)
        return SSL_ERR_NO_MEMORY;
    s_context = context;
    return 0;
}

// The protocols and the context change together, and only when the
// context could be built.
int initialise(const vsl_init_data& data)
{
    if (data.keyringPassword == nullptr && data.keyringStash == nullptr)
        return SSL_ERR_KEYRING_OPEN;
    const StashedPassword stashed(data);
    if (data.keyringFile == nullptr || data.keyringFile[0] == '\0')
        return SSL_ERR_KEYRING_OPEN;
    const uint32_t protocols = protocolsOf(data.protocolName);
    if (protocols == 0)
        return VSL_ERR_BAD_PROTOCOL_NAME;
    // A family left out keeps its default lifetime; no connection uses it.
    SessionCacheInfo sessionCache {kV2MaximumTimeout, kV3MaximumTimeout, kV2CacheSize, kV3CacheSize};
    if ((protocols & kSSLv2) != 0 && !takeTimeout(data.v2Timeout, kV2MaximumTimeout, sessionCache.v2SessionTimeout))
        return VSL_ERR_BAD_V2_TIMEOUT;
    if ((protocols & kSSLv3) != 0 && !takeTimeout(data.v3Timeout, kV3MaximumTimeout, sessionCache.v3SessionTimeout))
        return VSL_ERR_BAD_V3_TIMEOUT;
    const char* password = data.keyringPassword != nullptr ? data.keyringPassword : stashed.text();
    // The key context refuses a missing password as a bad parameter.
    if (password == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    LDAPInfo ldap;
    const bool withDirectory = directory(data, ldap);
    const int code = buildContext(KeyFileInfo {data.keyringFile, password}, withDirectory ? &ldap : nullptr,
                                  sessionCache);
    if (code == 0)
        s_protocols = protocols;
    return code;
}

}  // namespace

TRVContext* vsl_context()
{
    return s_context;
}

uint32_t vsl_protocols()
{
    return s_protocols;
}

int vsl_initialize(const vsl_init_data* data)
{
    trv_setUpTrace();
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_initialize");
    if (data == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    return initialise(*data);
}

int vsl_close()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_close");
    TRVContext* context = s_context;
    s_context = nullptr;
    if (context == nullptr)
        return 0;
    SSLEngine& engine = ssl_engine();
    return cms_runCaught([&] {
        engine.deleteContext(context);
        return 0;
    });
}

char* vsl_get_dn_by_label(const char* label)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_get_dn_by_label");
    if (s_context == nullptr)
        return nullptr;
    SSLEngine& engine = ssl_engine();
    char* name = nullptr;
    cms_runCaught([&] {
        name = engine.cms_getDN(s_context, label);
        return 0;
    });
    return name;
}
