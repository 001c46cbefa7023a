/*
 * Walks a fixed table of variable names and passes the text of each one that is set to the public
 * attribute setters, so a variable goes through the same checks as a call from the application. A
 * table row says how the text is parsed, which attribute it feeds and, for switches, which two
 * values it can choose. The setters' results are dropped. They refuse an environment whose state
 * is no longer 0, so the call has to come before the environment leaves that state.
 */
#include "trv_envvar.h"

#include "trvtracescope.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const char kSource[] = "trvssl/src/trv_envvar";

// Selects both the parsing of the text and the setter that receives the result; see apply.
enum class Kind { Number, Text, Switch };

struct Variable {
    const char* name;
    Kind kind;
    // Wide enough for the ids of all three setters; apply casts it back to the buffer id type
    // where a row is Text.
    uint16_t attribute;
    // Read for Switch rows only; the other rows fill both values with 0.
    TRV_ENUM_VALUE enabled;
    TRV_ENUM_VALUE disabled;
};

// In this order: the protocol switches come after the cipher switches of
// the same family, so they win when both are set.
const Variable kVariables[] = {
    {"TRV_V2_SESSION_TIMEOUT", Kind::Number, TRV_V2_SESSION_TIMEOUT, 0, 0},
    {"TRV_V3_SESSION_TIMEOUT", Kind::Number, TRV_V3_SESSION_TIMEOUT, 0, 0},
    {"TRV_V2_SIDCACHE_SIZE", Kind::Number, TRV_V2_SIDCACHE_SIZE, 0, 0},
    {"TRV_V3_SIDCACHE_SIZE", Kind::Number, TRV_V3_SIDCACHE_SIZE, 0, 0},
    {"TRV_KEYRING_FILE", Kind::Text, TRV_KEYRING_FILE, 0, 0},
    {"TRV_KEYRING_PW", Kind::Text, TRV_KEYRING_PW, 0, 0},
    {"TRV_KEYRING_STASH", Kind::Text, TRV_KEYRING_STASH, 0, 0},
    {"TRV_LDAP_SERVER", Kind::Text, TRV_LDAP_SERVER, 0, 0},
    {"TRV_LDAP_PORT", Kind::Number, TRV_LDAP_PORT, 0, 0},
    {"TRV_LDAP_USER", Kind::Text, TRV_LDAP_USER, 0, 0},
    {"TRV_LDAP_PASSWORD", Kind::Text, TRV_LDAP_PASSWORD, 0, 0},
    {"TRV_CIPHER_V2", Kind::Switch, TRV_PROTOCOL_SSLV2, TRV_PROTOCOL_SSLV2_ENABLED, TRV_PROTOCOL_SSLV2_DISABLED},
    {"TRV_CIPHER_V3", Kind::Switch, TRV_PROTOCOL_SSLV3, TRV_PROTOCOL_SSLV3_ENABLED, TRV_PROTOCOL_SSLV3_DISABLED},
    {"TRV_PROTOCOL_SSLV2", Kind::Switch, TRV_PROTOCOL_SSLV2, TRV_PROTOCOL_SSLV2_ENABLED,
     TRV_PROTOCOL_SSLV2_DISABLED},
    {"TRV_PROTOCOL_SSLV3", Kind::Switch, TRV_PROTOCOL_SSLV3, TRV_PROTOCOL_SSLV3_ENABLED,
     TRV_PROTOCOL_SSLV3_DISABLED},
    {"TRV_PROTOCOL_TLSV1", Kind::Switch, TRV_PROTOCOL_TLSV1, TRV_PROTOCOL_TLSV1_ENABLED,
     TRV_PROTOCOL_TLSV1_DISABLED},
    {"TRV_KEY_LABEL", Kind::Text, TRV_KEY_LABEL, 0, 0},
    {"TRV_V2_CIPHER_SPECS", Kind::Text, TRV_V2_CIPHER_SPECS, 0, 0},
    {"TRV_V3_CIPHER_SPECS", Kind::Text, TRV_V3_CIPHER_SPECS, 0, 0},
    {"TRV_PKCS11_DRIVER_PATH", Kind::Text, TRV_PKCS11_DRIVER_PATH, 0, 0},
};

// The leading decimal digits (0 when there are none); a value beyond int
// stays beyond every range the setters accept.
int decimal(const char* text)
{
    // strtol stops at the first character that is not a digit, so "300s" gives 300. Without the
    // clamping below, 4294967297 would be narrowed to 1 where long has 64 bits, and would pass as
    // a valid timeout.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Exact words, letter case included; anything else is not a switch.
void applySwitch(trv_environment_handle environment, const Variable& variable, const char* text)
{
    if (std::strcmp(text, "ENABLED") == 0 || std::strcmp(text, "ON") == 0)
        trv_attribute_set_enum(environment, variable.attribute, variable.enabled);
    else if (std::strcmp(text, "DISABLED") == 0 || std::strcmp(text, "OFF") == 0)
        trv_attribute_set_enum(environment, variable.attribute, variable.disabled);
}

void apply(trv_environment_handle environment, const Variable& variable, const char* text)
{
    switch (variable.kind) {
    case Kind::Number:
        trv_attribute_set_numeric_value(environment, variable.attribute, decimal(text));
        break;
    case Kind::Text:
        // Length 0: the setter takes the text's own length, so an empty
        // variable clears the attribute.
        trv_attribute_set_buffer(environment, static_cast<TRV_BUFFER_ATTRIBUTE_ID>(variable.attribute), text, 0);
        break;
    case Kind::Switch:
        applySwitch(environment, variable, text);
        break;
    }
}

}  // namespace

void trv_applyEnvironmentVariables(trv_environment_handle environment)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_envvar");
    // Later rows overwrite earlier ones: TRV_CIPHER_V3=OFF with TRV_PROTOCOL_SSLV3=ON ends
    // enabled, because both rows set the same attribute.
    for (const Variable& variable : kVariables) {
        // Null means not defined. A variable defined as empty still goes on: it clears a Text
        // attribute, sets a Number to 0 and leaves a Switch alone.
        if (const char* text = secure_getenv(variable.name))
            apply(environment, variable, text);
    }
}
