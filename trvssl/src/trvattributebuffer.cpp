// String and byte attributes of both handles.
#include "trvhandles.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/trvssl";

// The string field of an environment attribute, null for any other id.
char** environmentString(trv_environment_handle environment, TRV_BUFFER_ATTRIBUTE_ID id)
{
    // Returns the address of the field, not its value, so that setString can replace the pointer
    // and the getter can read it through the same mapping.
    switch (id) {
    case TRV_KEYRING_FILE:
        return &environment->keyringFile;
    case TRV_KEYRING_PW:
        return &environment->keyringPassword;
    case TRV_KEY_LABEL:
        return &environment->defaults.keyLabel;
    case TRV_KEYRING_STASH:
        return &environment->keyringStash;
    case TRV_LDAP_SERVER:
        return &environment->ldapServer;
    case TRV_LDAP_USER:
        return &environment->ldapUser;
    case TRV_LDAP_PASSWORD:
        return &environment->ldapPassword;
    case TRV_PKCS11_DRIVER_PATH:
        return &environment->pkcs11DriverPath;
    default:
        return nullptr;
    }
}

// Fixed array and its capacity of a cipher-spec attribute, null otherwise.
char* cipherSpecs(trv_connection_defaults& defaults, TRV_BUFFER_ATTRIBUTE_ID id, size_t& capacity)
{
    // The capacity is written only when the id matches; callers must test the returned pointer
    // before using it.
    if (id == TRV_V2_CIPHER_SPECS) {
        capacity = sizeof defaults.v2CipherSpecs;
        return defaults.v2CipherSpecs;
    }
    if (id == TRV_V3_CIPHER_SPECS) {
        capacity = sizeof defaults.v3CipherSpecs;
        return defaults.v3CipherSpecs;
    }
    return nullptr;
}

// A new value replaces the old one, which is wiped whatever it held; an
// empty one leaves the attribute unset.  A negative length is refused and
// keeps the old value: it can only be a caller's mistake.
int setString(char*& field, const char* data, int length)
{
    if (length < 0)
        return TRV_ATTRIBUTE_INVALID_LENGTH;
    // Comes after the length check, so a refused length does not touch the old value.
    trv_wipeText(field);
    if (length <= 0)
        return TRV_OK;
    field = trv_copyBytes(data, static_cast<size_t>(length));
    // A null copy here means the allocation failed. The old value is already gone by then, so the
    // attribute ends up unset.
    return field != nullptr ? TRV_OK : TRV_INSUFFICIENT_STORAGE;
}

// The data may hold zero bytes, so its length is kept beside it and the old bytes are wiped by
// that length first; the wipe inside setString is given no length.
int setIoUserData(trv_secure_soc_handle connection, const char* data, int length)
{
    if (length < 0)
        return TRV_ATTRIBUTE_INVALID_LENGTH;
    trv_wipeBytes(connection->ioUserData, static_cast<size_t>(connection->ioUserDataLength));
    // Reset before the copy, so that a failed or empty set leaves a null pointer with length 0 and
    // never a stale length.
    connection->ioUserDataLength = 0;
    const int result = setString(connection->ioUserData, data, length);
    if (connection->ioUserData != nullptr)
        connection->ioUserDataLength = length;
    return result;
}

int setCipherSpecs(trv_connection_defaults& defaults, TRV_BUFFER_ATTRIBUTE_ID id, const char* data, int length,
                   bool& handled)
{
    size_t capacity = 0;
    char* field = cipherSpecs(defaults, id, capacity);
    // Tells the caller whether the id was a cipher-spec attribute at all. When it is false the
    // returned code is only a filler, and the caller goes on to try its other attributes.
    handled = field != nullptr;
    if (!handled)
        return TRV_ATTRIBUTE_INVALID_ID;
    // Compared unsigned: a negative length is too long.
    return trv_setCipherSpecs(field, capacity, data, static_cast<unsigned int>(length)) ? TRV_OK
                                                                                        : TRV_ATTRIBUTE_INVALID_LENGTH;
}

int setOnEnvironment(trv_environment_handle environment, TRV_BUFFER_ATTRIBUTE_ID id, const char* data, int length)
{
    // The state is tested before the id, so once the state has left 0 even an unknown id gives
    // TRV_INVALID_STATE.
    if (environment->state != 0)
        return TRV_INVALID_STATE;
    bool handled = false;
    const int result = setCipherSpecs(environment->defaults, id, data, length, handled);
    if (handled)
        return result;
    char** field = environmentString(environment, id);
    if (field == nullptr)
        return TRV_ATTRIBUTE_INVALID_ID;
    return setString(*field, data, length);
}

// A started connection takes only its key label, and only from inside the
// client certificate callback.
int setOnConnection(trv_secure_soc_handle connection, TRV_BUFFER_ATTRIBUTE_ID id, const char* data, int length)
{
    // With state 1, a key label is taken while inClientCertCallback is 1; the same call outside
    // the callback, or any other id inside it, is refused.
    if (connection->state != 0 && !(id == TRV_KEY_LABEL && connection->inClientCertCallback == 1))
        return TRV_INVALID_STATE;
    bool handled = false;
    const int result = setCipherSpecs(connection->defaults, id, data, length, handled);
    if (handled)
        return result;
    // Kept apart from the strings because its length has to be stored along with the bytes.
    if (id == TRV_IO_USER_DATA)
        return setIoUserData(connection, data, length);
    if (id == TRV_KEY_LABEL)
        return setString(connection->defaults.keyLabel, data, length);
    // Environment strings such as TRV_KEYRING_FILE end here: a connection does not carry them.
    return TRV_ATTRIBUTE_INVALID_ID;
}

// Any value other than the three known ones gives a fixed text, so a reader of this attribute gets
// a string and not null.
const char* protocolText(uint16_t negotiated)
{
    switch (negotiated) {
    case TRV_NEGOTIATED_SSLV2:
        return "SSLV2";
    case TRV_NEGOTIATED_SSLV3:
        return "SSLV3";
    case TRV_NEGOTIATED_TLSV1:
        return "TLSV1";
    default:
        return "UNDEFINED";
    }
}

// Hands out the stored pointer itself, not a copy, so a caller must not keep it beyond the next
// set of that attribute. The length is measured up to the first zero byte, which is why the I/O
// user data does not go through here. A null value gives length 0 and still counts as success.
int give(const char* value, const char** data, int* length)
{
    trv_put(data, value);
    trv_put(length, value != nullptr ? static_cast<int>(std::strlen(value)) : 0);
    return TRV_OK;
}

// Reads make no state check, unlike the setters. The negotiated values and the session id can be
// read here, but setOnConnection refuses their ids.
int getFromConnection(trv_secure_soc_handle connection, TRV_BUFFER_ATTRIBUTE_ID id, const char** data, int* length)
{
    size_t capacity = 0;
    if (const char* specs = cipherSpecs(connection->defaults, id, capacity))
        return give(specs, data, length);
    switch (id) {
    case TRV_IO_USER_DATA:
        trv_put(data, connection->ioUserData);
        trv_put(length, connection->ioUserDataLength);
        return TRV_OK;
    case TRV_KEY_LABEL:
        return give(connection->defaults.keyLabel, data, length);
    case TRV_NEGOTIATED_CIPHER:
        return give(connection->negotiatedCipher, data, length);
    case TRV_NEGOTIATED_PROTOCOL_TEXT:
        return give(protocolText(connection->negotiatedProtocol), data, length);
    case TRV_SESSION_ID:
        return give(connection->sessionIdBase64, data, length);
    default:
        return TRV_ATTRIBUTE_INVALID_ID;
    }
}

int getFromEnvironment(trv_environment_handle environment, TRV_BUFFER_ATTRIBUTE_ID id, const char** data,
                       int* length)
{
    // Needed only to call cipherSpecs; the length reported comes from the text, not from the size
    // of the array.
    size_t capacity = 0;
    if (const char* specs = cipherSpecs(environment->defaults, id, capacity))
        return give(specs, data, length);
    char** field = environmentString(environment, id);
    if (field == nullptr)
        return TRV_ATTRIBUTE_INVALID_ID;
    return give(*field, data, length);
}

}  // namespace

int trv_attribute_set_buffer(void* handle, TRV_BUFFER_ATTRIBUTE_ID id, const char* data, int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_attribute_set_buffer");
    // Null data always means clear, even with a negative length. Length 0 with data means a
    // terminated string: "abc" with 0 becomes 3. Any other length is passed on as given, so bytes
    // after a zero are kept and a negative length reaches the setters to be refused. The strnlen
    // bound is the largest int, which keeps the cast from overflowing.
    if (data == nullptr)
        length = 0;
    else if (length == 0)
        length = static_cast<int>(strnlen(data, 0x7FFFFFFF));
    return trv_dispatch(
        handle, [&](trv_environment_handle environment) { return setOnEnvironment(environment, id, data, length); },
        [&](trv_secure_soc_handle connection) { return setOnConnection(connection, id, data, length); });
}

int trv_attribute_get_buffer(void* handle, TRV_BUFFER_ATTRIBUTE_ID id, const char** data, int* length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_attribute_get_buffer");
    // Both outputs are emptied before the handle is examined, so a refused call leaves null and 0,
    // not the caller's old contents.
    trv_put(data, static_cast<const char*>(nullptr));
    trv_put(length, 0);
    return trv_dispatch(
        handle, [&](trv_environment_handle environment) { return getFromEnvironment(environment, id, data, length); },
        [&](trv_secure_soc_handle connection) { return getFromConnection(connection, id, data, length); });
}
