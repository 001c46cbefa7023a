// What the trv_ functions share about the two handle records: telling them
// apart, and the strings they own.
#ifndef TRVHANDLES_H
#define TRVHANDLES_H

#include "trvssl.h"

#include <cstddef>

// A connection whose handshake failed: only close is left for it.
const uint8_t TRV_CONNECTION_FAILED = 2;

// The record behind handle when its tag is that kind's, else null.
trv_environment_handle trv_asEnvironment(void* handle);
trv_secure_soc_handle trv_asConnection(void* handle);

void trv_tagEnvironment(trv_environment_handle environment);
void trv_tagConnection(trv_secure_soc_handle connection);

// A trv_malloc copy of length bytes with a NUL behind them; null when
// there is no memory.
char* trv_copyBytes(const char* data, size_t length);

// Overwrites, frees and forgets a string the record owns (its bytes up to
// the NUL), or the given number of bytes.
void trv_wipeText(char*& text);
void trv_wipeBytes(char*& bytes, size_t length);

// Empties a fixed cipher-spec array of capacity bytes and copies length
// bytes and a NUL into it; false, with the array as it was, when they do
// not fit.  Never cut: a cut list would offer other ciphers than asked.
bool trv_setCipherSpecs(char* field, size_t capacity, const char* data, size_t length);

// Runs the answer for the handle's kind; TRV_INVALID_HANDLE for neither.
template <class OnEnvironment, class OnConnection>
int trv_dispatch(void* handle, OnEnvironment onEnvironment, OnConnection onConnection)
{
    if (trv_environment_handle environment = trv_asEnvironment(handle))
        return onEnvironment(environment);
    if (trv_secure_soc_handle connection = trv_asConnection(handle))
        return onConnection(connection);
    return TRV_INVALID_HANDLE;
}

// Takes both strings of a cipher-info answer, whoever gave it, when both
// end within their arrays and fit the connection defaults; false, with the
// defaults as they were, otherwise.
bool trv_takeCipherSpecs(trv_connection_defaults& defaults, const vsl_cipher_info& info);

// Writes value through out when the caller gave somewhere to write it.
template <class T, class V>
void trv_put(T* out, V value)
{
    if (out != nullptr)
        *out = value;
}

#endif
