// Attributes: one table of (handle, state, call, identifier, value) to
// (code, value read back), the defaults of a fresh environment and
// connection, and what every function does with a handle of neither kind.
#include "sslenginedouble.h"
#include "sslfixtures.h"

#include <cstring>
#include <memory>

namespace {

// The state a row starts from. ReadyEnvironment has been through trv_environment_init, and
// StartedConnection through trv_secure_soc_init on such an environment; a plain Connection is
// opened on an environment that was not initialised.
enum class Handle { Environment, ReadyEnvironment, Connection, StartedConnection };
// The library function run() calls for a row. For the buffer, number and enumeration setters,
// readBack() then asks the matching getter.
enum class Call { SetBuffer, GetBuffer, SetNumber, GetNumber, SetEnum, GetEnum, SetCallback, GetCertInfo };

// Marks a row with nothing to read back. It is compared by address and not by its characters, so a
// row has to name this constant; the same text written out as a literal would not count.
const char* const kUnset = "(unset)";

// One call and what must come of it. Trailing members may be left out of a row, in which case
// before is null and no value is set first.
struct Row {
    const char* name;
    Handle handle;
    Call call;
    int id;
    const char* text;  // buffer value (null passes null)
    int value;         // length, number or enumeration value
    int code;
    // Read back after the call (getters: what they gave): the text and
    // length for buffers, the number or enumeration value otherwise.
    const char* readText;
    // For buffers this is the length without a terminator. Rows for numbers and enumerations check
    // this member and leave readText null.
    int readValue;
    const char* before = nullptr;  // a buffer value set first
};

// One character on either side of the limit for SSL 3.0 specs: 31 are stored, 32 are refused with
// 702 and the default stays in place.
const char kV3Thirty1[] = "0102030405060708090A0B0C0D0E0F0";
const char kV3Thirty2[] = "0102030405060708090A0B0C0D0E0F01";

// Each row runs on handles of its own, so no row sees what another one set: the refused lifetime
// of 101 reads back as 100 because that is the default. Where two refusals could apply, the rows
// fix which one wins. An initialised environment answers 5 for buffer 214, an id that gives 701
// before init, so the state is examined first there. Callbacks go the other way: 804 gives 701 on
// an initialised environment, and 5 is left for the known id 800.
const Row kRows[] = {
    // Buffers.
    {"31-character SSL 3.0 specs fit", Handle::Environment, Call::SetBuffer, 206, kV3Thirty1, 0, 0, kV3Thirty1, 31},
    {"32 do not, the old string stays", Handle::Environment, Call::SetBuffer, 206, kV3Thirty2, 0, 702,
     "6264030609020100", 16},
    {"a negative length is too long for specs", Handle::Environment, Call::SetBuffer, 205, "64", -1, 702, "642", 3},
    {"16-character SSL 2.0 specs do not fit", Handle::Connection, Call::SetBuffer, 205, "0123456789ABCDEF", 0, 702,
     "642", 3},
    {"empty specs are allowed", Handle::Connection, Call::SetBuffer, 206, "", 0, 0, "", 0},
    {"length 0 takes the whole string", Handle::Environment, Call::SetBuffer, 201, "keyring", 0, 0, "keyring", 7},
    {"a length takes that many bytes", Handle::Environment, Call::SetBuffer, 201, "keyring", 3, 0, "key", 3},
    {"null data clears", Handle::Environment, Call::SetBuffer, 201, nullptr, 5, 0, nullptr, 0, "old.kdb"},
    {"a negative length is refused and keeps the value", Handle::Environment, Call::SetBuffer, 201, "new.kdb", -2,
     702, "old.kdb", 7, "old.kdb"},
    {"a password until init", Handle::Environment, Call::SetBuffer, 202, "secret", 0, 0, "secret", 6},
    {"user data keeps its bytes", Handle::Connection, Call::SetBuffer, 200, "a\0b", 3, 0, "a\0b", 3},
    {"read-only on a connection", Handle::Connection, Call::SetBuffer, 207, "AB", 0, 701, "", 0},
    {"a connection has no key file", Handle::Connection, Call::GetBuffer, 201, nullptr, 0, 701, nullptr, 0},
    {"an environment has no user data", Handle::Environment, Call::GetBuffer, 200, nullptr, 0, 701, nullptr, 0},
    {"protocol text before the handshake", Handle::Connection, Call::GetBuffer, 208, nullptr, 0, 0, "UNDEFINED", 9},
    {"no session ID before the handshake", Handle::Connection, Call::GetBuffer, 212, nullptr, 0, 0, nullptr, 0},
    {"an unknown buffer id", Handle::Environment, Call::SetBuffer, 214, "x", 0, 701, kUnset, 0},
    {"an initialised environment takes nothing", Handle::ReadyEnvironment, Call::SetBuffer, 201, "other", 0, 5,
     "key.kdb", 7},
    {"not even an unknown id", Handle::ReadyEnvironment, Call::SetBuffer, 214, "x", 0, 5, kUnset, 0},
    {"a started connection takes no key label", Handle::StartedConnection, Call::SetBuffer, 203, "mine", 0, 5,
     nullptr, 0},
    {"nor user data", Handle::StartedConnection, Call::SetBuffer, 200, "data", 0, 5, nullptr, 0},
    // Numbers.
    {"the longest SSL 2.0 lifetime", Handle::Environment, Call::SetNumber, 301, nullptr, 100, 0, nullptr, 100},
    {"one second more", Handle::Environment, Call::SetNumber, 301, nullptr, 101, 705, nullptr, 100},
    {"below 0", Handle::Environment, Call::SetNumber, 301, nullptr, -1, 705, nullptr, 100},
    {"the longest SSL 3.0 lifetime", Handle::Environment, Call::SetNumber, 302, nullptr, 86400, 0, nullptr, 86400},
    {"one second more for SSL 3.0", Handle::Environment, Call::SetNumber, 302, nullptr, 86401, 705, nullptr, 86400},
    {"SSL 2.0 cache size 0", Handle::Environment, Call::SetNumber, 304, nullptr, 0, 0, nullptr, 0},
    {"SSL 2.0 cache size 2048", Handle::Environment, Call::SetNumber, 304, nullptr, 2048, 705, nullptr, 256},
    {"SSL 3.0 cache size 4095", Handle::Environment, Call::SetNumber, 305, nullptr, 4095, 0, nullptr, 4095},
    {"SSL 3.0 cache size 4096", Handle::Environment, Call::SetNumber, 305, nullptr, 4096, 705, nullptr, 512},
    {"any LDAP port", Handle::Environment, Call::SetNumber, 303, nullptr, -7, 0, nullptr, -7},
    {"the socket", Handle::Connection, Call::SetNumber, 300, nullptr, 42, 0, nullptr, 42},
    {"no socket on an environment", Handle::Environment, Call::SetNumber, 300, nullptr, 42, 701, kUnset, 0},
    {"no lifetime on a connection", Handle::Connection, Call::GetNumber, 301, nullptr, 0, 701, kUnset, 0},
    {"numbers on an initialised environment", Handle::ReadyEnvironment, Call::SetNumber, 999, nullptr, 1, 5,
     kUnset, 0},
    {"a started connection's socket stays", Handle::StartedConnection, Call::SetNumber, 300, nullptr, 9, 5, nullptr,
     0},
    // Enumerations.
    {"validation off", Handle::Environment, Call::SetEnum, 401, nullptr, 505, 0, nullptr, 505},
    {"validation has two values", Handle::Environment, Call::SetEnum, 401, nullptr, 504, 703, nullptr, 503},
    {"no validation mode on a connection", Handle::Connection, Call::SetEnum, 401, nullptr, 503, 701, kUnset, 0},
    {"server", Handle::Connection, Call::SetEnum, 402, nullptr, 508, 0, nullptr, 508},
    {"not a handshake type", Handle::Environment, Call::SetEnum, 402, nullptr, 510, 703, nullptr, 507},
    {"SSL 2.0 off", Handle::Environment, Call::SetEnum, 403, nullptr, 511, 0, nullptr, 511},
    {"SSL 3.0 off", Handle::Connection, Call::SetEnum, 404, nullptr, 513, 0, nullptr, 513},
    {"TLS 1.0 on", Handle::Environment, Call::SetEnum, 407, nullptr, 518, 0, nullptr, 518},
    {"a TLS value for SSL 3.0", Handle::Environment, Call::SetEnum, 404, nullptr, 518, 703, nullptr, 512},
    {"negotiated protocol is read-only", Handle::Connection, Call::SetEnum, 405, nullptr, 514, 701, nullptr, 0},
    {"an environment negotiates nothing", Handle::Environment, Call::GetEnum, 405, nullptr, 0, 701, nullptr, 500},
    {"nor keeps session ID states", Handle::Environment, Call::GetEnum, 406, nullptr, 0, 701, nullptr, 500},
    {"a connection's session ID state before", Handle::Connection, Call::GetEnum, 406, nullptr, 0, 0, nullptr, 0},
    {"a connection has no validation mode", Handle::Connection, Call::GetEnum, 401, nullptr, 0, 701, nullptr, 500},
    {"enumerations on an initialised environment", Handle::ReadyEnvironment, Call::SetEnum, 999, nullptr, 1, 5,
     kUnset, 0},
    // Callbacks and certificate information.
    {"callbacks: the id comes first", Handle::ReadyEnvironment, Call::SetCallback, 804, nullptr, 0, 701, kUnset, 0},
    {"a known callback on an initialised environment", Handle::ReadyEnvironment, Call::SetCallback, 800, nullptr, 0,
     5, kUnset, 0},
    {"no session cache on a connection", Handle::Connection, Call::SetCallback, 801, nullptr, 0, 1, kUnset, 0},
    {"no client certificate callback on a connection", Handle::Connection, Call::SetCallback, 802, nullptr, 0, 1,
     kUnset, 0},
    {"an incomplete session cache", Handle::Environment, Call::SetCallback, 801, nullptr, 0, 704, kUnset, 0},
    {"no peer on an environment", Handle::ReadyEnvironment, Call::GetCertInfo, 700, nullptr, 0, 1, kUnset, 0},
    {"certificate information waits for init", Handle::Environment, Call::GetCertInfo, 701, nullptr, 0, 5, kUnset, 0},
    {"and for the handshake", Handle::Connection, Call::GetCertInfo, 700, nullptr, 0, 5, kUnset, 0},
    {"an unknown certificate id", Handle::StartedConnection, Call::GetCertInfo, 702, nullptr, 0, 701, kUnset, 0},
};

// The handles of one row, in the state it asks for, over an engine double.
class Handles {
public:
    // Brings the handles to the state asked for in the order the library needs: attributes,
    // environment init, connection open, connection init. Failures here are reported as
    // expectations and do not stop the row.
    explicit Handles(Handle kind)
    {
        // A started connection needs an initialised environment under it, so both kinds take the
        // same first step.
        const bool ready = kind == Handle::ReadyEnvironment || kind == Handle::StartedConnection;
        if (ready) {
            // The key file and password must be set before init, since an initialised environment
            // refuses buffers with code 5. The row that tries to replace the key file afterwards
            // reads this "key.kdb" back, 7 characters long.
            trv_attribute_set_buffer(environment.get(), TRV_KEYRING_FILE, "key.kdb", 0);
            trv_attribute_set_buffer(environment.get(), TRV_KEYRING_PW, "pw", 0);
            EXPECT_EQ(trv_environment_init(environment.get()), TRV_OK);
        }
        if (kind == Handle::Connection || kind == Handle::StartedConnection)
            connection = std::make_unique<ssltest::Connection>(environment.get());
        if (kind == Handle::StartedConnection) {
            // The double is told that the handshake is complete before init is called, so init can
            // return TRV_OK with no peer at the other end.
            engine.stateFacts.handshakeComplete = true;
            EXPECT_EQ(trv_secure_soc_init(connection->get()), TRV_OK);
        }
    }
    // The connection when the row has one, otherwise the environment. The attribute functions take
    // either kind through an untyped pointer, and each static_cast gives the conditional a common
    // type.
    void* get() const
    {
        return connection != nullptr ? static_cast<void*>(connection->get()) : static_cast<void*>(environment.get());
    }

    // The order of these members matters. The double is in place before the environment opens, and
    // destruction runs backwards: the connection closes first, then its environment, and the
    // double goes last.
    trvtest::SSLEngineDouble engine;
    ssltest::Environment environment;
    std::unique_ptr<ssltest::Connection> connection;
};

// Makes the row's one call and returns its code. Getters write to text and value; after a setter
// both still hold what the caller put there, and readBack() fills them in.
int run(void* handle, const Row& row, const char*& text, int& value)
{
    trv_cert_data_element* elements = nullptr;
    TRV_ENUM_VALUE enumValue = 0;
    // Starts with null entries and gets just its get function below, so it is never a complete
    // session cache. The same record is passed whatever the callback id, which works because each
    // callback row in the table expects a refusal.
    trv_sid_cache_callbacks incomplete {};
    switch (row.call) {
    case Call::SetBuffer:
        return trv_attribute_set_buffer(handle, static_cast<TRV_BUFFER_ATTRIBUTE_ID>(row.id), row.text, row.value);
    case Call::GetBuffer:
        return trv_attribute_get_buffer(handle, static_cast<TRV_BUFFER_ATTRIBUTE_ID>(row.id), &text, &value);
    case Call::SetNumber:
        return trv_attribute_set_numeric_value(handle, static_cast<TRV_NUMERIC_ATTRIBUTE_ID>(row.id), row.value);
    case Call::GetNumber:
        return trv_attribute_get_numeric_value(handle, static_cast<TRV_NUMERIC_ATTRIBUTE_ID>(row.id), &value);
    case Call::SetEnum:
        return trv_attribute_set_enum(handle, static_cast<TRV_ENUM_ATTRIBUTE_ID>(row.id),
                                      static_cast<TRV_ENUM_VALUE>(row.value));
    case Call::GetEnum: {
        // The getter writes a TRV_ENUM_VALUE, so it gets a local of that type, and the result is
        // copied to the caller's int whether or not the call succeeded. A refused row can thus
        // check the 500 it leaves.
        const int code = trv_attribute_get_enum(handle, static_cast<TRV_ENUM_ATTRIBUTE_ID>(row.id), &enumValue);
        value = enumValue;
        return code;
    }
    case Call::SetCallback:
        incomplete.get = [](const unsigned char*, int, int) -> trv_sid_cache_data* { return nullptr; };
        return trv_attribute_set_callback(handle, static_cast<TRV_CALLBACK_ATTRIBUTE_ID>(row.id), &incomplete);
    // The element count lands in value and the elements are dropped. The certificate rows expect
    // refusals and are marked kUnset, so their code is the whole check.
    case Call::GetCertInfo:
        return trv_attribute_get_cert_info(handle, static_cast<TRV_CERT_INFO_ATTRIBUTE_ID>(row.id), &elements,
                                           &value);
    }
    // Not reached for the enumerators above. As -1 is no code in the table, a new Call without a
    // case here would fail its row.
    return -1;
}

// What the row's attribute holds now, through its own getter.
void readBack(void* handle, const Row& row, const char*& text, int& value)
{
    TRV_ENUM_VALUE enumValue = 0;
    switch (row.call) {
    case Call::SetBuffer:
        // The getter must succeed even when the setter was refused; this is how a row shows that
        // the old value survived. A failed assertion leaves this function alone, and the caller
        // still compares the values.
        ASSERT_EQ(trv_attribute_get_buffer(handle, static_cast<TRV_BUFFER_ATTRIBUTE_ID>(row.id), &text, &value), 0);
        break;
    case Call::SetNumber:
        ASSERT_EQ(trv_attribute_get_numeric_value(handle, static_cast<TRV_NUMERIC_ATTRIBUTE_ID>(row.id), &value), 0);
        break;
    case Call::SetEnum:
        ASSERT_EQ(trv_attribute_get_enum(handle, static_cast<TRV_ENUM_ATTRIBUTE_ID>(row.id), &enumValue), 0);
        value = enumValue;
        break;
    // Getter rows already have their answer from run(), so text and value stay as they are.
    // Callback and certificate rows are marked kUnset and do not get this far.
    default:
        break;
    }
}

TEST(Attributes, TheTable)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // New handles for each row, closed again at the end of the loop body, also when the row
        // leaves early through continue.
        Handles handles(row.handle);
        // The earlier value goes in through the same id, with length 0 for the whole string. If
        // this fails, the assertion ends the whole table, not just the row.
        if (row.before != nullptr) {
            ASSERT_EQ(trv_attribute_set_buffer(handles.get(), static_cast<TRV_BUFFER_ATTRIBUTE_ID>(row.id),
                                               row.before, 0),
                      0);
        }
        // Start values that no row expects. A getter that fails without touching its outputs is
        // caught by them: asking a connection for its key file must give null and 0, not "(unset)"
        // and -12345.
        const char* text = kUnset;
        int value = -12345;
        EXPECT_EQ(run(handles.get(), row, text, value), row.code);
        // A comparison of pointers. A null readText is a different case: it goes on, and for
        // buffer rows demands a null pointer back.
        if (row.readText == kUnset)
            continue;
        readBack(handles.get(), row, text, value);
        EXPECT_EQ(value, row.readValue);
        if (row.call == Call::SetBuffer || row.call == Call::GetBuffer) {
            if (row.readText == nullptr)
                EXPECT_EQ(text, nullptr);
            else
                EXPECT_EQ(text != nullptr ? std::string(text, static_cast<size_t>(std::max(value, 0))) : "(null)",
                          std::string(row.readText, static_cast<size_t>(std::max(value, 0))));
        }
    }
}

TEST(Attributes, DefaultsOfAFreshEnvironmentAndConnection)
{
    trvtest::SSLEngineDouble engine;
    ssltest::Environment environment;
    ssltest::Connection connection(environment.get());
    // Pairs of id and default. They are asked of the environment alone, since a connection refuses
    // the lifetimes with 701.
    const std::pair<int, int> numbers[] = {{301, 100}, {302, 86400}, {303, 0}, {304, 256}, {305, 512}};
    for (const auto& [id, wanted] : numbers) {
        int value = -1;
        EXPECT_EQ(trv_attribute_get_numeric_value(environment.get(), id, &value), 0);
        EXPECT_EQ(value, wanted) << id;
    }
    const std::pair<int, int> enums[] = {{401, 503}, {402, 507}, {403, 510}, {404, 512}, {407, 519}};
    for (const auto& [id, wanted] : enums) {
        TRV_ENUM_VALUE value = 0;
        EXPECT_EQ(trv_attribute_get_enum(environment.get(), id, &value), 0);
        EXPECT_EQ(value, wanted) << id;
        // Validation mode 401 does not exist on a connection, so in that turn the connection is
        // asked for its negotiated protocol, 405, and must answer 0. The other ids are inherited
        // and must equal the environment's default. In the 401 turn value still holds 503 from the
        // call before, so the 0 has to come from this one.
        EXPECT_EQ(trv_attribute_get_enum(connection.get(), id == 401 ? 405 : id, &value), 0);
        EXPECT_EQ(value, id == 401 ? 0 : wanted) << id;
    }
    const std::pair<int, const char*> texts[] = {{205, "642"}, {206, "6264030609020100"}};
    for (const auto& [id, wanted] : texts) {
        // Both handles must give the same specs, as the connection takes them over when it opens.
        // The length leaves out the terminator: 3 for "642" and 16 for the SSL 3.0 string.
        for (void* handle : {static_cast<void*>(environment.get()), static_cast<void*>(connection.get())}) {
            const char* text = nullptr;
            int length = -1;
            EXPECT_EQ(trv_attribute_get_buffer(handle, static_cast<TRV_BUFFER_ATTRIBUTE_ID>(id), &text, &length), 0);
            EXPECT_STREQ(text, wanted);
            EXPECT_EQ(length, static_cast<int>(std::strlen(wanted)));
        }
    }
    // The protocol text is asked of the connection, where it is already a real string before a
    // handshake and not null.
    const char* text = nullptr;
    int length = 0;
    EXPECT_EQ(trv_attribute_get_buffer(connection.get(), TRV_NEGOTIATED_PROTOCOL_TEXT, &text, &length), 0);
    EXPECT_STREQ(text, "UNDEFINED");
    EXPECT_EQ(length, 9);
}

// A connection copies the environment's defaults when it opens, the label
// as its own string, and sees no later change of the environment.
TEST(Attributes, ConnectionsCopyTheirEnvironmentOnce)
{
    ssltest::Environment environment;
    ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEY_LABEL, "server key", 0), 0);
    ASSERT_EQ(trv_attribute_set_enum(environment.get(), TRV_HANDSHAKE_TYPE, TRV_HANDSHAKE_SERVER), 0);
    ssltest::Connection connection(environment.get());
    // This has to come after the open. A connection that merely shared its environment's label
    // would now show "later" instead of "server key".
    ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEY_LABEL, "later", 0), 0);
    const char* label = nullptr;
    int length = 0;
    EXPECT_EQ(trv_attribute_get_buffer(connection.get(), TRV_KEY_LABEL, &label, &length), 0);
    EXPECT_STREQ(label, "server key");
    TRV_ENUM_VALUE type = 0;
    EXPECT_EQ(trv_attribute_get_enum(connection.get(), TRV_HANDSHAKE_TYPE, &type), 0);
    EXPECT_EQ(type, TRV_HANDSHAKE_SERVER);
}

// Never called in these tests; its address alone shows which read function is stored.
int readNothing(int, char*, int, void*)
{
    return -1;
}

// Entries left null keep the callbacks in place; a session cache needs all
// four; the client certificate callback is stored as given.
TEST(Attributes, CallbackRecords)
{
    ssltest::Environment environment;
    // A copy, taken before the call, of the callbacks a fresh environment starts with. The later
    // name now is a reference to the live record, so the two can be compared.
    const trv_io_callbacks before = environment.get()->defaults.ioCallbacks;
    // Value-initialised, so write, getPeerId and ioctl are null and must leave the functions in
    // place as they were.
    trv_io_callbacks partial {};
    partial.read = &readNothing;
    EXPECT_EQ(trv_attribute_set_callback(environment.get(), TRV_SOCKET_IO_CALLBACKS, &partial), 0);
    const trv_io_callbacks& now = environment.get()->defaults.ioCallbacks;
    EXPECT_EQ(now.read, &readNothing);
    EXPECT_EQ(now.write, before.write);
    EXPECT_EQ(now.getPeerId, before.getPeerId);
    EXPECT_EQ(now.ioctl, before.ioctl);

    trv_sid_cache_callbacks cache {};
    cache.get = [](const unsigned char*, int, int) -> trv_sid_cache_data* { return nullptr; };
    cache.put = [](const trv_sid_cache_data*, const unsigned char*, int, int) {};
    cache.remove = [](const unsigned char*, int, int) {};
    // Three of the four entries are set and free is missing, so the record is refused with 704.
    // The check below shows that nothing of it was stored: get is still null. Adding free makes
    // the same record acceptable.
    EXPECT_EQ(trv_attribute_set_callback(environment.get(), TRV_SID_CACHE_CALLBACKS, &cache), 704);
    EXPECT_EQ(environment.get()->sidCacheCallbacks.get, nullptr);
    cache.free = [](trv_sid_cache_data*) {};
    EXPECT_EQ(trv_attribute_set_callback(environment.get(), TRV_SID_CACHE_CALLBACKS, &cache), 0);
    EXPECT_EQ(environment.get()->sidCacheCallbacks.free, cache.free);

    // This callback is handed over as the function pointer itself, cast to const void*, while the
    // other two ids take the address of a record.
    trv_client_cert_callback choose = [](trv_secure_soc_handle) { return 0; };
    EXPECT_EQ(trv_attribute_set_callback(environment.get(), TRV_CLIENT_CERT_CALLBACK,
                                         reinterpret_cast<const void*>(choose)),
              0);
    EXPECT_EQ(environment.get()->clientCertCallback, choose);
    // Null is a value here and removes the callback, unlike a null entry in the socket record
    // above, which keeps what was there.
    EXPECT_EQ(trv_attribute_set_callback(environment.get(), TRV_CLIENT_CERT_CALLBACK, nullptr), 0);
    EXPECT_EQ(environment.get()->clientCertCallback, nullptr);
}

// Inside the client certificate callback a started connection takes its
// key label, and nothing else.
TEST(Attributes, KeyLabelInsideTheClientCertificateCallback)
{
    Handles handles(Handle::StartedConnection);
    trv_secure_soc_handle connection = handles.connection->get();
    // The flag is set by hand on the handle's own structure, which stands in for a handshake that
    // has called back. Without it the same label call gives 5, as the table's started connection
    // shows.
    connection->inClientCertCallback = 1;
    EXPECT_EQ(trv_attribute_set_buffer(connection, TRV_KEY_LABEL, "token:key", 0), 0);
    // The flag opens the key label alone; cipher specs are still refused with 5.
    EXPECT_EQ(trv_attribute_set_buffer(connection, TRV_V3_CIPHER_SPECS, "0A", 0), 5);
    connection->inClientCertCallback = 0;
    // Read from the structure directly, after the flag is cleared, so the label has outlasted the
    // callback.
    EXPECT_STREQ(connection->defaults.keyLabel, "token:key");
}

// A null handle, a handle of neither kind, and a handle of the wrong kind.
TEST(Attributes, HandlesOfNeitherKind)
{
    // A readable buffer of 32 bytes, the text followed by 26 zeros, so the library can look into
    // it and still has to turn it down. It gets the same code as a null handle, 1.
    char notAHandle[32] = "TRVENW";
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(notAHandle)}) {
        // The outputs start with values other than the expected ones, because a refused getter has
        // to clear them: null and 0 for a buffer, 500 for an enumeration, null and 0 for
        // certificate data.
        const char* text = "x";
        int length = 5;
        EXPECT_EQ(trv_attribute_get_buffer(handle, 201, &text, &length), 1);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 0);
        TRV_ENUM_VALUE value = 0;
        EXPECT_EQ(trv_attribute_get_enum(handle, 402, &value), 1);
        EXPECT_EQ(value, 500);
        // Any pointer that is not null will do; the test compares it and does not follow it.
        trv_cert_data_element* elements = reinterpret_cast<trv_cert_data_element*>(notAHandle);
        int count = 3;
        EXPECT_EQ(trv_attribute_get_cert_info(handle, 701, &elements, &count), 1);
        EXPECT_EQ(elements, nullptr);
        EXPECT_EQ(count, 0);
        // Set again because the call before has cleared it, and the null expected next would
        // otherwise prove nothing.
        elements = reinterpret_cast<trv_cert_data_element*>(notAHandle);
        EXPECT_EQ(trv_get_cert_by_label(handle, "x", &elements, &count), 1);
        EXPECT_EQ(elements, nullptr);
        EXPECT_EQ(trv_attribute_set_buffer(handle, 201, "a", 0), 1);
        EXPECT_EQ(trv_attribute_set_numeric_value(handle, 301, 1), 1);
        // For the numeric getter the code alone is checked; what it leaves in number after a
        // refusal is not laid down here.
        int number = 0;
        EXPECT_EQ(trv_attribute_get_numeric_value(handle, 301, &number), 1);
        EXPECT_EQ(trv_attribute_set_enum(handle, 402, 507), 1);
        EXPECT_EQ(trv_attribute_set_callback(handle, 800, nullptr), 1);
        trv_string_list* list = reinterpret_cast<trv_string_list*>(notAHandle);
        EXPECT_EQ(trv_attribute_get_data(handle, 720, &list), 1);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(trv_validate_password(handle, "label", "pw"), 1);
    }
    // A real handle of the wrong kind: for id 720 an environment is refused with 1, just as a null
    // handle is.
    ssltest::Environment environment;
    trv_string_list* list = nullptr;
    EXPECT_EQ(trv_attribute_get_data(environment.get(), 720, &list), 1);
    // With a null handle 720 gives 1 but 722 gives 701, so an unknown id is reported before the
    // handle is looked at.
    EXPECT_EQ(trv_attribute_get_data(nullptr, 722, &list), 701) << "the id is examined first";
}

}  // namespace
