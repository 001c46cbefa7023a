// TRVContext: the key and certificate context of an environment, built once
// from its key database and then shared, read-only, by its connections: the
// own keys by label with the default key, the CA names a certificate
// request announces, the validators that judge peers over the database's
// trusted certificates and CRLs (and the directory's CRLs), the session-ID
// cache, the crypto providers (software first, then each token) and the
// temporary RSA key of export key exchange.
//
// The key database is read whole while the context is built and closed
// again; it is never written.  A construction that fails releases what it
// made and throws a TRVException, exhausted memory or an int engine code.
#ifndef SSLCTX_H
#define SSLCTX_H

#include "sslengine.h"
#include "sslkeyvector.h"
#include "sslrsatempkeyring.h"
#include "trvbuffer.h"
#include "trvkrycompositealgorithmfactory.h"

#include <cstdint>
#include <memory>
#include <vector>

class SSLSIDCache;
class TRVDataSource;
class TRVDBManager;
class TRVKeyRecord;
class TRVVALManager;

struct TRVContext {
    typedef TRVRSATempKeyRing::Clock Clock;
    static long systemClock();

    // environment may be null (the legacy context); it gives the token
    // library and keeps the token manager.
    TRVContext(const KeyFileInfo& keyFileInfo, const LDAPInfo* ldapInfo, const SessionCacheInfo& sessionCacheInfo,
               trv_environment_handle environment, Clock clock = &TRVContext::systemClock);
    ~TRVContext();
    TRVContext(const TRVContext&) = delete;
    TRVContext& operator=(const TRVContext&) = delete;

    // The record of the label (the one read last of equal labels), or with
    // a null label the default key; null when there is none.
    TRVKeyRecord* GetKeyByLabel(const char* label) const;
    // A new list (the caller frees it) of the labels whose chain holds one
    // of the names; null when none does.
    trv_string_list* GetSupportedKeysList(const trv_string_list* caNames) const;

    SSLSIDCache* sidCache;
    std::unique_ptr<TRVVALManager> validatorManager;
    TRVKRYCompositeAlgorithmFactory algorithmFactory;
    TRVKeyVector keyVector;
    int32_t defaultKeyIndex;
    int32_t lastKeyIndex;
    int32_t peerValidationOff;
    TRVBuffer caNamesList;
    std::unique_ptr<TRVRSATempKeyRing> rsaTempKeyPair;
    // The memory sources and the directory's; they outlive the validators.
    std::vector<std::unique_ptr<TRVDataSource> > dataSources;

private:
    void build(const KeyFileInfo& keyFileInfo, const LDAPInfo* ldapInfo, trv_environment_handle environment);
    void attachTokens(trv_environment_handle environment);
    TRVDataSource* connectDirectory(const LDAPInfo& ldapInfo, int& usable);
    void walkDB(TRVDBManager& database, const char* password, TRVDataSource* directory, int directoryUsable);
};

#endif
