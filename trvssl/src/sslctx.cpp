#include "sslctx.h"

#include "sslcmserror.h"
#include "sslextra.h"
#include "sslkey.h"
#include "sslsidcachecalls.h"
#include "ssltrace.h"
#include "ssldatasrcldap.h"
#include "trvdbconnectinfo.h"
#include "trvdbmanager.h"
#include "trvdirconnectinfo.h"
#include "trvdirmanager.h"
#include "trverrorcodes.h"
#include "trvexception.h"
#include "trvkryutility.h"
#include "trvpath.h"
#include "trvpkcs11manager.h"
#include "trvtracescope.h"
#include "trvvalmanager.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

const char kSource[] = "trvssl/src/sslctx";
const int kTempKeyBits = 512;
const int kInitialKeys = 20;
const int kKeyGrowth = 10;
const uint8_t kNoPeerValidation = 2;

[[noreturn]] void invalidArgument(int line, const char* what)
{
    throw TRVException(kSource, line, TRV_ERR_INVALID_ARGUMENT, what);
}

r_buffer_t viewOf(const TRVBuffer& buffer)
{
    return r_buffer_t(buffer.getValue(), buffer.getLength());
}

// The companion files' extensions as the key-management library derives
// them: a key file that already bears one gets it twice (keys.rdb has the
// request file keys.rdb.rdb), so no companion is the key file itself.
std::string companionExtension(const std::string& keyExtension, const char* suffix)
{
    return keyExtension == suffix ? keyExtension + suffix : std::string(suffix);
}

// The database of the key file name: the path without its extension, and
// the extension with its dot.  Longer than the path limit is refused.
void splitKeyFileName(const char* keyFileName, std::string& base, std::string& extension)
{
    char full[TRV_PATH_MAX];
    char part[TRV_PATH_MAX];
    if (trv_fullpath(full, keyFileName) == nullptr || trv_basename(part, full) == nullptr)
        invalidArgument(__LINE__, "keyFileName");
    base = part;
    if (trv_extnname(part, full) == nullptr)
        invalidArgument(__LINE__, "keyFileName");
    extension = part;
}

void traceManager(TRVPKCS11Manager& manager)
{
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "PKCS11 DLL Name: %s", manager.getDllName().c_str());
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "PKCS11 Version: %s", manager.getVersion().c_str());
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "PKCS11 Library Description: %s",
              manager.getLibraryDescription().c_str());
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "PKCS11 Manufacturer: %s", manager.getManufacturer().c_str());
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "PKCS11 Slot Count: %u", manager.getSlotCount());
}

// The manager an earlier, failed init stored goes before a new one comes.
void releaseManager(trv_environment_handle environment)
{
    TRVPKCS11Manager* earlier = environment->pkcs11Manager;
    environment->pkcs11Manager = nullptr;
    delete earlier;
}

// A present token that was never initialised (a library's free slot)
// opens no session: asking for the login state opens one, so such a slot
// raises here and is passed over like one whose attach fails.
bool hasToken(TRVPKCS11Manager& manager, unsigned long slot)
{
    const std::unique_ptr<TRVSlotManager> slotManager(manager.getSlotManager(slot, 0));
    if (slotManager == nullptr || !slotManager->isTokenPresent())
        return false;
    slotManager->isLogInRequired();
    return true;
}

}  // namespace

long TRVContext::systemClock()
{
    return static_cast<long>(std::time(nullptr));
}

TRVContext::TRVContext(const KeyFileInfo& keyFileInfo, const LDAPInfo* ldapInfo,
                       const SessionCacheInfo& sessionCacheInfo, trv_environment_handle environment, Clock clock)
    : sidCache(nullptr), keyVector(kInitialKeys, kKeyGrowth), defaultKeyIndex(-1), lastKeyIndex(0),
      peerValidationOff(0)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVContext::TRVContext(ctor)");
    sidCache = CreateSIDCache(sessionCacheInfo);
    if (sidCache == nullptr)
        throw std::bad_alloc();
    try {
        algorithmFactory.attachImpl(TRVKRYAttachInfo::SOFTWARE());
        rsaTempKeyPair.reset(new TRVRSATempKeyRing(&algorithmFactory, kTempKeyBits, std::move(clock)));
        build(keyFileInfo, ldapInfo, environment);
    } catch (...) {
        // The members release the rest as the constructor is left.
        DeleteSIDCache(sidCache);
        sidCache = nullptr;
        validatorManager.reset();
        throw;
    }
}

TRVContext::~TRVContext()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVContext::~TRVContext(dtor)");
    DeleteSIDCache(sidCache);
    // The validators go before the sources they were made over.
    validatorManager.reset();
}

void TRVContext::build(const KeyFileInfo& keyFileInfo, const LDAPInfo* ldapInfo, trv_environment_handle environment)
{
    if (environment != nullptr && environment->pkcs11DriverPath != nullptr)
        attachTokens(environment);
    if (keyFileInfo.keyFileName == nullptr)
        invalidArgument(__LINE__, "keyFileName");
    if (keyFileInfo.keyFilePassword == nullptr)
        invalidArgument(__LINE__, "keyFilePassword");
    std::string base;
    std::string extension;
    splitKeyFileName(keyFileInfo.keyFileName, base, extension);
    const TRVBuffer password = TRVKRYUtility::getPasswordAsBuffer(keyFileInfo.keyFilePassword);
    const TRVDBConnectInfo::FILE connectInfo(
        TRVConstString(base.c_str()), viewOf(password), TRVDBConnectInfo::CONNECTTYPE_OPEN,
        TRVDBConnectInfo::ACCESSMODE_READONLY, &algorithmFactory, TRVConstString(extension.c_str()),
        TRVConstString(companionExtension(extension, ".rdb").c_str()),
        TRVConstString(companionExtension(extension, ".crl").c_str()));
    TRVDataSource* directory = nullptr;
    int directoryUsable = 0;
    if (ldapInfo != nullptr && ldapInfo->mode == kNoPeerValidation)
        peerValidationOff = 1;
    else if (ldapInfo != nullptr)
        directory = connectDirectory(*ldapInfo, directoryUsable);
    std::unique_ptr<TRVDBManager> database(TRVDBManager::connectDB(connectInfo));
    if (database->hasDBPasswordExpired())
        throw int(SSL_ERR_KEYFILE_CERT_EXPIRED);
    walkDB(*database, keyFileInfo.keyFilePassword, directory, directoryUsable);
}

// The software provider comes first; each slot's token after it, in the
// library's slot order.  A slot without a token, or whose token cannot be
// attached, is traced and passed over.
void TRVContext::attachTokens(trv_environment_handle environment)
{
    releaseManager(environment);
    try {
        environment->pkcs11Manager = TRVPKCS11Manager::connectPKCS11(environment->pkcs11DriverPath);
    } catch (const TRVException& e) {
        cms_traceException(e);
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Error: %d connecting to PKCS11 driver", e.getError());
        throw;
    }
    TRVPKCS11Manager& manager = *environment->pkcs11Manager;
    traceManager(manager);
    if (manager.getSlotCount() == 0)
        return;
    std::vector<unsigned long> slots;
    manager.getSlotList(slots);
    TRVKRYAttachInfo::PKCS11 info(manager.getDllName(), 0, TRVBuffer());
    for (unsigned long slot : slots) {
        try {
            if (!hasToken(manager, slot)) {
                ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "PKCS11 slot %lu has no token", slot);
                continue;
            }
            info.setSlotId(slot);
            algorithmFactory.attachImpl(info);
        } catch (const TRVException& e) {
            cms_traceException(e);
            ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Error: %d attaching PKCS11 slot %lu", e.getError(),
                      slot);
        }
    }
}

// The directory's source, kept by the context; usable is what the
// directory answers when its connection is tried (0 when trying raises).
TRVDataSource* TRVContext::connectDirectory(const LDAPInfo& ldapInfo, int& usable)
{
    if (ldapInfo.server == nullptr)
        invalidArgument(__LINE__, "ldapInfoPtr->server");
    const TRVBuffer password = TRVKRYUtility::getPasswordAsBuffer(ldapInfo.password != nullptr ? ldapInfo.password : "");
    const TRVDIRConnectInfo::LDAP connectInfo(TRVConstString(ldapInfo.server), ldapInfo.port,
                                              TRVConstString(ldapInfo.user != nullptr ? ldapInfo.user : ""),
                                              viewOf(password), TRVDIRConnectInfo::LDAPVERSION_2,
                                              TRVDIRConnectInfo::ERRORLEVEL_STRICT);
    std::unique_ptr<TRVDIRManager> manager(TRVDIRManager::connectDIR(connectInfo));
    try {
        usable = manager->validateConnection();
    } catch (const TRVException& e) {
        cms_traceException(e);
        usable = 0;
    }
    std::unique_ptr<TRVDataSource> source(new LDAPDataSource(manager.get()));
    manager.release();
    dataSources.push_back(std::move(source));
    return dataSources.back().get();
}

TRVKeyRecord* TRVContext::GetKeyByLabel(const char* label) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVContext::GetKeyByLabel");
    if (label == nullptr)
        return keyVector.get(defaultKeyIndex);
    for (int i = lastKeyIndex; i >= 0; --i) {
        TRVKeyRecord* record = keyVector.get(i);
        if (record != nullptr && record->getLabel() != nullptr && std::strcmp(record->getLabel(), label) == 0)
            return record;
    }
    return nullptr;
}

trv_string_list* TRVContext::GetSupportedKeysList(const trv_string_list* caNames) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVContext::GetSupportedKeysList");
    trv_string_list* labels = nullptr;
    for (int i = lastKeyIndex; i >= 0; --i) {
        const TRVKeyRecord* record = keyVector.get(i);
        if (record != nullptr && record->getLabel() != nullptr &&
            ssl_listIntersect(caNames, record->getChainSubjects()) == 0)
            labels = ssl_listAppend(labels, record->getLabel());
    }
    return labels;
}
