// Environments: open (defaults, then the process environment), init (the
// key context) and close.
#include "sslcmserror.h"
#include "sslengine.h"
#include "sslstash.h"
#include "ssltrace.h"
#include "trv_defaultio.h"
#include "trv_envvar.h"
#include "trv_tracesetup.h"
#include "trvhandles.h"
#include "trvpkcs11manager.h"
#include "trvreturncodes.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

// Builds, prepares and tears down the record behind an environment handle. Open fills a zeroed
// record step by step and hands it out only when that succeeded; init turns its keyring, directory
// and cache settings into an engine context; close wipes the strings, deletes the context and
// frees the record. The state field and the context pointer carry progress between calls: state
// stays 0 until an init succeeds, and a failed init leaves no context, so it can be repeated.
// Init's helpers pass engine codes, 0 for success, which are converted once at the end.
const char kSource[] = "trvssl/src/trvssl";
const int kCipherInfoType = 2;
const int kCipherInfoCaller = 4;
const int kApplicationSessionCache = 101;
const uint8_t kDirectory = 1;
const uint8_t kNoPeerValidation = 2;

void setDefaults(trv_environment_handle environment)
{
    // The record comes zeroed from trv_calloc, so fields not set here start as 0 or null.
    trv_tagEnvironment(environment);
    environment->state = 0;
    environment->v2SessionTimeout = 100;
    environment->v3SessionTimeout = 86400;
    environment->v2CacheSize = 256;
    environment->v3CacheSize = 512;
    environment->validationMode = TRV_CERT_VALIDATION_FULL;
    environment->defaults.handshakeType = TRV_HANDSHAKE_CLIENT;
    // 3 is 1 for SSL 2.0 plus 2 for SSL 3.0; the remaining bit of the SSL 3.0 and TLS mask, 4,
    // stays clear.
    environment->defaults.protocolFlags = 3;
    environment->defaults.ioCallbacks = trv_defaultIoCallbacks();
}

int loadCipherSpecs(trv_environment_handle environment)
{
    vsl_cipher_info info {};
    info.callerWord = kCipherInfoCaller;
    // The null third argument makes this a pure query: a callback registered earlier stays in
    // place and, if there is one, answers instead of the built-in lists.
    int code = vsl_get_cipher_info(kCipherInfoType, &info, nullptr);
    // A callback may return strings too long for the defaults, so even an answer of 0 can end as
    // an error here.
    if (code == 0 && !trv_takeCipherSpecs(environment->defaults, info))
        code = SSL_ERR_BAD_PARAMETER;
    if (code == 0)
        return TRV_OK;
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Error: %d from vsl_get_cipher_info", code);
    return TRV_OPEN_CIPHER_ERROR;
}

// Each wipe also sets its pointer to null, so the second pass that close makes through release
// does nothing.
void wipeStrings(trv_environment_handle environment)
{
    trv_wipeText(environment->keyringPassword);
    trv_wipeText(environment->keyringFile);
    trv_wipeText(environment->keyringStash);
    trv_wipeText(environment->ldapServer);
    trv_wipeText(environment->ldapUser);
    trv_wipeText(environment->ldapPassword);
    trv_wipeText(environment->pkcs11DriverPath);
    trv_wipeText(environment->defaults.keyLabel);
}

void release(trv_environment_handle environment)
{
    // The strings go first: clearing the record would lose their pointers and leak them.
    wipeStrings(environment);
    std::memset(environment, 0, sizeof *environment);
    trv_free(environment, nullptr);
}

// A stash is read only when no password was given.
int password(trv_environment_handle environment)
{
    if (environment->keyringPassword != nullptr)
        return 0;
    // The recovered text is stored as the environment's own password, so the wipe at the end of
    // init frees it too.
    if (environment->keyringStash != nullptr)
        environment->keyringPassword = webdp_recoverstash(environment->keyringStash);
    return environment->keyringPassword != nullptr ? 0 : int(SSL_ERR_BAD_KEYFILE_PASSWORD);
}

// Without a server the validation mode has no effect.
bool directory(trv_environment_handle environment, LDAPInfo& ldap)
{
    if (environment->ldapServer == nullptr)
        return false;
    ldap = LDAPInfo {};
    // With validation off only the mode is filled in; the server's address and login stay out of
    // the structure.
    if (environment->validationMode == TRV_CERT_VALIDATION_NONE) {
        ldap.mode = kNoPeerValidation;
        return true;
    }
    ldap = LDAPInfo {environment->ldapServer, environment->ldapPort, environment->ldapUser,
                     environment->ldapPassword, kDirectory};
    return true;
}

int buildContext(trv_environment_handle environment)
{
    const KeyFileInfo keyFile {environment->keyringFile, environment->keyringPassword};
    LDAPInfo ldap;
    const bool withDirectory = directory(environment, ldap);
    const SessionCacheInfo sessionCache {environment->v2SessionTimeout, environment->v3SessionTimeout,
                                         environment->v2CacheSize, environment->v3CacheSize};
    SSLEngine& engine = ssl_engine();
    // The lambda itself returns 0, so a nonzero code comes from cms_runCaught. A null context
    // without a code is reported below as missing memory.
    const int code = cms_runCaught([&] {
        environment->context = engine.newContext(keyFile, withDirectory ? &ldap : nullptr, sessionCache, environment);
        return 0;
    });
    if (code != 0)
        return code;
    return environment->context != nullptr ? 0 : int(SSL_ERR_NO_MEMORY);
}

int deleteContext(trv_environment_handle environment)
{
    TRVContext* context = environment->context;
    // Cleared before the deletion, so that one that fails is not repeated on the same pointer.
    environment->context = nullptr;
    if (context == nullptr)
        return 0;
    SSLEngine& engine = ssl_engine();
    return cms_runCaught([&] {
        engine.deleteContext(context);
        return 0;
    });
}

// The context the application session cache could not join is dropped
// again: a failed init leaves the environment open and without a context.
int installSessionCache(trv_environment_handle environment)
{
    if (environment->sidCacheCallbacks.get == nullptr)
        return 0;
    const int code = ssl_engine().sidCacheUserSet(environment->context, &environment->sidCacheCallbacks,
                                                  kApplicationSessionCache);
    // The result of this deletion is dropped: the caller needs the code that made init fail.
    if (code != 0)
        deleteContext(environment);
    return code;
}

int initialise(trv_environment_handle environment)
{
    int code = password(environment);
    // A missing file name outranks a password error: with neither given, the code is
    // SSL_ERR_KEYRING_OPEN.
    if (environment->keyringFile == nullptr)
        code = SSL_ERR_KEYRING_OPEN;
    if (code == 0)
        code = buildContext(environment);
    if (code == 0)
        code = installSessionCache(environment);
    return code;
}

// Connections may still hold the manager's slots; it goes after the
// context, which was the last to use it.
void releasePKCS11Manager(trv_environment_handle environment)
{
    TRVPKCS11Manager* manager = environment->pkcs11Manager;
    environment->pkcs11Manager = nullptr;
    // An exception stops here, so that close still goes on to free the record and clear the
    // handle.
    try {
        delete manager;
    } catch (...) {
        cms_traceUnknownException();
    }
}

}  // namespace

int trv_environment_open(trv_environment_handle* environment)
{
    trv_setUpTrace();
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_environment_open");
    if (environment == nullptr)
        return TRV_INVALID_HANDLE;
    auto* record = static_cast<trv_environment_handle>(trv_calloc(1, sizeof(trv_environment_record), nullptr));
    if (record == nullptr)
        return TRV_INSUFFICIENT_STORAGE;
    setDefaults(record);
    const int result = loadCipherSpecs(record);
    // Runs after the defaults so that variables can replace them. It also runs when the cipher
    // specs failed; release then frees the strings the record holds.
    trv_applyEnvironmentVariables(record);
    if (result != TRV_OK) {
        release(record);
        return result;
    }
    *environment = record;
    return TRV_OK;
}

int trv_environment_init(trv_environment_handle handle)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_environment_init");
    trv_environment_handle environment = trv_asEnvironment(handle);
    if (environment == nullptr)
        return TRV_INVALID_HANDLE;
    if (environment->state != 0)
        return TRV_INVALID_STATE;
    const int code = initialise(environment);
    // Every init takes the password: the environment keeps none afterwards.
    trv_wipeText(environment->keyringPassword);
    // The state is still 0 here, so the caller may init again, but must supply the password anew
    // unless a stash is set.
    if (code != 0)
        return old2newerr(code);
    environment->state = 1;
    return TRV_OK;
}

int trv_environment_close(trv_environment_handle* handle)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_environment_close");
    trv_environment_handle environment = handle != nullptr ? trv_asEnvironment(*handle) : nullptr;
    if (environment == nullptr)
        return TRV_INVALID_HANDLE;
    wipeStrings(environment);
    const int code = deleteContext(environment);
    releasePKCS11Manager(environment);
    release(environment);
    *handle = nullptr;
    // The record is gone and the handle null even when the deletion failed, so a second close
    // after TRV_CLOSE_FAILED gets TRV_INVALID_HANDLE.
    if (code == 0)
        return TRV_OK;
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Return value: %d from delete TRVContext", code);
    return TRV_CLOSE_FAILED;
}
