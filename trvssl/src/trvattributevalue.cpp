// Numeric and enumerated attributes of both handles.
#include "trvhandles.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvssl/src/trvssl";

struct Range {
    TRV_NUMERIC_ATTRIBUTE_ID id;
    // A member pointer, so that one setter and one getter serve all the ranged fields; a new
    // ranged attribute needs only a row in kRanges.
    int32_t trv_environment_record::*field;
    // Inclusive; the lower bound is 0 for every row and is tested in setOnEnvironment.
    int maximum;
};

const Range kRanges[] = {
    {TRV_V2_SESSION_TIMEOUT, &trv_environment_record::v2SessionTimeout, 100},
    {TRV_V3_SESSION_TIMEOUT, &trv_environment_record::v3SessionTimeout, 86400},
    {TRV_V2_SIDCACHE_SIZE, &trv_environment_record::v2CacheSize, 2047},
    {TRV_V3_SIDCACHE_SIZE, &trv_environment_record::v3CacheSize, 4095},
};

const Range* rangeOf(TRV_NUMERIC_ATTRIBUTE_ID id)
{
    for (const Range& range : kRanges) {
        if (range.id == id)
            return &range;
    }
    return nullptr;
}

int setOnEnvironment(trv_environment_handle environment, TRV_NUMERIC_ATTRIBUTE_ID id, int value)
{
    if (environment->state != 0)
        return TRV_INVALID_STATE;
    // The port has no row in kRanges, so it is handled before the lookup, which would otherwise
    // reject its id.
    if (id == TRV_LDAP_PORT) {
        environment->ldapPort = value;
        return TRV_OK;
    }
    const Range* range = rangeOf(id);
    if (range == nullptr)
        return TRV_ATTRIBUTE_INVALID_ID;
    // For TRV_V2_SESSION_TIMEOUT, 0 and 100 are accepted while -1 and 101 are refused. A refused
    // value leaves the field unchanged.
    if (value < 0 || value > range->maximum)
        return TRV_ATTRIBUTE_INVALID_NUMERIC_VALUE;
    environment->*range->field = value;
    return TRV_OK;
}

// The protocol switches are views of one flag bit each.
struct ProtocolSwitch {
    TRV_ENUM_ATTRIBUTE_ID id;
    // Must be a single bit that no other row uses, since setting or clearing one protocol may not
    // disturb the others.
    uint32_t bit;
    TRV_ENUM_VALUE enabled;
    TRV_ENUM_VALUE disabled;
};

// With all three on, protocolFlags is 1 + 2 + 4 = 7; disabling TRV_PROTOCOL_SSLV3 gives 7 & ~2 =
// 5, which leaves the other two on.
const ProtocolSwitch kProtocols[] = {
    {TRV_PROTOCOL_SSLV2, 1, TRV_PROTOCOL_SSLV2_ENABLED, TRV_PROTOCOL_SSLV2_DISABLED},
    {TRV_PROTOCOL_SSLV3, 2, TRV_PROTOCOL_SSLV3_ENABLED, TRV_PROTOCOL_SSLV3_DISABLED},
    {TRV_PROTOCOL_TLSV1, 4, TRV_PROTOCOL_TLSV1_ENABLED, TRV_PROTOCOL_TLSV1_DISABLED},
};

const ProtocolSwitch* protocolOf(TRV_ENUM_ATTRIBUTE_ID id)
{
    for (const ProtocolSwitch& s : kProtocols) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

int setProtocol(trv_connection_defaults& defaults, const ProtocolSwitch& s, TRV_ENUM_VALUE value)
{
    // Only the two values of this switch's own row are taken; anything else leaves the flags as
    // they were.
    if (value == s.enabled)
        defaults.protocolFlags |= s.bit;
    else if (value == s.disabled)
        defaults.protocolFlags &= ~s.bit;
    else
        return TRV_ATTRIBUTE_INVALID_ENUMERATION;
    return TRV_OK;
}

int setHandshakeType(trv_connection_defaults& defaults, TRV_ENUM_VALUE value)
{
    // Tested before the store, so a refused value keeps the previous handshake type.
    if (value != TRV_HANDSHAKE_CLIENT && value != TRV_HANDSHAKE_SERVER && value != TRV_HANDSHAKE_SERVER_CLIENT_AUTH)
        return TRV_ATTRIBUTE_INVALID_ENUMERATION;
    defaults.handshakeType = value;
    return TRV_OK;
}

// What both handles share: the handshake type and the protocol switches.
int setShared(trv_connection_defaults& defaults, TRV_ENUM_ATTRIBUTE_ID id, TRV_ENUM_VALUE value)
{
    if (id == TRV_HANDSHAKE_TYPE)
        return setHandshakeType(defaults, value);
    if (const ProtocolSwitch* s = protocolOf(id))
        return setProtocol(defaults, *s, value);
    return TRV_ATTRIBUTE_INVALID_ID;
}

int setEnvironmentEnum(trv_environment_handle environment, TRV_ENUM_ATTRIBUTE_ID id, TRV_ENUM_VALUE value)
{
    if (environment->state != 0)
        return TRV_INVALID_STATE;
    // The validation mode belongs to the environment alone. On a connection the same id reaches
    // setShared, which answers TRV_ATTRIBUTE_INVALID_ID.
    if (id != TRV_CERT_VALIDATION_MODE)
        return setShared(environment->defaults, id, value);
    if (value != TRV_CERT_VALIDATION_FULL && value != TRV_CERT_VALIDATION_NONE)
        return TRV_ATTRIBUTE_INVALID_ENUMERATION;
    environment->validationMode = value;
    return TRV_OK;
}

// 0 when id is not one both handles answer.
TRV_ENUM_VALUE sharedEnum(const trv_connection_defaults& defaults, TRV_ENUM_ATTRIBUTE_ID id, bool& known)
{
    // Callers must go by this flag and not by the returned value, since the 0 returned for an
    // unknown id is no answer.
    known = true;
    if (id == TRV_HANDSHAKE_TYPE)
        return defaults.handshakeType;
    // Turns the bit back into the row's public value: with flags 5, TRV_PROTOCOL_SSLV3 tests 5 & 2
    // = 0 and reads as disabled, while TRV_PROTOCOL_TLSV1 tests 5 & 4 = 4 and reads as enabled.
    if (const ProtocolSwitch* s = protocolOf(id))
        return (defaults.protocolFlags & s->bit) != 0 ? s->enabled : s->disabled;
    known = false;
    return 0;
}

// Reading needs no particular state, so the settings stay readable after the setters have begun to
// refuse changes.
int getEnvironmentEnum(trv_environment_handle environment, TRV_ENUM_ATTRIBUTE_ID id, TRV_ENUM_VALUE* value)
{
    bool known = false;
    const TRV_ENUM_VALUE shared = sharedEnum(environment->defaults, id, known);
    if (known) {
        trv_put(value, shared);
        return TRV_OK;
    }
    if (id != TRV_CERT_VALIDATION_MODE)
        return TRV_ATTRIBUTE_INVALID_ID;
    trv_put(value, environment->validationMode);
    return TRV_OK;
}

// The shared attributes are tried first, then the two that describe the session. Those two are
// read-only: setConnectionEnum does not know their ids.
int getConnectionEnum(trv_secure_soc_handle connection, TRV_ENUM_ATTRIBUTE_ID id, TRV_ENUM_VALUE* value)
{
    bool known = false;
    const TRV_ENUM_VALUE shared = sharedEnum(connection->defaults, id, known);
    if (known)
        trv_put(value, shared);
    else if (id == TRV_NEGOTIATED_PROTOCOL)
        trv_put(value, connection->negotiatedProtocol);
    else if (id == TRV_SESSION_ID_STATE)
        trv_put(value, connection->sessionIdState);
    else
        return TRV_ATTRIBUTE_INVALID_ID;
    return TRV_OK;
}

// The descriptor is the one number a connection takes, and it is fixed once the state leaves 0.
// The value is stored as given, without a range check.
int setOnConnection(trv_secure_soc_handle connection, TRV_NUMERIC_ATTRIBUTE_ID id, int value)
{
    if (connection->state != 0)
        return TRV_INVALID_STATE;
    if (id != TRV_SOCKET_FD)
        return TRV_ATTRIBUTE_INVALID_ID;
    connection->socket = value;
    return TRV_OK;
}

// Mirrors setOnEnvironment: the port first, then the ranged fields through the same table, so an
// id that can be set can also be read.
int getFromEnvironment(trv_environment_handle environment, TRV_NUMERIC_ATTRIBUTE_ID id, int* value)
{
    if (id == TRV_LDAP_PORT) {
        trv_put(value, environment->ldapPort);
        return TRV_OK;
    }
    const Range* range = rangeOf(id);
    if (range == nullptr)
        return TRV_ATTRIBUTE_INVALID_ID;
    trv_put(value, environment->*range->field);
    return TRV_OK;
}

int getFromConnection(trv_secure_soc_handle connection, TRV_NUMERIC_ATTRIBUTE_ID id, int* value)
{
    if (id != TRV_SOCKET_FD)
        return TRV_ATTRIBUTE_INVALID_ID;
    trv_put(value, connection->socket);
    return TRV_OK;
}

// The state comes first, so a started connection answers TRV_INVALID_STATE even for an unknown id.
int setConnectionEnum(trv_secure_soc_handle connection, TRV_ENUM_ATTRIBUTE_ID id, TRV_ENUM_VALUE value)
{
    if (connection->state != 0)
        return TRV_INVALID_STATE;
    return setShared(connection->defaults, id, value);
}

}  // namespace

int trv_attribute_set_numeric_value(void* handle, TRV_NUMERIC_ATTRIBUTE_ID id, int value)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_attribute_set_numeric_value");
    // The ids are split by handle: TRV_SOCKET_FD is valid on a connection only, the port and the
    // ranged values on an environment only. The wrong pairing gives TRV_ATTRIBUTE_INVALID_ID.
    return trv_dispatch(
        handle, [&](trv_environment_handle environment) { return setOnEnvironment(environment, id, value); },
        [&](trv_secure_soc_handle connection) { return setOnConnection(connection, id, value); });
}

int trv_attribute_get_numeric_value(void* handle, TRV_NUMERIC_ATTRIBUTE_ID id, int* value)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_attribute_get_numeric_value");
    // No default is written first, unlike in trv_attribute_get_enum: when the id is refused, the
    // caller's variable keeps what it held, so the return code has to be checked.
    return trv_dispatch(
        handle, [&](trv_environment_handle environment) { return getFromEnvironment(environment, id, value); },
        [&](trv_secure_soc_handle connection) { return getFromConnection(connection, id, value); });
}

int trv_attribute_set_enum(void* handle, TRV_ENUM_ATTRIBUTE_ID id, TRV_ENUM_VALUE value)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_attribute_set_enum");
    return trv_dispatch(
        handle, [&](trv_environment_handle environment) { return setEnvironmentEnum(environment, id, value); },
        [&](trv_secure_soc_handle connection) { return setConnectionEnum(connection, id, value); });
}

int trv_attribute_get_enum(void* handle, TRV_ENUM_ATTRIBUTE_ID id, TRV_ENUM_VALUE* value)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_attribute_get_enum");
    // Written before the handle is examined, so a refused read leaves TRV_ENUM_UNDEFINED and not
    // the caller's old value.
    trv_put(value, TRV_ENUM_UNDEFINED);
    return trv_dispatch(
        handle, [&](trv_environment_handle environment) { return getEnvironmentEnum(environment, id, value); },
        [&](trv_secure_soc_handle connection) { return getConnectionEnum(connection, id, value); });
}
