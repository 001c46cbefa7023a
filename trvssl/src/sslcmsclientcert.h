// The client's key choice when a server asks for a certificate.  The
// client engine hands over the CertificateRequest's list of authority names
// (entries of a 2-byte big-endian length and that many bytes of DER Name);
// the connection then shows the application the names
// (TRV_SERVER_ISSUERS_LIST) and the keys that fit them
// (TRV_SUPPORTED_KEYS_LIST): the key database's keys whose chain holds one
// of the names, then every key found on the PKCS #11 tokens, named as
// ssltokenkeys.h says.  Tokens that want their user's PIN or to be
// inserted ask through the connection's token prompts.  The environment's
// client certificate callback then chooses: 0 takes the key the
// connection's TRV_KEY_LABEL names (a token key gets a key record of its
// own, kept with the connection), TRV_ERROR_NO_CERTIFICATE goes on without
// a key, anything else ends the handshake.
//
// cms_processServerIssuersList returns 0 to go on (with or without
// ownKey), SSL_ERR_BAD_CERTIFICATE when the application ended the
// handshake, SSL_ERR_BAD_MESSAGE for an entry that runs past the list,
// SSL_ERR_BAD_KEYFILE_LABEL when the chosen label names no key, the key's
// set-up code, SSL_ERR_BAD_DATE for a key outside its validity, or the
// code of a name that does not decode.  It lets no exception out.
//
// It works on any engine state with the fields socHandle (null on a
// legacy connection, where nothing happens), context (a key context with
// GetSupportedKeysList, GetKeyByLabel, validatorManager and
// algorithmFactory) and ownKey (a key record that can be made from a
// TRVKeyCertItem and completed with init_pkcs11).
#ifndef SSLCMSCLIENTCERT_H
#define SSLCMSCLIENTCERT_H

#include "asn_buffer.h"
#include "sslcmserror.h"
#include "ssltokenkeys.h"
#include "trvssl.h"
#include "trvtracescope.h"

#include <memory>
#include <type_traits>

// The authority names, as RFC 2253 strings, become the connection's
// server issuers list.  Throws SSL_ERR_BAD_MESSAGE (an int) for an entry
// that does not fit, a TRVASNException for a name that does not decode.
void ssl_takeServerIssuers(trv_secure_soc_handle connection, const r_buffer_t& list);

// Replaces the connection's supported keys by the list given (owned from
// here on), then appends the names of the keys on the tokens of the
// environment's PKCS #11 library.  A token that cannot be read, or whose
// prompt gives up, offers no keys.
void ssl_takeSupportedKeys(trv_secure_soc_handle connection, trv_string_list* databaseKeys);

// The answer of the environment's client certificate callback, run with
// inClientCertCallback set; the connection's chosen token key is dropped
// first.  TRV_ERROR_NO_CERTIFICATE without a callback.
int ssl_askClientCertCallback(trv_secure_soc_handle connection);

// SSL_ERR_BAD_CERTIFICATE, traced.
int ssl_applicationAbort();

// The key record for the token key the connection's TRV_KEY_LABEL names,
// made and completed for the context and kept as the connection's chosen
// token key; null when no token key has that name.
template <class Record, class Context>
Record* ssl_makeTokenKey(trv_secure_soc_handle connection, Context& context)
{
    SSLTokenKeys& keys = SSLTokenKeys::of(connection);
    const char* name = connection->defaults.keyLabel;
    const SSLTokenKeys::Found found = keys.find(name);
    if (found.item == nullptr)
        return nullptr;
    std::shared_ptr<Record> record = std::make_shared<Record>(*found.item);
    record->init_pkcs11(context.validatorManager.get(), &context.algorithmFactory, name);
    keys.chosenKey = record;
    connection->tokenSlotManager = found.slot->manager.get();
    connection->tokenKeyCertItems = found.slot->items.get();
    return record.get();
}

template <class State>
int cms_processServerIssuersList(State* state, const r_buffer_t& list)
{
    typedef typename std::remove_pointer<decltype(state->ownKey)>::type Record;
    TRVTraceScope scope("trvssl/src/sslcms", __LINE__, TRVTRACE_SSL, "cms_processServerIssuersList");
    return cms_runCaught([&]() -> int {
        trv_secure_soc_handle connection = state->socHandle;
        if (connection == nullptr)
            return 0;
        auto& context = *state->context;
        ssl_takeServerIssuers(connection, list);
        ssl_takeSupportedKeys(connection, context.GetSupportedKeysList(connection->serverIssuersList));
        if (connection->environment->clientCertCallback == nullptr)
            return 0;
        state->ownKey = nullptr;
        const int answer = ssl_askClientCertCallback(connection);
        if (answer == TRV_ERROR_NO_CERTIFICATE)
            return 0;
        if (answer != 0)
            return ssl_applicationAbort();
        Record* key = ssl_makeTokenKey<Record>(connection, context);
        if (key == nullptr)
            key = context.GetKeyByLabel(connection->defaults.keyLabel);
        if (key == nullptr)
            return SSL_ERR_BAD_KEYFILE_LABEL;
        state->ownKey = key;
        if (key->getInitError() != 0)
            return key->getInitError();
        return key->getIsMyCertValid() ? 0 : SSL_ERR_BAD_DATE;
    });
}

#endif
