// What the API answers about a key label over a key context: the subject
// name of the key, its certificate data and whether a password is the key
// database's.  A null label names the context's default key.
//
// The functions work on any key context with GetKeyByLabel, whose key
// records answer getSubjectDN, getOwnCertData, getOwnCertDataCount,
// getInitError, getIsMyCertValid and getIsPasswordValid.
#ifndef SSLCMSLABEL_H
#define SSLCMSLABEL_H

#include "sslcmserror.h"
#include "sslerr.h"
#include "trvssl.h"
#include "trvtracescope.h"

// A trv_malloc copy of text ("" for null); std::bad_alloc without memory.
char* ssl_copyText(const char* text);

// With a connection: drops the certificate data the connection kept for
// an earlier question, then, when a key found on the connection's tokens
// has the name, keeps that key's certificate data (ownCertData) and hands
// it out.  False when the connection has no such key.
bool ssl_tokenCertByLabel(trv_secure_soc_handle connection, const char* label, trv_cert_data_element** elements,
                          unsigned* count);

// A copy of the subject name of the label's key, which the caller frees
// with trv_free; null when there is no such key.  Exhausted memory raises
// std::bad_alloc.
template <class Context>
char* cms_getDN(const Context* context, const char* label)
{
    const auto* record = context != nullptr ? context->GetKeyByLabel(label) : nullptr;
    return record != nullptr ? ssl_copyText(record->getSubjectDN()) : nullptr;
}

// The certificate data of the label's key: a key on the connection's
// tokens (when a connection is given), else a key of the context.  The
// array stays the connection's or the key record's.  0 or the key's set-up
// code; null, 0 and SSL_ERR_BAD_KEYFILE_LABEL when no key has the label.
template <class Context>
int cms_getCertByLabel(const Context* context, const char* label, trv_cert_data_element** elements, unsigned* count,
                       trv_secure_soc_handle connection)
{
    if (connection != nullptr && ssl_tokenCertByLabel(connection, label, elements, count))
        return 0;
    const auto* record = context != nullptr ? context->GetKeyByLabel(label) : nullptr;
    *elements = record != nullptr ? record->getOwnCertData() : nullptr;
    *count = record != nullptr ? record->getOwnCertDataCount() : 0;
    return record != nullptr ? record->getInitError() : SSL_ERR_BAD_KEYFILE_LABEL;
}

// 0 when the label's key is usable, within its validity and the password
// is the key database's; else SSL_ERR_BAD_KEYFILE_LABEL, the key's set-up
// code, SSL_ERR_BAD_DATE or SSL_ERR_BAD_KEYFILE_PASSWORD, in that order.
template <class Context>
int cms_validatePassword(const Context* context, const char* label, const char* password)
{
    TRVTraceScope scope("trvssl/src/sslcms", __LINE__, TRVTRACE_SSL, "cms_validatePassword");
    return cms_runCaught([&]() -> int {
        const auto* record = context != nullptr ? context->GetKeyByLabel(label) : nullptr;
        if (record == nullptr)
            return SSL_ERR_BAD_KEYFILE_LABEL;
        if (record->getInitError() != 0)
            return record->getInitError();
        if (!record->getIsMyCertValid())
            return SSL_ERR_BAD_DATE;
        return record->getIsPasswordValid(password) ? 0 : SSL_ERR_BAD_KEYFILE_PASSWORD;
    });
}

#endif
