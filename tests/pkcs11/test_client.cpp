// The Cryptoki client over the fake library: loading, results turned into
// failures, session handles cleared on session loss, searches and
// attribute reads.
#include "fakecryptoki/fakecryptoki.h"
#include "pkcs11client.h"
#include "pkcs11test.h"
#include "trverrorcodes.h"
#include "trvpkcs11exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace pkcs11test;

// Each test gets its own fake library and reaches its state through fake->, both to script answers
// and to read what was called. Clients load the fake by path, as they would a real library, so the
// script has to be in place before the call it should affect.
class ClientTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a fake
    // that did not load.
    void SetUp() override { ASSERT_TRUE(fake.loaded()); }
    // Hides pkcs11test::connect, which would build a whole manager; the tests here need the bare
    // client, and the caller owns it.
    std::unique_ptr<PKCS11Client> connect() { return std::unique_ptr<PKCS11Client>(new PKCS11Client(fake.path())); }

    trvtest::FakeCryptoki fake;
};

// One way for construction of a client to fail. A null setUp leaves the fake as reset; code and
// message are both compared exactly.
struct ConnectCase {
    const char* name;
    const char* library;                          // null: the fake
    std::function<void(FakeCryptokiState&)> setUp;
    int code;
    const char* message;
};

// The rows follow the order of connecting: open the library, find its entry point, get the
// function list, call C_Initialize. Each stops one stage later than the one before, except that
// the C_Initialize stage has two rows, for a missing function and for a failing one.
const ConnectCase kConnectCases[] = {
    {"missing file", "/nonexistent/libnone.so", nullptr, TRVPKCS11_ERR_PKCS11_LIBRARY_NOT_LOADED,
     "dlopen(\"/nonexistent/libnone.so\")() returned error 1"},
    {"no entry point", "libm.so.6", nullptr, TRVPKCS11_ERR_PKCS11_LIBRARY_NOT_LOADED,
     "dlsym(\"C_GetFunctionList\")() returned error 1"},
    {"function list refused", nullptr, [](FakeCryptokiState& s) { s.answers["C_GetFunctionList"] = {CKR_HOST_MEMORY}; },
     TRVPKCS11_ERR_GENERALFUNCTION_FAILED, "C_GetFunctionList() returned error 2 -- (CKR_HOST_MEMORY)"},
    {"no C_Initialize", nullptr, [](FakeCryptokiState& s) { s.functions.C_Initialize = nullptr; },
     TRV_ERR_NOT_SUPPORTED, "C_Initialize is not supported by this cryptoki library"},
    {"C_Initialize fails", nullptr, [](FakeCryptokiState& s) { s.answers["C_Initialize"] = {CKR_FUNCTION_FAILED}; },
     TRVPKCS11_ERR_GENERALFUNCTION_FAILED, "C_Initialize() returned error 6 -- (CKR_FUNCTION_FAILED)"},
};

TEST_F(ClientTest, ConnectFailuresRaiseTheirGroup)
{
    for (const ConnectCase& c : kConnectCases) {
        SCOPED_TRACE(c.name);
        // Rows must not inherit each other's script: one sets the C_Initialize pointer to null,
        // and the next needs that function back to make it answer CKR_FUNCTION_FAILED.
        fake.reset();
        // Calling an empty std::function would throw std::bad_function_call, which raisedBy does
        // not catch.
        if (c.setUp)
            c.setUp(*fake.operator->());
        // The constructor does the connecting, so the failure comes out of it and no client object
        // exists afterwards.
        const Raised o = raisedBy([&] { PKCS11Client client(c.library != nullptr ? c.library : fake.path()); });
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.message, c.message);
        // Nothing was initialised successfully in these rows, so nothing may be finalised, even
        // where C_Initialize itself was called and failed.
        EXPECT_EQ(fake->calls["C_Finalize"], 0);
    }
}

TEST_F(ClientTest, FinalisesOnlyWhatItInitialised)
{
    // The temporary client is destroyed at once, which gives one complete cycle: one C_Initialize
    // and one C_Finalize.
    connect().reset();
    EXPECT_EQ(fake->calls["C_Initialize"], 1);
    EXPECT_EQ(fake->calls["C_Finalize"], 1);

    // Another part of the process initialised the library: it is used and
    // left initialised.
    fake->answers["C_Initialize"] = {CKR_CRYPTOKI_ALREADY_INITIALIZED};
    std::unique_ptr<PKCS11Client> client = connect();
    CK_INFO info;
    EXPECT_EQ(client->getInfo(info), CKR_OK);
    client.reset();
    // The count is still the 1 of the first client; the second one added none when it was
    // destroyed.
    EXPECT_EQ(fake->calls["C_Finalize"], 1);
}

// One Cryptoki result and what the client makes of it. With code 0 the result comes back as
// returned; otherwise it is raised and returned is ignored. In sessionAfter, 5 means the handle
// was kept, 0 that it was cleared and 7 that a session was opened.
struct ResultCase {
    const char* name;
    const char* function;
    CK_RV answer;
    std::function<CK_RV(PKCS11Client&, CK_SESSION_HANDLE&)> call;
    int code;                    // raised, 0 for none
    CK_RV returned;              // when nothing is raised
    CK_SESSION_HANDLE sessionAfter;
    const char* message;
};

CK_RV loginUser(PKCS11Client& c, CK_SESSION_HANDLE& s)
{
    return c.login(s, CKU_USER, TRVBuffer(4, reinterpret_cast<const unsigned char*>("1234")));
}

// The info itself is dropped; the rows look at the result and at the handle, which the client may
// clear through the reference.
CK_RV sessionInfo(PKCS11Client& c, CK_SESSION_HANDLE& s)
{
    CK_SESSION_INFO info;
    return c.getSessionInfo(s, info);
}

// Here the handle is pure output: the 5 it starts with becomes 7 when a session is opened and 0
// when opening fails, so a caller never keeps an old handle after a failure.
CK_RV open(PKCS11Client& c, CK_SESSION_HANDLE& s)
{
    return c.openSession(1, 0, s);
}

// CKA_LABEL is added without a value, so the request carries no size for it and the client has to
// ask the token.
CK_RV readLabel(PKCS11Client& c, CK_SESSION_HANDLE& s)
{
    PKCS11AttributeTemplate request;
    PKCS11AttributeTemplate result;
    request.addAttribute(CKA_LABEL);
    return c.getAttributeValue(s, 1, request, result);
}

// An empty signature is enough, because the scripted answer decides the outcome and not any real
// verification.
CK_RV verifyWith(PKCS11Client& c, CK_SESSION_HANDLE& s)
{
    return c.verify(s, TRVBuffer(3, reinterpret_cast<const unsigned char*>("abc")), TRVBuffer());
}

CK_RV signWith(PKCS11Client& c, CK_SESSION_HANDLE& s)
{
    TRVBuffer signature;
    return c.sign(s, TRVBuffer(), signature);
}

// The mechanism takes no parameter, hence the null pointer with length 0.
CK_RV encryptInitWith(PKCS11Client& c, CK_SESSION_HANDLE& s)
{
    CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
    return c.encryptInit(s, &mechanism, 1);
}

// The buffer's length is the amount asked for. It starts with four known bytes, so that any write
// on the failing path would show.
CK_RV randomInto(PKCS11Client& c, CK_SESSION_HANDLE& s)
{
    TRVBuffer buffer(4, reinterpret_cast<const unsigned char*>("\1\2\3\4"));
    const CK_RV rv = c.generateRandom(s, buffer);
    // A token without a generator writes nothing, and neither does the client.
    EXPECT_EQ(buffer, TRVBuffer(4, reinterpret_cast<const unsigned char*>("\1\2\3\4")));
    return rv;
}

// The session handle starts at 5; the fake opens session 7.
const ResultCase kResultCases[] = {
    {"login twice", "C_Login", CKR_USER_ALREADY_LOGGED_IN, loginUser, 0, CKR_USER_ALREADY_LOGGED_IN, 5, ""},
    {"wrong PIN", "C_Login", CKR_PIN_INCORRECT, loginUser, TRVPKCS11_ERR_SESSIONFUNCTION_FAILED, 0, 5,
     "C_Login() returned error 160 -- (CKR_PIN_INCORRECT)"},
    {"login on a lost session", "C_Login", CKR_SESSION_HANDLE_INVALID, loginUser,
     TRVPKCS11_ERR_SESSIONFUNCTION_FAILED, 0, 0, "C_Login() returned error 179 -- (CKR_SESSION_HANDLE_INVALID)"},
    {"logout while out", "C_Logout", CKR_USER_NOT_LOGGED_IN, [](PKCS11Client& c, CK_SESSION_HANDLE& s) {
         // Logging out when nobody is logged in is returned as a result and not raised, the
         // counterpart of the double login above.
         return c.logout(s);
     }, 0, CKR_USER_NOT_LOGGED_IN, 5, ""},
    {"device removed", "C_GetSessionInfo", CKR_DEVICE_REMOVED, sessionInfo, TRVPKCS11_ERR_SESSIONFUNCTION_FAILED, 0,
     0, "C_GetSessionInfo() returned error 50 -- (CKR_DEVICE_REMOVED)"},
    {"session closed under a read", "C_GetAttributeValue", CKR_SESSION_CLOSED, readLabel,
     TRVPKCS11_ERR_OBJECTFUNCTION_FAILED, 0, 0, "C_GetAttributeValue() returned error 176 -- (CKR_SESSION_CLOSED)"},
    {"close fails", "C_CloseSession", CKR_GENERAL_ERROR, [](PKCS11Client& c, CK_SESSION_HANDLE& s) {
         // The handle is cleared even though CKR_GENERAL_ERROR does not say that the session is
         // lost: after a failed close it is not to be used again.
         return c.closeSession(s);
     }, TRVPKCS11_ERR_SESSIONFUNCTION_FAILED, 0, 0, "C_CloseSession() returned error 5 -- (CKR_GENERAL_ERROR)"},
    {"session exists", "C_OpenSession", CKR_SESSION_EXISTS, open, 0, CKR_SESSION_EXISTS, 7, ""},
    {"token absent", "C_OpenSession", CKR_TOKEN_NOT_PRESENT, open, TRVPKCS11_ERR_TOKEN_NOT_PRESENT, 0, 0,
     "C_OpenSession() indicates the token is not present in the slot"},
    {"open fails", "C_OpenSession", CKR_SESSION_COUNT, open, TRVPKCS11_ERR_SESSIONFUNCTION_FAILED, 0, 0,
     "C_OpenSession() returned error 177 -- (CKR_SESSION_COUNT)"},
    {"wrong signature", "C_Verify", CKR_SIGNATURE_INVALID, verifyWith, 0, CKR_SIGNATURE_INVALID, 5, ""},
    {"signature of the wrong length", "C_Verify", CKR_SIGNATURE_LEN_RANGE, verifyWith, 0, CKR_SIGNATURE_LEN_RANGE,
     5, ""},
    {"verification fails", "C_Verify", CKR_DEVICE_ERROR, verifyWith, TRVPKCS11_ERR_VERIFICATION_FAILED, 0, 5,
     "C_Verify() returned error 48 -- (CKR_DEVICE_ERROR)"},
    {"signature on a lost session", "C_Sign", CKR_SESSION_HANDLE_INVALID, signWith, TRVPKCS11_ERR_SIGNATURE_FAILED,
     0, 0, "C_Sign() returned error 179 -- (CKR_SESSION_HANDLE_INVALID)"},
    {"encryption with a lost key", "C_EncryptInit", CKR_KEY_HANDLE_INVALID, encryptInitWith,
     TRVPKCS11_ERR_ENCRYPTION_FAILED, 0, 5, "C_EncryptInit() returned error 96 -- (CKR_KEY_HANDLE_INVALID)"},
    {"seed refused", "C_SeedRandom", CKR_RANDOM_SEED_NOT_SUPPORTED, [](PKCS11Client& c, CK_SESSION_HANDLE& s) {
         // A token that takes no seed is a normal answer, so it is returned for the caller to
         // judge.
         return c.seedRandom(s, TRVBuffer(1, reinterpret_cast<const unsigned char*>("s")));
     }, 0, CKR_RANDOM_SEED_NOT_SUPPORTED, 5, ""},
    {"no generator", "C_GenerateRandom", CKR_RANDOM_NO_RNG, randomInto, 0, CKR_RANDOM_NO_RNG, 5, ""},
};

TEST_F(ClientTest, ResultsAreReturnedOrRaisedWithTheirGroup)
{
    std::unique_ptr<PKCS11Client> client = connect();
    // Gives readLabel something to find, so the scripted CKR_SESSION_CLOSED is the one reason for
    // that row to fail.
    fake->attributes[CKA_LABEL] = {'x'};
    for (const ResultCase& c : kResultCases) {
        SCOPED_TRACE(c.name);
        // One answer is queued for the function the row names; the other functions of the fake
        // keep theirs.
        fake->answers[c.function] = {c.answer};
        // A fresh 5 for every row, because some rows clear the handle and others overwrite it.
        CK_SESSION_HANDLE session = 5;
        CK_RV rv = 0;
        const Raised o = raisedBy([&] { rv = c.call(*client, session); });
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.message, c.message);
        // When the call raised, rv still holds its initial 0, which says nothing about the result.
        if (c.code == 0) {
            EXPECT_EQ(rv, c.returned);
        }
        EXPECT_EQ(session, c.sessionAfter);
    }
}

TEST_F(ClientTest, SessionsAreSerialAndMissingFunctionsCallNothing)
{
    std::unique_ptr<PKCS11Client> client = connect();
    CK_SESSION_HANDLE session = 0;
    client->openSession(1, CKF_RW_SESSION, session);
    // The caller passes CKF_RW_SESSION or nothing; the client adds CKF_SERIAL_SESSION itself,
    // which Cryptoki requires of every C_OpenSession.
    EXPECT_EQ(fake->openFlags, CKF_RW_SESSION | CKF_SERIAL_SESSION);
    client->openSession(1, 0, session);
    EXPECT_EQ(fake->openFlags, CKF_SERIAL_SESSION);
    EXPECT_EQ(session, 7u);

    // A null entry in the function list stands for a function the library lacks. The client has to
    // test for it before the call, since calling through it would crash.
    fake->functions.C_GetSlotInfo = nullptr;
    CK_SLOT_INFO info;
    const Raised o = raisedBy([&] { client->getSlotInfo(1, info); });
    EXPECT_EQ(o.code, TRV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(o.message, "C_GetSlotInfo is not supported by this cryptoki library");
    EXPECT_EQ(fake->calls["C_GetSlotInfo"], 0);

    CK_OBJECT_HANDLE object = 9;
    // An empty template creates nothing: the result is CKR_OK, the library is not called, and the
    // handle goes from 9 to 0 so that it cannot pass for a new object.
    EXPECT_EQ(client->createObject(session, PKCS11AttributeTemplate(), object), CKR_OK);
    EXPECT_EQ(object, 0u);
    EXPECT_EQ(fake->calls["C_CreateObject"], 0);
}

// Output is asked for by length first and fetched by a second call, also
// when there is none; what the second call reports is what comes back.
TEST_F(ClientTest, CryptoOutputComesFromTheSecondCall)
{
    std::unique_ptr<PKCS11Client> client = connect();
    const TRVBuffer input(3, reinterpret_cast<const unsigned char*>("abc"));
    // The lengths differ per function, and the 0 of C_EncryptUpdate covers a step that produces no
    // output yet.
    const struct {
        const char* function;
        CK_ULONG length;
        std::function<void(CK_SESSION_HANDLE&, TRVBuffer&)> call;
    } cases[] = {
        {"C_Sign", 128, [&](CK_SESSION_HANDLE& s, TRVBuffer& out) { client->sign(s, input, out); }},
        {"C_Decrypt", 48, [&](CK_SESSION_HANDLE& s, TRVBuffer& out) { client->decrypt(s, input, out); }},
        {"C_EncryptUpdate", 0, [&](CK_SESSION_HANDLE& s, TRVBuffer& out) { client->encryptUpdate(s, input, out); }},
        {"C_SignFinal", 20, [&](CK_SESSION_HANDLE& s, TRVBuffer& out) { client->signFinal(s, out); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        fake->outputLength = c.length;
        CK_SESSION_HANDLE session = 5;
        // The old content must not survive: with length 128 the buffer ends as 128 bytes of 0x5A,
        // with length 0 it ends empty and not as "xy".
        TRVBuffer output(2, reinterpret_cast<const unsigned char*>("xy"));
        c.call(session, output);
        EXPECT_EQ(fake->calls[c.function], 2);
        EXPECT_EQ(bytesOf(output), Bytes(c.length, 0x5A));
    }
    EXPECT_EQ(fake->inputs["C_Sign"], Bytes({'a', 'b', 'c'}));

    CK_SESSION_HANDLE session = 5;
    // The buffer is sized beforehand and its 16 bytes are the request; unlike the functions above,
    // one call of length 16 is expected and no length query.
    TRVBuffer random(16, Bytes(16).data());
    EXPECT_EQ(client->generateRandom(session, random), CKR_OK);
    EXPECT_EQ(fake->randomLengths, std::vector<CK_ULONG>{16});
    EXPECT_NE(bytesOf(random), Bytes(16));

    // A library without C_Digest: that wrapper raises, the others work on.
    TRVBuffer digest;
    const Raised missing = raisedBy([&] { client->digest(session, input, digest); });
    EXPECT_EQ(missing.code, TRV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(missing.message, "C_Digest is not supported by this cryptoki library");
    // The same client goes on working after the missing function, and the digest buffer merely
    // serves here as room for the signature.
    EXPECT_EQ(client->sign(session, input, digest), CKR_OK);
}

TEST_F(ClientTest, SlotListsKeepTheirWidthAndTheSecondCount)
{
    std::unique_ptr<PKCS11Client> client = connect();
    PKCS11SlotList slots = {42};
    client->getSlotList(slots, 0);
    // New slots are appended after the 42 already in the list. The first slot needs more than 32
    // bits: cut to four bytes, 0x100000001 would become 1 and be mistaken for the second slot.
    EXPECT_EQ(slots, (PKCS11SlotList{42, 0x100000001ul, 1}));

    // One slot disappears between the counting call and the fetching call. The list must shrink to
    // the second count, one entry, and not keep an unused place for the lost slot.
    fake->slotsLost = 1;
    PKCS11SlotList fewer;
    client->getSlotList(fewer, 0);
    EXPECT_EQ(fewer, (PKCS11SlotList{0x100000001ul}));

    // The answers are used in order: counting succeeds, fetching fails. The caller's list then
    // stays empty, without places sized by the first call.
    fake->answers["C_GetSlotList"] = {CKR_OK, CKR_FUNCTION_FAILED};
    PKCS11SlotList none;
    EXPECT_EQ(raisedBy([&] { client->getSlotList(none, 0); }).code, TRVPKCS11_ERR_SLOTFUNCTION_FAILED);
    EXPECT_TRUE(none.empty());
}

// One search: how many objects the fake holds, how its batches answer, and the batch sizes,
// handles and error code expected.
struct SearchCase {
    const char* name;
    CK_ULONG objects;
    std::deque<CK_RV> answers;       // of C_FindObjects
    CK_ULONG countOverride;          // reported by every batch, 0 for the real count
    std::vector<CK_ULONG> batches;
    size_t handles;
    int code;
};

// The client asks for ten handles at a time and stops at a batch that is not full. So 25 objects
// take 10, 10 and 5, while 20 take a third, empty batch, as a full one cannot show that it was the
// last. A claim of 11 exceeds the ten asked for and is refused before any handle is taken over.
const SearchCase kSearchCases[] = {
    {"25 objects", 25, {}, 0, {10, 10, 5}, 25, 0},
    {"20 objects", 20, {}, 0, {10, 10, 0}, 20, 0},
    {"none", 0, {}, 0, {0}, 0, 0},
    {"second batch fails", 25, {CKR_OK, CKR_DEVICE_ERROR}, 0, {10, 0}, 10, TRVPKCS11_ERR_OBJECTFUNCTION_FAILED},
    // A lost session must not pass for an empty token.
    {"first batch fails with nothing", 25, {CKR_SESSION_HANDLE_INVALID}, 0, {0}, 0,
     TRVPKCS11_ERR_OBJECTFUNCTION_FAILED},
    {"more than asked for", 25, {}, 11, {11}, 0, TRVPKCS11_ERR_OBJECTFUNCTION_FAILED},
};

TEST_F(ClientTest, SearchesRunInBatchesAndAlwaysFinish)
{
    std::unique_ptr<PKCS11Client> client = connect();
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        fake->objectCount = c.objects;
        // This also clears what an earlier row left queued; with no answers the fake just
        // succeeds.
        fake->answers["C_FindObjects"] = c.answers;
        fake->batchCountOverride = c.countOverride;
        fake->batches.clear();
        fake->calls["C_FindObjectsFinal"] = 0;
        CK_SESSION_HANDLE session = 7;
        PKCS11HandleList handles;
        PKCS11AttributeTemplate search;
        search.addAttribute(CKA_CLASS, static_cast<CK_ULONG>(CKO_CERTIFICATE));
        EXPECT_EQ(raisedBy([&] { client->findObjects(session, search, handles); }).code, c.code);
        EXPECT_EQ(fake->batches, c.batches);
        // Handles of the batches before a failure stay in the list: 10 when the second batch
        // fails. A caller that catches the exception must not take them for the full result.
        EXPECT_EQ(handles.size(), c.handles);
        // The search is closed exactly once, also when a batch raised. Cryptoki allows one active
        // search per session, so one left open would make the next C_FindObjectsInit fail.
        EXPECT_EQ(fake->calls["C_FindObjectsFinal"], 1);
    }
}

TEST_F(ClientTest, AttributeReadsSizeUnknownValuesWithASecondCall)
{
    std::unique_ptr<PKCS11Client> client = connect();
    const std::vector<unsigned char> value(256, 0xab);
    const CK_ULONG rsa = CKK_RSA;
    fake->attributes[CKA_VALUE] = value;
    // Copies the number in the host's byte order: from &rsa to &rsa + 1 is one CK_ULONG, 8 bytes
    // here.
    fake->attributes[CKA_KEY_TYPE] = std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(&rsa),
                                                                reinterpret_cast<const unsigned char*>(&rsa + 1));
    fake->attributes[CKA_TOKEN] = {1};
    fake->attributes[CKA_PRIVATE_EXPONENT] = {1, 2, 3};
    fake->sensitive.insert(CKA_PRIVATE_EXPONENT);
    CK_SESSION_HANDLE session = 7;

    PKCS11AttributeTemplate unknown;
    unknown.addAttribute(CKA_VALUE);
    PKCS11AttributeTemplate result;
    EXPECT_EQ(client->getAttributeValue(session, 1, unknown, result), CKR_OK);
    // CKA_VALUE has no fixed size, so the first call returns the length 256 and the second fetches
    // the bytes.
    EXPECT_EQ(fake->calls["C_GetAttributeValue"], 2);
    TRVBuffer read;
    ASSERT_TRUE(result.getAttribute(CKA_VALUE, read));
    EXPECT_EQ(std::vector<unsigned char>(read.getValue(), read.getValue() + read.getLength()), value);

    PKCS11AttributeTemplate fixed;
    fixed.addAttribute(CKA_KEY_TYPE);
    fixed.addAttribute(CKA_TOKEN);
    fixed.addAttribute(CKA_PRIVATE_EXPONENT);
    PKCS11AttributeTemplate fixedResult;
    // A sensitive attribute does not fail the whole read: the code is returned and the attributes
    // that could be read are still delivered.
    EXPECT_EQ(client->getAttributeValue(session, 1, fixed, fixedResult), CKR_ATTRIBUTE_SENSITIVE);
    // The total grows from 2 to 3, so one call was enough: the key type and the flag had room from
    // the start, and the refused exponent has no length to fetch.
    EXPECT_EQ(fake->calls["C_GetAttributeValue"], 3);
    // CKK_RSA is 0, so starting from 0 would hide a getter that wrote nothing.
    CK_ULONG type = 99;
    EXPECT_TRUE(fixedResult.getAttribute(CKA_KEY_TYPE, type));
    EXPECT_EQ(type, CKK_RSA);
    EXPECT_FALSE(fixedResult.getAttribute(CKA_PRIVATE_EXPONENT, read));
    // The refused exponent is left out of the result and not stored as an empty value, so its
    // absence tells the caller that it was not read.
    EXPECT_EQ(fixedResult.getCount(), 2u);

    // A library claiming more bytes than the room it was given is never read
    // past that room.
    fake->lengthOverride = 300;
    PKCS11AttributeTemplate lying;
    EXPECT_EQ(raisedBy([&] { client->getAttributeValue(session, 1, unknown, lying); }).code,
              TRVPKCS11_ERR_OBJECTFUNCTION_FAILED);
    // The value has 256 bytes but the fake now reports 300; the client raises, and nothing of the
    // value reaches the result.
    EXPECT_EQ(lying.getCount(), 0u);
}

}  // namespace
