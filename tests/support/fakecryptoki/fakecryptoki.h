/*
 * A fake Cryptoki library for the tests of the toolkit's PKCS #11 client:
 * libtrvfakecryptoki.so exports C_GetFunctionList over a small table of
 * functions, and fakecryptoki_reset, which puts back and hands out the one
 * record through which a test sets what the functions answer and reads
 * what they were asked.
 *
 *   trvtest::FakeCryptoki fake;           // loads it and resets its state
 *   fake->answers["C_Login"] = {CKR_PIN_INCORRECT};
 *   fake->objectCount = 25;               // every search finds 25 objects
 *   ... use the client with fake.path() ...
 *   EXPECT_EQ(fake->calls["C_FindObjectsFinal"], 1);
 *
 * Every function counts its calls and answers the next queued result for
 * its name, else its own behaviour: one token slot list, one session, a
 * search that finds objects 1..objectCount whatever the template, the same
 * attribute values on every object, the listed mechanisms, and crypto
 * calls that keep what they were given and answer outputLength bytes.
 *
 * Over a real library: with forwardTo set before the client loads the
 * fake, C_GetFunctionList hands out that library's functions instead, some
 * of them wrapped, so that a test can hide mechanisms from a real token
 * and make single calls fail:
 *
 *   fake->forwardTo = trvtest::SoftHSM2::kModule;
 *   fake->hidden = {CKM_SHA1_RSA_PKCS};          // not listed, refused
 *   fake->answers["C_SetAttributeValue"] = {CKR_OK, CKR_DEVICE_ERROR};
 *
 * A wrapped function counts its calls; a queued answer other than CKR_OK
 * is returned without calling the library, a queued CKR_OK (or none) lets
 * the call through.
 */
#ifndef TRVTEST_FAKECRYPTOKI_H
#define TRVTEST_FAKECRYPTOKI_H

#include <p11-kit/pkcs11.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct FakeCryptokiState
{
    // The function list C_GetFunctionList hands out; a test may null entries.
    CK_FUNCTION_LIST functions;
    std::map<std::string, std::deque<CK_RV> > answers;
    std::map<std::string, int> calls;

    CK_INFO info;
    std::vector<CK_SLOT_ID> slots;
    // C_GetSlotList reports this many fewer on its second call.
    CK_ULONG slotsLost;
    bool tokenPresent;
    CK_SESSION_HANDLE session;
    CK_STATE sessionState;
    CK_FLAGS openFlags;
    CK_ULONG objectCount;
    // What each C_FindObjects call reported, and the count it reports with
    // a queued failure.
    std::vector<CK_ULONG> batches;
    CK_ULONG failingBatchCount;
    // Reported as the count of every batch instead of the real one (0 for not).
    CK_ULONG batchCountOverride;
    std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char> > attributes;
    std::set<CK_ATTRIBUTE_TYPE> sensitive;
    // The length reported for every value written, instead of its own (0
    // for not).
    CK_ULONG lengthOverride;
    std::vector<CK_ULONG> attributeRequestLengths;

    // C_GetMechanismList and C_GetMechanismInfo answer these, in order.
    std::vector<std::pair<CK_MECHANISM_TYPE, CK_MECHANISM_INFO> > mechanisms;
    // The length every output-producing crypto call reports and writes.
    CK_ULONG outputLength;
    // The mechanism each init function was last given, the bytes each
    // crypto function was last given, and the lengths C_GenerateRandom was
    // asked for.
    std::map<std::string, CK_MECHANISM_TYPE> initMechanisms;
    std::map<std::string, std::vector<unsigned char> > inputs;
    std::vector<CK_ULONG> randomLengths;

    std::string forwardTo;
    std::set<CK_MECHANISM_TYPE> hidden;
};

extern "C" {
typedef FakeCryptokiState* (*FakeCryptokiStateFunc)();
}

#define TRVTEST_FAKECRYPTOKI_RESET "fakecryptoki_reset"

#ifdef TRV_FAKE_CRYPTOKI
#include <dlfcn.h>

namespace trvtest {

// Holds the fake loaded for the length of a test, so that its state lives
// on while the client under test loads and closes it.
class FakeCryptoki {
public:
    FakeCryptoki() : module_(dlopen(TRV_FAKE_CRYPTOKI, RTLD_NOW | RTLD_LOCAL)), state_(nullptr) { reset(); }
    ~FakeCryptoki()
    {
        if (module_ != nullptr)
            dlclose(module_);
    }
    FakeCryptoki(const FakeCryptoki&) = delete;
    FakeCryptoki& operator=(const FakeCryptoki&) = delete;

    // Puts the state back as the library starts.
    void reset()
    {
        void* symbol = module_ != nullptr ? dlsym(module_, TRVTEST_FAKECRYPTOKI_RESET) : nullptr;
        state_ = symbol != nullptr ? reinterpret_cast<FakeCryptokiStateFunc>(symbol)() : nullptr;
    }
    bool loaded() const { return state_ != nullptr; }
    FakeCryptokiState* operator->() const { return state_; }
    static const char* path() { return TRV_FAKE_CRYPTOKI; }

private:
    void* module_;
    FakeCryptokiState* state_;
};

}  // namespace trvtest
#endif

#endif
