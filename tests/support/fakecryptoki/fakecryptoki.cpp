// The fake Cryptoki library of fakecryptoki.h.
#include "fakecryptoki.h"

#include <algorithm>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeCryptokiState s_state;

// Counts the call and takes its queued answer, CKR_OK when none is queued.
CK_RV enter(const char* name)
{
    ++s_state.calls[name];
    std::deque<CK_RV>& queued = s_state.answers[name];
    if (queued.empty())
        return CKR_OK;
    const CK_RV rv = queued.front();
    queued.pop_front();
    return rv;
}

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

CK_RV getSlotList(CK_BBOOL, CK_SLOT_ID* list, CK_ULONG* count)
{
    const CK_RV rv = enter("C_GetSlotList");
    if (rv != CKR_OK)
        return rv;
    if (list == nullptr) {
        *count = s_state.slots.size();
        return CKR_OK;
    }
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
        std::memset(info, 0, sizeof *info);
        blankField(info->label, "fake");
    }
    return rv;
}

CK_RV openSession(CK_SLOT_ID, CK_FLAGS flags, void*, CK_NOTIFY, CK_SESSION_HANDLE* session)
{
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
    return enter("C_CreateObject");
}

// One object's attribute as the standard has C_GetAttributeValue answer:
// its length when there is no room, its value when there is room enough.
CK_RV answerAttribute(CK_ATTRIBUTE& attribute)
{
    s_state.attributeRequestLengths.push_back(attribute.ulValueLen);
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
    if (attribute.pValue != nullptr && attribute.ulValueLen < value.size()) {
        attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_BUFFER_TOO_SMALL;
    }
    if (attribute.pValue != nullptr)
        std::copy(value.begin(), value.end(), static_cast<unsigned char*>(attribute.pValue));
    const bool written = attribute.pValue != nullptr;
    attribute.ulValueLen = written && s_state.lengthOverride != 0 ? s_state.lengthOverride : value.size();
    return CKR_OK;
}

CK_RV getAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE* attributes, CK_ULONG count)
{
    CK_RV rv = enter("C_GetAttributeValue");
    if (rv != CKR_OK)
        return rv;
    for (CK_ULONG i = 0; i < count; ++i) {
        const CK_RV one = answerAttribute(attributes[i]);
        if (one != CKR_OK)
            rv = one;
    }
    return rv;
}

CK_ULONG s_found = 0;

CK_RV findObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE*, CK_ULONG)
{
    s_found = 0;
    return enter("C_FindObjectsInit");
}

CK_RV findObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE* handles, CK_ULONG most, CK_ULONG* count)
{
    const CK_RV rv = enter("C_FindObjects");
    if (rv != CKR_OK) {
        *count = s_state.failingBatchCount;
        s_state.batches.push_back(*count);
        return rv;
    }
    CK_ULONG n = 0;
    while (n < most && s_found < s_state.objectCount)
        handles[n++] = ++s_found;
    *count = s_state.batchCountOverride != 0 ? s_state.batchCountOverride : n;
    s_state.batches.push_back(*count);
    return CKR_OK;
}

CK_RV findObjectsFinal(CK_SESSION_HANDLE)
{
    return enter("C_FindObjectsFinal");
}

FakeCryptokiState initialState()
{
    FakeCryptokiState state;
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
    state.functions.C_GetAttributeValue = getAttributeValue;
    state.functions.C_FindObjectsInit = findObjectsInit;
    state.functions.C_FindObjects = findObjects;
    state.functions.C_FindObjectsFinal = findObjectsFinal;
    std::memset(&state.info, 0, sizeof state.info);
    state.info.cryptokiVersion = {2, 40};
    state.info.libraryVersion = {1, 0};
    blankField(state.info.manufacturerID, "Fake");
    blankField(state.info.libraryDescription, "Fake Cryptoki");
    // A slot id beyond 32 bits, as the standard's CK_ULONG allows here.
    state.slots = {0x100000001ul, 1};
    state.slotsLost = 0;
    state.tokenPresent = true;
    state.session = 7;
    state.sessionState = CKS_RO_PUBLIC_SESSION;
    state.openFlags = 0;
    state.objectCount = 0;
    state.failingBatchCount = 0;
    state.batchCountOverride = 0;
    state.lengthOverride = 0;
    return state;
}

}  // namespace

FAKE_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list)
{
    const CK_RV rv = enter("C_GetFunctionList");
    if (rv == CKR_OK)
        *list = &s_state.functions;
    return rv;
}

FAKE_EXPORT FakeCryptokiState* fakecryptoki_reset()
{
    s_state = initialState();
    s_found = 0;
    return &s_state;
}
