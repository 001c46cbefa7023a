// Environment variables preset every new environment through the attribute
// setters.  Each case runs in a child process with its own variables.
#include "childprocess.h"
#include "sslenginedouble.h"
#include "sslfixtures.h"

#include <cstdlib>
#include <functional>

namespace {

// 0 when the check passed in the child, else a small code saying which
// step failed.
using Check = std::function<int(trv_environment_handle)>;

// Builds a check that runs later in the child, so the wanted value is captured by copy. Code 10
// means the attribute could not be read and 11 that it has another value; the helpers below use
// the twenties and thirties in the same way.
Check number(int id, int wanted)
{
    return [=](trv_environment_handle environment) {
        int value = -1;
        if (trv_attribute_get_numeric_value(environment, static_cast<TRV_NUMERIC_ATTRIBUTE_ID>(id), &value) != 0)
            return 10;
        return value == wanted ? 0 : 11;
    };
}

Check enumeration(int id, int wanted)
{
    return [=](trv_environment_handle environment) {
        TRV_ENUM_VALUE value = 0;
        if (trv_attribute_get_enum(environment, static_cast<TRV_ENUM_ATTRIBUTE_ID>(id), &value) != 0)
            return 20;
        return value == wanted ? 0 : 21;
    };
}

Check text(int id, const char* wanted)
{
    return [=](trv_environment_handle environment) {
        const char* value = nullptr;
        int length = 0;
        if (trv_attribute_get_buffer(environment, static_cast<TRV_BUFFER_ATTRIBUTE_ID>(id), &value, &length) != 0)
            return 30;
        // A wanted null asks for an attribute that is not set, which differs from an empty text:
        // an empty key label must read as null, while empty version 2 specs must read as an empty
        // string.
        if (wanted == nullptr)
            return value == nullptr ? 0 : 31;
        // The null test comes first because a std::string cannot be made from a null pointer.
        return value != nullptr && std::string(value) == wanted ? 0 : 32;
    };
}

struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
    Check check;
};

// The table below keeps a pointer into this string, so it has to be defined before the table and
// live as long.
const std::string kLongSpecs(32, 'A');

// A dropped value leaves the default: 150 for the version 2 timeout still reads 100, and a cache
// size of 4096 still reads 512. Text is different, since 64x counts as 64 and abc as 0. Where a
// cipher switch and a protocol switch disagree the protocol switch decides: OFF with ENABLED ends
// in 510, and ON with DISABLED in 513.
const Case kCases[] = {
    {"a lifetime out of range is dropped", {{"TRV_V2_SESSION_TIMEOUT", "150"}}, number(301, 100)},
    {"a text without digits is 0", {{"TRV_V2_SESSION_TIMEOUT", "abc"}}, number(301, 0)},
    {"leading digits count", {{"TRV_V3_SIDCACHE_SIZE", "64x"}}, number(305, 64)},
    {"a size out of range is dropped", {{"TRV_V3_SIDCACHE_SIZE", "4096"}}, number(305, 512)},
    {"a number beyond int is dropped", {{"TRV_V3_SESSION_TIMEOUT", "99999999999999999999"}}, number(302, 86400)},
    {"any port", {{"TRV_LDAP_PORT", "636"}}, number(303, 636)},
    {"switches are exact words", {{"TRV_PROTOCOL_TLSV1", "on"}}, enumeration(407, 519)},
    {"ON enables", {{"TRV_PROTOCOL_TLSV1", "ON"}}, enumeration(407, 518)},
    {"the protocol switch comes last",
     {{"TRV_CIPHER_V2", "OFF"}, {"TRV_PROTOCOL_SSLV2", "ENABLED"}},
     enumeration(403, 510)},
    {"either way round", {{"TRV_CIPHER_V3", "ON"}, {"TRV_PROTOCOL_SSLV3", "DISABLED"}}, enumeration(404, 513)},
    {"a cipher switch alone", {{"TRV_CIPHER_V3", "OFF"}}, enumeration(404, 513)},
    {"the key file", {{"TRV_KEYRING_FILE", "/srv/keys/server.kdb"}}, text(201, "/srv/keys/server.kdb")},
    {"an empty label clears", {{"TRV_KEY_LABEL", ""}}, text(203, nullptr)},
    {"the token library", {{"TRV_PKCS11_DRIVER_PATH", "/usr/lib/p11.so"}}, text(213, "/usr/lib/p11.so")},
    {"specs too long are dropped", {{"TRV_V3_CIPHER_SPECS", kLongSpecs.c_str()}}, text(206, "6264030609020100")},
    {"empty specs", {{"TRV_V2_CIPHER_SPECS", ""}}, text(205, "")},
};

int openAndCheck(const Case& c)
{
    // The variables must be set before the environment is opened, because opening it is what reads
    // them. They stay in the child and cannot reach the next case.
    for (const auto& [name, value] : c.variables)
        setenv(name, value, 1);
    trv_environment_handle environment = nullptr;
    // Code 1 is kept for a failed open, apart from the codes of the checks, which start at 10.
    if (trv_environment_open(&environment) != TRV_OK)
        return 1;
    // Kept in a variable so that the environment is closed only after the check has read from it.
    const int result = c.check(environment);
    trv_environment_close(&environment);
    return result;
}

TEST(EnvironmentVariables, EachInItsOwnProcess)
{
    for (const Case& c : kCases)
        EXPECT_EQ(trvtest::runInChild([&] { return openAndCheck(c); }), 0) << c.name;
}

// An empty SSL 3.0 cipher-spec string leaves SSL 3.0 and TLS 1.0 off when
// the connection starts, whatever the switches say.
TEST(EnvironmentVariables, EmptyV3SpecsTurnSSLv3AndTLSOffAtInit)
{
    const int result = trvtest::runInChild([] {
        setenv("TRV_V3_CIPHER_SPECS", "", 1);
        setenv("TRV_PROTOCOL_TLSV1", "ENABLED", 1);
        setenv("TRV_KEYRING_FILE", "key.kdb", 1);
        setenv("TRV_KEYRING_PW", "pw", 1);
        // Created inside the child, after the variables are set and before the environment whose
        // init calls it.
        trvtest::SSLEngineDouble engine;
        ssltest::Environment environment;
        if (trv_environment_init(environment.get()) != 0)
            return 1;
        ssltest::Connection connection(environment.get());
        // The attributes alone do not show the effect; the protocols are settled when the
        // connection starts, so the test goes that far.
        if (trv_secure_soc_init(connection.get()) != 0)
            return 2;
        // Compared as a whole value, so TLS 1.0 still being on, as its switch asks, would give 3.
        return engine.lastState()->enabledProtocols == 1 ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
