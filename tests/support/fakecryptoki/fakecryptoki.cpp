// The fake Cryptoki library of fakecryptoki.h.
#include "fakecryptoki.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

// C linkage keeps the plain symbol name that dlsym looks for, and default visibility exports it
// even when the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one state behind all entry points: tests set answers in it and read back what was called.
// Only fakecryptoki_reset fills its function table, so a reset comes before the first
// C_GetFunctionList.
FakeCryptokiState s_state;

// Counts the call and takes its queued answer, CKR_OK when none is queued.
CK_RV enter(const char* name)
{
    // Indexing creates missing entries, so a name needs no registration. With one error queued for
    // "C_Login", the first login returns it and the second returns CKR_OK; both are counted.
    ++s_state.calls[name];
    std::deque<CK_RV>& queued = s_state.answers[name];
    if (queued.empty())
        return CKR_OK;
    const CK_RV rv = queued.front();
    queued.pop_front();
    return rv;
}

// Cryptoki text fields are padded with blanks and have no terminating zero. "fake" becomes 4
// letters and 28 blanks; text must not exceed the 32 bytes of the field.
void blankField(unsigned char* field, const char* text)
{
    std::memset(field, ' ', 32);
    std::memcpy(field, text, std::strlen(text));
}

CK_RV initialize(void*)
{
    return enter("C_Initialize");
}

CK_RV finalize(void*)
{
    return enter("C_Finalize");
}

CK_RV getInfo(CK_INFO* info)
{
    const CK_RV rv = enter("C_GetInfo");
    if (rv == CKR_OK)
        *info = s_state.info;
    return rv;
}

// The usual two calls: a null list asks for the count, the next call fetches. The slotsLost value
// affects only the fetch, imitating slots that vanish in between: with 2 slots and 1 lost, the
// query says 2 and the fetch delivers 1.
CK_RV getSlotList(CK_BBOOL, CK_SLOT_ID* list, CK_ULONG* count)
{
    const CK_RV rv = enter("C_GetSlotList");
    if (rv != CKR_OK)
        return rv;
    if (list == nullptr) {
        *count = s_state.slots.size();
        return CKR_OK;
    }
    // The minimum keeps the unsigned subtraction from wrapping: 5 lost out of 2 slots leaves 0.
    const CK_ULONG have = s_state.slots.size() - std::min<CK_ULONG>(s_state.slotsLost, s_state.slots.size());
    if (*count < have)
        return CKR_BUFFER_TOO_SMALL;
    std::copy(s_state.slots.begin(), s_state.slots.begin() + have, list);
    *count = have;
    return CKR_OK;
}

CK_RV getSlotInfo(CK_SLOT_ID, CK_SLOT_INFO* info)
{
    const CK_RV rv = enter("C_GetSlotInfo");
    if (rv == CKR_OK) {
        std::memset(info, 0, sizeof *info);
        info->flags = s_state.tokenPresent ? CKF_TOKEN_PRESENT : 0;
    }
    return rv;
}

CK_RV getTokenInfo(CK_SLOT_ID, CK_TOKEN_INFO* info)
{
    const CK_RV rv = enter("C_GetTokenInfo");
    if (rv == CKR_OK) {
        // Everything but the label stays zero, including the other text fields.
        std::memset(info, 0, sizeof *info);
        blankField(info->label, "fake");
    }
    return rv;
}

CK_RV openSession(CK_SLOT_ID, CK_FLAGS flags, void*, CK_NOTIFY, CK_SESSION_HANDLE* session)
{
    // The flags and the handle are stored before the queued answer is taken, so a failing open
    // records its flags as well.
    s_state.openFlags = flags;
    *session = s_state.session;
    return enter("C_OpenSession");
}

CK_RV closeSession(CK_SESSION_HANDLE)
{
    return enter("C_CloseSession");
}

CK_RV getSessionInfo(CK_SESSION_HANDLE, CK_SESSION_INFO* info)
{
    const CK_RV rv = enter("C_GetSessionInfo");
    if (rv == CKR_OK) {
        std::memset(info, 0, sizeof *info);
        info->state = s_state.sessionState;
    }
    return rv;
}

CK_RV login(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR*, CK_ULONG)
{
    return enter("C_Login");
}

CK_RV logout(CK_SESSION_HANDLE)
{
    return enter("C_Logout");
}

CK_RV createObject(CK_SESSION_HANDLE, CK_ATTRIBUTE*, CK_ULONG, CK_OBJECT_HANDLE* object)
{
    *object = 1;
    // The handle is set to 1 even if the queued answer is an error; the template is ignored.
    return enter("C_CreateObject");
}

CK_RV destroyObject(CK_SESSION_HANDLE, CK_OBJECT_HANDLE)
{
    return enter("C_DestroyObject");
}

// One object's attribute as the standard has C_GetAttributeValue answer:
// its length when there is no room, its value when there is room enough.
CK_RV answerAttribute(CK_ATTRIBUTE& attribute)
{
    // Noted first, because ulValueLen is both input and output and is overwritten below.
    s_state.attributeRequestLengths.push_back(attribute.ulValueLen);
    // Checked before the stored values, so a type listed in both places is reported as sensitive.
    if (s_state.sensitive.count(attribute.type) != 0) {
        attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_ATTRIBUTE_SENSITIVE;
    }
    const auto found = s_state.attributes.find(attribute.type);
    if (found == s_state.attributes.end()) {
        attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_ATTRIBUTE_TYPE_INVALID;
    }
    const std::vector<unsigned char>& value = found->second;
    // Too little room writes nothing and marks the length unavailable; a null pValue never gets
    // here, as it only asks for the size.
    if (attribute.pValue != nullptr && attribute.ulValueLen < value.size()) {
        attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_BUFFER_TOO_SMALL;
    }
    if (attribute.pValue != nullptr)
        std::copy(value.begin(), value.end(), static_cast<unsigned char*>(attribute.pValue));
    const bool written = attribute.pValue != nullptr;
    // The override applies only when the value was written, so the size query stays truthful and
    // the fetch can contradict it. With a 3-byte value and an override of 10, the query says 3,
    // and the fetch writes 3 bytes but reports 10.
    attribute.ulValueLen = written && s_state.lengthOverride != 0 ? s_state.lengthOverride : value.size();
    return CKR_OK;
}

CK_RV getAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE* attributes, CK_ULONG count)
{
    // An error queued for the whole call returns before an attribute is looked at, leaving the
    // template unchanged.
    CK_RV rv = enter("C_GetAttributeValue");
    if (rv != CKR_OK)
        return rv;
    // A failing attribute doesn't stop the loop, so the others still get their values. The last
    // failure decides the result: sensitive, then unknown, then good gives
    // CKR_ATTRIBUTE_TYPE_INVALID.
    for (CK_ULONG i = 0; i < count; ++i) {
        const CK_RV one = answerAttribute(attributes[i]);
        if (one != CKR_OK)
            rv = one;
    }
    return rv;
}

// How many objects the current search has handed out, which is also the last handle given.
// Sessions are not told apart, so there is one search at a time.
CK_ULONG s_found = 0;

CK_RV findObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE*, CK_ULONG)
{
    s_found = 0;
    return enter("C_FindObjectsInit");
}

CK_RV findObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE* handles, CK_ULONG most, CK_ULONG* count)
{
    const CK_RV rv = enter("C_FindObjects");
    // A failing call still sets a count, chosen by the test, to show whether the caller ignores it
    // after an error. No handles are written.
    if (rv != CKR_OK) {
        *count = s_state.failingBatchCount;
        s_state.batches.push_back(*count);
        return rv;
    }
    // Handles run from 1 to objectCount. With 5 objects and room for 2, successive calls give 1
    // and 2, then 3 and 4, then 5, then none, which ends the search.
    CK_ULONG n = 0;
    while (n < most && s_found < s_state.objectCount)
        handles[n++] = ++s_found;
    *count = s_state.batchCountOverride != 0 ? s_state.batchCountOverride : n;
    // Records the count as reported, override included, which may differ from the number of
    // handles written.
    s_state.batches.push_back(*count);
    return CKR_OK;
}

CK_RV findObjectsFinal(CK_SESSION_HANDLE)
{
    return enter("C_FindObjectsFinal");
}

CK_RV getMechanismList(CK_SLOT_ID, CK_MECHANISM_TYPE* list, CK_ULONG* count)
{
    const CK_RV rv = enter("C_GetMechanismList");
    if (rv != CKR_OK)
        return rv;
    // A null list only asks for the count; the size check and the copying apply to a real list.
    const CK_ULONG have = s_state.mechanisms.size();
    if (list != nullptr && *count < have)
        return CKR_BUFFER_TOO_SMALL;
    for (CK_ULONG i = 0; list != nullptr && i < have; ++i)
        list[i] = s_state.mechanisms[i].first;
    *count = have;
    return CKR_OK;
}

CK_RV getMechanismInfo(CK_SLOT_ID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info)
{
    const CK_RV rv = enter("C_GetMechanismInfo");
    if (rv != CKR_OK)
        return rv;
    // A type outside the configured list is answered as an invalid mechanism.
    for (const auto& mechanism : s_state.mechanisms)
        if (mechanism.first == type) {
            *info = mechanism.second;
            return CKR_OK;
        }
    return CKR_MECHANISM_INVALID;
}

// What every crypto call shares: its count and queued answer, and a record
// of what it was given.
CK_RV takeInput(const char* name, const CK_BYTE* data, CK_ULONG length)
{
    const CK_RV rv = enter(name);
    // Only accepted input is kept, and assign replaces the earlier bytes: after several updates,
    // the entry holds the last piece, not the whole message.
    if (rv == CKR_OK)
        s_state.inputs[name].assign(data, data + length);
    return rv;
}

// The mechanism is read only after a CKR_OK answer. Its type is noted under the function's name;
// its parameters are not.
CK_RV takeInit(const char* name, const CK_MECHANISM* mechanism)
{
    const CK_RV rv = enter(name);
    if (rv == CKR_OK)
        s_state.initMechanisms[name] = mechanism->mechanism;
    return rv;
}

// Output as the standard has it: the length alone for a null pointer, else
// outputLength bytes of 0x5A when there is room.
CK_RV answerOutput(CK_RV rv, CK_BYTE* out, CK_ULONG* outLength)
{
    // An error from the input step passes through and leaves the output and its length untouched.
    if (rv != CKR_OK)
        return rv;
    // With outputLength 128, a null pointer gets the length 128, room for 100 gets
    // CKR_BUFFER_TOO_SMALL and the needed 128, and room for 128 or more gets 128 bytes.
    if (out != nullptr && *outLength < s_state.outputLength) {
        *outLength = s_state.outputLength;
        return CKR_BUFFER_TOO_SMALL;
    }
    if (out != nullptr)
        std::memset(out, 0x5A, s_state.outputLength);
    *outLength = s_state.outputLength;
    return CKR_OK;
}

// The string is the key under which tests find the call's count, queued answers and mechanism; the
// session and the key handle are ignored.
#define FAKE_INIT(function, name) \
    CK_RV function(CK_SESSION_HANDLE, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE) { return takeInit(name, mechanism); }
// The input is taken before the output is judged, so a size query counts as a call, uses up a
// queued answer and records its data just like the real call.
#define FAKE_SINGLE(function, name)                                                              \
    CK_RV function(CK_SESSION_HANDLE, CK_BYTE* in, CK_ULONG inLength, CK_BYTE* out, CK_ULONG* outLength) \
    {                                                                                            \
        return answerOutput(takeInput(name, in, inLength), out, outLength);                      \
    }
// A final call has no input to record, so it goes straight through enter.
#define FAKE_FINAL(function, name) \
    CK_RV function(CK_SESSION_HANDLE, CK_BYTE* out, CK_ULONG* outLength) { return answerOutput(enter(name), out, outLength); }

FAKE_INIT(encryptInit, "C_EncryptInit")
FAKE_SINGLE(encrypt, "C_Encrypt")
FAKE_SINGLE(encryptUpdate, "C_EncryptUpdate")
FAKE_FINAL(encryptFinal, "C_EncryptFinal")
FAKE_INIT(decryptInit, "C_DecryptInit")
FAKE_SINGLE(decrypt, "C_Decrypt")
FAKE_INIT(signInit, "C_SignInit")
FAKE_SINGLE(sign, "C_Sign")
FAKE_FINAL(signFinal, "C_SignFinal")
FAKE_INIT(verifyInit, "C_VerifyInit")

CK_RV signUpdate(CK_SESSION_HANDLE, CK_BYTE* in, CK_ULONG inLength)
{
    // An update yields no output, so the queued answer is the whole result.
    return takeInput("C_SignUpdate", in, inLength);
}

CK_RV verify(CK_SESSION_HANDLE, CK_BYTE* data, CK_ULONG length, CK_BYTE*, CK_ULONG)
{
    // The signature is not looked at: verification succeeds unless the test has queued an error.
    return takeInput("C_Verify", data, length);
}

CK_RV seedRandom(CK_SESSION_HANDLE, CK_BYTE* seed, CK_ULONG length)
{
    return takeInput("C_SeedRandom", seed, length);
}

CK_RV generateRandom(CK_SESSION_HANDLE, CK_BYTE* out, CK_ULONG length)
{
    const CK_RV rv = enter("C_GenerateRandom");
    // Added before the bytes are made, so the size is at least 1 and differs from call to call:
    // the first call for 3 bytes gives 1, 2, 3 and the second 2, 3, 4. The length is kept on
    // failure too.
    s_state.randomLengths.push_back(length);
    if (rv == CKR_OK)
        for (CK_ULONG i = 0; i < length; ++i)
            out[i] = static_cast<CK_BYTE>(s_state.randomLengths.size() + i);
    return rv;
}

// The functions of a real library behind a few wrappers.  The library
// stays loaded until the fake goes.
struct Below
{
    ~Below()
    {
        if (library != nullptr)
            dlclose(library);
    }
    // Null until the first forwarding request, then kept open, since both function pointers and
    // table point into the library.
    void* library = nullptr;
    // Belongs to the library below and is not freed here.
    CK_FUNCTION_LIST* functions = nullptr;
    // A copy of the library's table with some entries replaced, so the library's own table stays
    // as it was.
    CK_FUNCTION_LIST wrapped;
} s_below;

// A null mechanism counts as not hidden and is passed on for the library below to judge.
bool isHidden(const CK_MECHANISM* mechanism)
{
    return mechanism != nullptr && s_state.hidden.count(mechanism->mechanism) != 0;
}

// The parameter and argument lists come in their own parentheses so that their commas don't split
// the macro arguments. The name is used twice: as the string key for enter and as the table member
// to call. A queued error returns without reaching the library.
#define FORWARD(function, name, params, args)                 \
    CK_RV forward_##function params                           \
    {                                                         \
        const CK_RV rv = enter(#name);                        \
        return rv != CKR_OK ? rv : s_below.functions->name args; \
    }
// Hiding is checked after enter, so an attempt with a hidden mechanism is counted, and a queued
// error takes precedence over CKR_MECHANISM_INVALID.
#define FORWARD_INIT(function, name)                                                             \
    CK_RV forward_##function(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) \
    {                                                                                            \
        const CK_RV rv = enter(#name);                                                           \
        if (rv != CKR_OK)                                                                        \
            return rv;                                                                           \
        return isHidden(mechanism) ? CKR_MECHANISM_INVALID : s_below.functions->name(session, mechanism, key); \
    }

FORWARD_INIT(signInit, C_SignInit)
FORWARD_INIT(verifyInit, C_VerifyInit)
FORWARD_INIT(encryptInit, C_EncryptInit)
FORWARD_INIT(decryptInit, C_DecryptInit)
FORWARD(sign, C_Sign, (CK_SESSION_HANDLE s, CK_BYTE* d, CK_ULONG n, CK_BYTE* o, CK_ULONG* l), (s, d, n, o, l))
FORWARD(signUpdate, C_SignUpdate, (CK_SESSION_HANDLE s, CK_BYTE* d, CK_ULONG n), (s, d, n))
FORWARD(signFinal, C_SignFinal, (CK_SESSION_HANDLE s, CK_BYTE* o, CK_ULONG* l), (s, o, l))
FORWARD(encrypt, C_Encrypt, (CK_SESSION_HANDLE s, CK_BYTE* d, CK_ULONG n, CK_BYTE* o, CK_ULONG* l), (s, d, n, o, l))
FORWARD(decrypt, C_Decrypt, (CK_SESSION_HANDLE s, CK_BYTE* d, CK_ULONG n, CK_BYTE* o, CK_ULONG* l), (s, d, n, o, l))
FORWARD(findObjectsInit, C_FindObjectsInit, (CK_SESSION_HANDLE s, CK_ATTRIBUTE* t, CK_ULONG n), (s, t, n))
FORWARD(getAttributeValue, C_GetAttributeValue, (CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o, CK_ATTRIBUTE* t, CK_ULONG n),
        (s, o, t, n))
FORWARD(setAttributeValue, C_SetAttributeValue, (CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o, CK_ATTRIBUTE* t, CK_ULONG n),
        (s, o, t, n))
FORWARD(destroyObject, C_DestroyObject, (CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o), (s, o))
FORWARD(generateRandom, C_GenerateRandom, (CK_SESSION_HANDLE s, CK_BYTE* o, CK_ULONG n), (s, o, n))
FORWARD(createObject, C_CreateObject, (CK_SESSION_HANDLE s, CK_ATTRIBUTE* t, CK_ULONG n, CK_OBJECT_HANDLE* o),
        (s, t, n, o))

CK_RV forward_getMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE* list, CK_ULONG* count)
{
    // The full list is fetched even when the caller only wants the count, because hidden types can
    // be subtracted only once they are known. With 5 mechanisms below, 2 of them hidden, the
    // caller sees 3.
    CK_RV rv = enter("C_GetMechanismList");
    CK_ULONG all = 0;
    if (rv == CKR_OK)
        rv = s_below.functions->C_GetMechanismList(slot, nullptr, &all);
    std::vector<CK_MECHANISM_TYPE> types(all);
    if (rv == CKR_OK)
        rv = s_below.functions->C_GetMechanismList(slot, types.data(), &all);
    if (rv != CKR_OK)
        return rv;
    // The second call may report fewer entries than the first; cutting the vector drops the unused
    // zeros.
    types.resize(all);
    types.erase(std::remove_if(types.begin(), types.end(),
                               [](CK_MECHANISM_TYPE type) { return s_state.hidden.count(type) != 0; }),
                types.end());
    // The caller's room is compared with the filtered size. The count is set afterwards in either
    // case, so a caller with too little room learns what it needs.
    if (list != nullptr && *count < types.size())
        rv = CKR_BUFFER_TOO_SMALL;
    else if (list != nullptr)
        std::copy(types.begin(), types.end(), list);
    *count = types.size();
    return rv;
}

CK_RV forward_getMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info)
{
    const CK_RV rv = enter("C_GetMechanismInfo");
    if (rv != CKR_OK)
        return rv;
    // Matches the filtered list: a type left out there is unknown here as well.
    return s_state.hidden.count(type) != 0 ? CKR_MECHANISM_INVALID
                                           : s_below.functions->C_GetMechanismInfo(slot, type, info);
}

CK_RV forwardingList(CK_FUNCTION_LIST** list)
{
    // Opened by the first call and reused by later ones. RTLD_LOCAL keeps the library's symbols,
    // among them its own C_GetFunctionList, out of the global scope; RTLD_NOW makes unresolved
    // symbols fail here and not in a later call.
    if (s_below.library == nullptr)
        s_below.library = dlopen(s_state.forwardTo.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = s_below.library != nullptr ? dlsym(s_below.library, "C_GetFunctionList") : nullptr;
    // A library that can't be opened and one without the entry point give the same error.
    if (entry == nullptr)
        return CKR_GENERAL_ERROR;
    const CK_RV rv = reinterpret_cast<CK_C_GetFunctionList>(entry)(&s_below.functions);
    if (rv != CKR_OK)
        return rv;
    CK_FUNCTION_LIST& wrapped = s_below.wrapped;
    // The whole table is copied first and the wrappers are put in afterwards; the other way round,
    // the copy would undo them. Functions not replaced here, such as C_Login or C_Verify, go
    // straight to the library and are neither counted nor given queued answers.
    wrapped = *s_below.functions;
    wrapped.C_GetMechanismList = forward_getMechanismList;
    wrapped.C_GetMechanismInfo = forward_getMechanismInfo;
    wrapped.C_SignInit = forward_signInit;
    wrapped.C_VerifyInit = forward_verifyInit;
    wrapped.C_EncryptInit = forward_encryptInit;
    wrapped.C_DecryptInit = forward_decryptInit;
    wrapped.C_Sign = forward_sign;
    wrapped.C_SignUpdate = forward_signUpdate;
    wrapped.C_SignFinal = forward_signFinal;
    wrapped.C_Encrypt = forward_encrypt;
    wrapped.C_Decrypt = forward_decrypt;
    wrapped.C_FindObjectsInit = forward_findObjectsInit;
    wrapped.C_GetAttributeValue = forward_getAttributeValue;
    wrapped.C_SetAttributeValue = forward_setAttributeValue;
    wrapped.C_DestroyObject = forward_destroyObject;
    wrapped.C_GenerateRandom = forward_generateRandom;
    wrapped.C_CreateObject = forward_createObject;
    *list = &wrapped;
    return CKR_OK;
}

// Builds the starting point of a test: a working token with two slots, one mechanism and no
// objects, whose calls succeed until the test says otherwise.
FakeCryptokiState initialState()
{
    FakeCryptokiState state;
    // Entries not assigned below stay null, so code under test can call only the functions listed
    // here.
    std::memset(&state.functions, 0, sizeof state.functions);
    state.functions.version = {2, 40};
    state.functions.C_Initialize = initialize;
    state.functions.C_Finalize = finalize;
    state.functions.C_GetInfo = getInfo;
    state.functions.C_GetSlotList = getSlotList;
    state.functions.C_GetSlotInfo = getSlotInfo;
    state.functions.C_GetTokenInfo = getTokenInfo;
    state.functions.C_OpenSession = openSession;
    state.functions.C_CloseSession = closeSession;
    state.functions.C_GetSessionInfo = getSessionInfo;
    state.functions.C_Login = login;
    state.functions.C_Logout = logout;
    state.functions.C_CreateObject = createObject;
    state.functions.C_DestroyObject = destroyObject;
    state.functions.C_GetAttributeValue = getAttributeValue;
    state.functions.C_FindObjectsInit = findObjectsInit;
    state.functions.C_FindObjects = findObjects;
    state.functions.C_FindObjectsFinal = findObjectsFinal;
    state.functions.C_GetMechanismList = getMechanismList;
    state.functions.C_GetMechanismInfo = getMechanismInfo;
    state.functions.C_EncryptInit = encryptInit;
    state.functions.C_Encrypt = encrypt;
    state.functions.C_EncryptUpdate = encryptUpdate;
    state.functions.C_EncryptFinal = encryptFinal;
    state.functions.C_DecryptInit = decryptInit;
    state.functions.C_Decrypt = decrypt;
    state.functions.C_SignInit = signInit;
    state.functions.C_Sign = sign;
    state.functions.C_SignUpdate = signUpdate;
    state.functions.C_SignFinal = signFinal;
    state.functions.C_VerifyInit = verifyInit;
    state.functions.C_Verify = verify;
    state.functions.C_SeedRandom = seedRandom;
    state.functions.C_GenerateRandom = generateRandom;
    // Cleared before the fields are set, so the flags and other unset parts read as zero.
    std::memset(&state.info, 0, sizeof state.info);
    state.info.cryptokiVersion = {2, 40};
    state.info.libraryVersion = {1, 0};
    blankField(state.info.manufacturerID, "Fake");
    blankField(state.info.libraryDescription, "Fake Cryptoki");
    // A slot id beyond 32 bits, as the standard's CK_ULONG allows here.
    state.slots = {0x100000001ul, 1};
    // Cut to 32 bits, the first slot id 0x100000001 would become 1, the id of the second slot, so
    // a caller that narrows ids addresses the wrong slot.
    state.slotsLost = 0;
    state.tokenPresent = true;
    state.session = 7;
    state.sessionState = CKS_RO_PUBLIC_SESSION;
    state.openFlags = 0;
    state.objectCount = 0;
    // Zero in the two overrides below means that the true count or length is reported, so neither
    // can be used to force a 0.
    state.failingBatchCount = 0;
    state.batchCountOverride = 0;
    state.lengthOverride = 0;
    // Key sizes from 512 to 4096 and the four operations this mechanism is offered for.
    const CK_MECHANISM_INFO rsa = {512, 4096, CKF_SIGN | CKF_VERIFY | CKF_ENCRYPT | CKF_DECRYPT};
    state.mechanisms = {{CKM_RSA_PKCS, rsa}};
    state.outputLength = 128;
    return state;
}

}  // namespace

FAKE_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list)
{
    // Goes through enter like the other entry points, so a test can make even the loading of the
    // table fail.
    const CK_RV rv = enter("C_GetFunctionList");
    if (rv != CKR_OK)
        return rv;
    // Decided on each call: with a path set, the caller gets the wrapped table of that library,
    // otherwise the fake's own.
    if (!s_state.forwardTo.empty())
        return forwardingList(list);
    *list = &s_state.functions;
    return CKR_OK;
}

FAKE_EXPORT FakeCryptokiState* fakecryptoki_reset()
{
    // Assigned in place, so the address returned and the address of the table inside it stay the
    // same over resets, while counts, queues and settings start afresh. An opened library below is
    // left open.
    s_state = initialState();
    // The search position lives outside the state and would otherwise carry over to the next test.
    s_found = 0;
    return &s_state;
}
