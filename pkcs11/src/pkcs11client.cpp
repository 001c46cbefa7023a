/*
 * Loads a Cryptoki library, starts it and offers its functions as methods that raise
 * TRVPKCS11Exception on failure. The constructor runs dlopen, C_GetFunctionList and C_Initialize;
 * the destructor finalizes and then unloads. A wrapper describes its function in a Call (name,
 * error group, tolerated codes, session to clear) and passes this on with the function's place in
 * the table. A method that needs several Cryptoki calls holds m_mutex across them. Session handles
 * are taken by reference, so that a lost session becomes 0 in its owner's hands.
 */
#include "pkcs11client.h"

#include "trverrorcodes.h"
#include "trvlibrary.h"
#include "trvpkcs11exception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char kUnit[] = "pkcs11/src/pkcs11client";
const unsigned int kLabelLength = 32;
const CK_ULONG kBatchSize = 10;

// The operation must be a string literal, since it is joined to its neighbours by literal
// concatenation. The scope object lasts until the enclosing block ends.
#define SCOPE(operation) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "PKCS11Client::" operation "()")

// The call descriptions of the wrappers: name, group, and what is returned
// instead of raised.
PKCS11Client::Call general(const char* name)
{
    // CKR_OK fills the unused tolerated places: check accepts it anyway, so it adds nothing.
    return {name, TRVPKCS11_ERR_GENERALFUNCTION_FAILED, nullptr, {CKR_OK, CKR_OK}};
}

PKCS11Client::Call slotCall(const char* name)
{
    return {name, TRVPKCS11_ERR_SLOTFUNCTION_FAILED, nullptr, {CKR_OK, CKR_OK}};
}

// The session stays null for functions that take a slot, which have no handle to clear.
PKCS11Client::Call tokenCall(const char* name, CK_SESSION_HANDLE* session = nullptr)
{
    return {name, TRVPKCS11_ERR_TOKENFUNCTION_FAILED, session, {CKR_OK, CKR_OK}};
}

PKCS11Client::Call sessionCall(const char* name, CK_SESSION_HANDLE* session, CK_RV tolerated = CKR_OK)
{
    return {name, TRVPKCS11_ERR_SESSIONFUNCTION_FAILED, session, {tolerated, CKR_OK}};
}

PKCS11Client::Call objectCall(const char* name, CK_SESSION_HANDLE& session)
{
    return {name, TRVPKCS11_ERR_OBJECTFUNCTION_FAILED, &session, {CKR_OK, CKR_OK}};
}

PKCS11Client::Call keyCall(const char* name, CK_SESSION_HANDLE& session)
{
    return {name, TRVPKCS11_ERR_KEYFUNCTION_FAILED, &session, {CKR_OK, CKR_OK}};
}

// Cryptoki takes PINs as writable pointers but never writes them.
CK_UTF8CHAR* pinBytes(const TRVBuffer& pin)
{
    return const_cast<CK_UTF8CHAR*>(pin.getValue());
}

void traceLoaderError(const char* what)
{
    // dlerror clears the error it returns, so it is read once, straight after the failure. It
    // gives null when no loader error is pending, as when connect skipped dlopen for an empty
    // name; the trace then shows the function's name.
    const char* error = dlerror();
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        trace->write(kUnit, __LINE__, TRVTRACE_PKCS11, TRVTRACE_EXCEPTION, error != nullptr ? error : what);
}

void traceDropped(const TRVException& failure)
{
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        failure.trace(TRVTRACE_PKCS11, *trace);
}

} // namespace

void PKCS11Client::LibraryCloser::operator()(void* library) const
{
    // The unique_ptr calls this only for a non-null library, so a client that has let go of its
    // library closes nothing.
    dlclose(library);
}

PKCS11Client::PKCS11Client(const char* libraryName) : m_functionList(nullptr), m_finalizeOnClose(false)
{
    SCOPE("PKCS11Client");
    TRVMutexLocker lock(&m_mutex);
    // A failure leaves with the library closed again (m_library's deleter).
    connect(libraryName);
}

PKCS11Client::~PKCS11Client()
{
    SCOPE("~PKCS11Client");
    // A destructor is noexcept by default, so an exception that left it would end the process;
    // failures are traced where possible and dropped.
    try {
        TRVMutexLocker lock(&m_mutex);
        disconnect();
    } catch (const TRVException& failure) {
        traceDropped(failure);
    } catch (...) {
    }
}

void PKCS11Client::connect(const char* libraryName)
{
    if (m_library)
        return;
    const TRVString name(libraryName != nullptr ? libraryName : "");
    // A null or empty name counts as a failed load, because dlopen of a null name would return the
    // main program. RTLD_NOW makes an unresolved symbol fail here and not at some later call;
    // RTLD_LOCAL keeps the library's C_ names from being used to resolve those of libraries loaded
    // later.
    m_library.reset(name.length() != 0 ? dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr);
    if (!m_library) {
        traceLoaderError("dlopen");
        TRVString what("dlopen(\"");
        what += name;
        what += "\")";
        throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_PKCS11_LIBRARY_NOT_LOADED, what, TRV_LOADER_FAILED);
    }
    // This is the one Cryptoki function found by name; the others are reached through the table it
    // fills in.
    void* entry = dlsym(m_library.get(), "C_GetFunctionList");
    if (entry == nullptr) {
        traceLoaderError("dlsym");
        throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_PKCS11_LIBRARY_NOT_LOADED,
                                 "dlsym(\"C_GetFunctionList\")", TRV_LOADER_FAILED);
    }
    const CK_RV rv = reinterpret_cast<CK_C_GetFunctionList>(entry)(&m_functionList);
    // Success with a null table is reported as CKR_GENERAL_ERROR, since the exception needs a code
    // other than CKR_OK.
    if (rv != CKR_OK || m_functionList == nullptr)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_GENERALFUNCTION_FAILED, "C_GetFunctionList",
                                 static_cast<int>(rv != CKR_OK ? rv : CKR_GENERAL_ERROR));
    // This has to stay the last step that can fail: a constructor that throws does not run the
    // destructor, so a failure after a successful C_Initialize would leave out C_Finalize.
    initialize();
}

void PKCS11Client::disconnect()
{
    // The function table belongs to the library, so C_Finalize must run before the library is
    // unloaded, and the pointer is dropped with it.
    finalize();
    m_library.reset();
    m_functionList = nullptr;
}

void PKCS11Client::initialize()
{
    SCOPE("initialize");
    requireLoaded();
    if (m_functionList->C_Initialize == nullptr)
        raiseNotSupported("C_Initialize");
    const CK_RV rv = m_functionList->C_Initialize(nullptr);
    // Something else in the process has started the library. That is good enough to use it, but
    // m_finalizeOnClose stays false so that closing this client does not stop the library for the
    // other user.
    if (rv == CKR_CRYPTOKI_ALREADY_INITIALIZED)
        return;
    check(rv, general("C_Initialize"));
    m_finalizeOnClose = true;
}

// A failure keeps the library loaded: it may still be running something.
void PKCS11Client::finalize()
{
    SCOPE("finalize");
    requireLoaded();
    if (!m_finalizeOnClose)
        return;
    if (m_functionList->C_Finalize == nullptr)
        raiseNotSupported("C_Finalize");
    const CK_RV rv = m_functionList->C_Finalize(nullptr);
    // The release must come before check raises: it gives up the handle without dlclose, whereas a
    // handle still held would be closed by m_library's deleter while the exception leaves.
    if (rv != CKR_OK)
        m_library.release();
    check(rv, general("C_Finalize"));
    m_finalizeOnClose = false;
}

// Tests a count or length reported by the library before it is used to read a buffer. With room
// for 10, a report of 10 passes and 11 raises CKR_BUFFER_TOO_SMALL under the call's own name and
// group.
void PKCS11Client::requireWithin(CK_ULONG reported, CK_ULONG room, const Call& call)
{
    if (reported > room)
        throw TRVPKCS11Exception(kUnit, __LINE__, call.group, call.name, static_cast<int>(CKR_BUFFER_TOO_SMALL));
}

void PKCS11Client::requireLoaded() const
{
    if (!m_library || m_functionList == nullptr)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_PKCS11_LIBRARY_NOT_LOADED, "");
}

void PKCS11Client::raiseNotSupported(const char* function)
{
    TRVString message(function);
    message += " is not supported by this cryptoki library";
    throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_NOT_SUPPORTED, message);
}

void PKCS11Client::check(CK_RV rv, const Call& call)
{
    // Tolerated codes return before the session is looked at. For a login,
    // CKR_USER_ALREADY_LOGGED_IN comes back to the caller, while CKR_SESSION_CLOSED first sets the
    // handle to 0 and then raises.
    if (rv == CKR_OK || rv == call.tolerated[0] || rv == call.tolerated[1])
        return;
    if (call.session != nullptr)
        clearSessionOnError(*call.session, rv);
    throw TRVPKCS11Exception(kUnit, __LINE__, call.group, call.name, static_cast<int>(rv));
}

void PKCS11Client::clearSessionOnError(CK_SESSION_HANDLE& session, CK_RV rv)
{
    // After these three codes the handle can no longer be used, and 0 tells its owner to open a
    // new session. Other failures, such as a wrong PIN, leave the session open and the handle as
    // it is.
    if (rv == CKR_DEVICE_REMOVED || rv == CKR_SESSION_CLOSED || rv == CKR_SESSION_HANDLE_INVALID)
        session = 0;
}

CK_RV PKCS11Client::getInfo(CK_INFO& info)
{
    SCOPE("getInfo");
    return invoke(&CK_FUNCTION_LIST::C_GetInfo, general("C_GetInfo"), &info);
}

CK_RV PKCS11Client::getSlotList(PKCS11SlotList& slots, unsigned char tokenPresent)
{
    SCOPE("getSlotList");
    const Call call = slotCall("C_GetSlotList");
    // Only 1 limits the list to slots that hold a token; any other value asks for all slots.
    const CK_BBOOL present = tokenPresent == 1 ? CK_TRUE : CK_FALSE;
    requireLoaded();
    TRVMutexLocker lock(&m_mutex);
    CK_ULONG count = 0;
    // The null array makes this a query for the count; the second call fetches the slots.
    invoke(&CK_FUNCTION_LIST::C_GetSlotList, call, present, static_cast<CK_SLOT_ID*>(nullptr), &count);
    std::vector<CK_SLOT_ID> scratch(count);
    const CK_RV rv = invoke(&CK_FUNCTION_LIST::C_GetSlotList, call, present, scratch.data(), &count);
    // The count can change between the two calls. If 3 slots become 2, two are appended. If the
    // first count was 0, scratch.data() may be null, which turns the second call into another
    // query, and a count that has grown is refused here before scratch is read.
    requireWithin(count, scratch.size(), call);
    // The slots are appended to what the list already holds, and only after both calls succeeded,
    // so a failure leaves the list unchanged.
    slots.insert(slots.end(), scratch.begin(), scratch.begin() + count);
    return rv;
}

CK_RV PKCS11Client::getSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO& info)
{
    SCOPE("getSlotInfo");
    return invoke(&CK_FUNCTION_LIST::C_GetSlotInfo, slotCall("C_GetSlotInfo"), slot, &info);
}

CK_RV PKCS11Client::getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO& info)
{
    SCOPE("getTokenInfo");
    return invoke(&CK_FUNCTION_LIST::C_GetTokenInfo, tokenCall("C_GetTokenInfo"), slot, &info);
}

CK_RV PKCS11Client::getMechanismList(CK_SLOT_ID slot, PKCS11MechanismList& mechanisms)
{
    SCOPE("getMechanismList");
    const Call call = tokenCall("C_GetMechanismList");
    requireLoaded();
    TRVMutexLocker lock(&m_mutex);
    CK_ULONG count = 0;
    // Query, fetch and append as in getSlotList, with the same treatment of a changed count.
    invoke(&CK_FUNCTION_LIST::C_GetMechanismList, call, slot, static_cast<CK_MECHANISM_TYPE*>(nullptr), &count);
    std::vector<CK_MECHANISM_TYPE> scratch(count);
    const CK_RV rv = invoke(&CK_FUNCTION_LIST::C_GetMechanismList, call, slot, scratch.data(), &count);
    requireWithin(count, scratch.size(), call);
    mechanisms.insert(mechanisms.end(), scratch.begin(), scratch.begin() + count);
    return rv;
}

CK_RV PKCS11Client::getMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO& info)
{
    SCOPE("getMechanismInfo");
    return invoke(&CK_FUNCTION_LIST::C_GetMechanismInfo, tokenCall("C_GetMechanismInfo"), slot, type, &info);
}

CK_RV PKCS11Client::initToken(CK_SLOT_ID slot, const TRVBuffer& soPin, const TRVString& label)
{
    SCOPE("initToken");
    if (label.length() > kLabelLength)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_INVALID_ARGUMENT, "label is longer than 32 characters");
    // C_InitToken reads exactly 32 bytes, blank padded and with no terminating zero: a label of 3
    // bytes is followed by 29 blanks. The length test above keeps the copy inside the array.
    CK_UTF8CHAR padded[kLabelLength];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, label.c_str(), label.length());
    return invoke(&CK_FUNCTION_LIST::C_InitToken, tokenCall("C_InitToken"), slot, pinBytes(soPin),
                  static_cast<CK_ULONG>(soPin.getLength()), padded);
}

CK_RV PKCS11Client::openSession(CK_SLOT_ID slot, unsigned char flags, CK_SESSION_HANDLE& session)
{
    SCOPE("openSession");
    // Cryptoki refuses a session without CKF_SERIAL_SESSION, so it is added to whatever the caller
    // asks for: read/write (2) becomes 6.
    const CK_FLAGS sessionFlags = static_cast<CK_FLAGS>(flags) | CKF_SERIAL_SESSION;
    // The plain result is needed here, because two codes get special treatment before check sees
    // the rest.
    const CK_RV rv = callFunction(&CK_FUNCTION_LIST::C_OpenSession, "C_OpenSession", slot, sessionFlags,
                                  static_cast<void*>(nullptr), static_cast<CK_NOTIFY>(nullptr), &session);
    // CKR_SESSION_EXISTS is returned and not raised, so a caller has to look at the result before
    // it uses the session.
    if (rv == CKR_OK || rv == CKR_SESSION_EXISTS)
        return rv;
    // A failed open leaves 0 in the caller's handle, not an earlier value that could be taken for
    // an open session.
    session = 0;
    // An absent token gets an error code of its own, so that callers can tell an empty slot from
    // other failures.
    if (rv == CKR_TOKEN_NOT_PRESENT)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_TOKEN_NOT_PRESENT,
                                 "C_OpenSession() indicates the token is not present in the slot");
    check(rv, sessionCall("C_OpenSession", nullptr));
    return rv;
}

CK_RV PKCS11Client::closeAllSessions(CK_SLOT_ID slot)
{
    SCOPE("closeAllSessions");
    // This works by slot and sees no handle, so the handles that callers hold for the slot's
    // sessions keep their old values.
    return invoke(&CK_FUNCTION_LIST::C_CloseAllSessions, sessionCall("C_CloseAllSessions", nullptr), slot);
}

CK_RV PKCS11Client::closeSession(CK_SESSION_HANDLE& session)
{
    SCOPE("closeSession");
    const CK_RV rv = callFunction(&CK_FUNCTION_LIST::C_CloseSession, "C_CloseSession", session);
    // The handle is cleared before the result is checked, so even a failed close leaves no session
    // to use or close again.
    session = 0;
    check(rv, sessionCall("C_CloseSession", nullptr));
    return rv;
}

CK_RV PKCS11Client::initPin(CK_SESSION_HANDLE& session, const TRVBuffer& pin)
{
    SCOPE("initPin");
    return invoke(&CK_FUNCTION_LIST::C_InitPIN, tokenCall("C_InitPIN", &session), session, pinBytes(pin),
                  static_cast<CK_ULONG>(pin.getLength()));
}

CK_RV PKCS11Client::setPin(CK_SESSION_HANDLE& session, const TRVBuffer& oldPin, const TRVBuffer& newPin)
{
    SCOPE("setPin");
    // Both PINs go with explicit lengths, so they need no terminating zero.
    return invoke(&CK_FUNCTION_LIST::C_SetPIN, tokenCall("C_SetPIN", &session), session, pinBytes(oldPin),
                  static_cast<CK_ULONG>(oldPin.getLength()), pinBytes(newPin),
                  static_cast<CK_ULONG>(newPin.getLength()));
}

CK_RV PKCS11Client::getSessionInfo(CK_SESSION_HANDLE& session, CK_SESSION_INFO& info)
{
    SCOPE("getSessionInfo");
    return invoke(&CK_FUNCTION_LIST::C_GetSessionInfo, sessionCall("C_GetSessionInfo", &session), session, &info);
}

CK_RV PKCS11Client::login(CK_SESSION_HANDLE& session, unsigned char userType, const TRVBuffer& pin)
{
    SCOPE("login");
    // With a user already logged in the call returns normally, so only CKR_OK shows that this PIN
    // was accepted.
    return invoke(&CK_FUNCTION_LIST::C_Login, sessionCall("C_Login", &session, CKR_USER_ALREADY_LOGGED_IN), session,
                  static_cast<CK_USER_TYPE>(userType), pinBytes(pin), static_cast<CK_ULONG>(pin.getLength()));
}

CK_RV PKCS11Client::logout(CK_SESSION_HANDLE& session)
{
    SCOPE("logout");
    // Logging out when nobody is logged in counts as done and returns CKR_USER_NOT_LOGGED_IN.
    return invoke(&CK_FUNCTION_LIST::C_Logout, sessionCall("C_Logout", &session, CKR_USER_NOT_LOGGED_IN), session);
}

CK_RV PKCS11Client::getOperationState(CK_SESSION_HANDLE& session, TRVBuffer& state)
{
    SCOPE("getOperationState");
    const Call call = sessionCall("C_GetOperationState", &session);
    requireLoaded();
    TRVMutexLocker lock(&m_mutex);
    CK_ULONG length = 0;
    invoke(&CK_FUNCTION_LIST::C_GetOperationState, call, session, static_cast<CK_BYTE*>(nullptr), &length);
    std::vector<CK_BYTE> scratch(length);
    const CK_RV rv = invoke(&CK_FUNCTION_LIST::C_GetOperationState, call, session, scratch.data(), &length);
    requireWithin(length, scratch.size(), call);
    // The fetch may report fewer bytes than the query did, so the reported length is used and not
    // the size of scratch.
    state.assign(static_cast<unsigned int>(length), scratch.data());
    return rv;
}

CK_RV PKCS11Client::setOperationState(CK_SESSION_HANDLE& session, const TRVBuffer& state)
{
    SCOPE("setOperationState");
    // The two zero handles supply no encryption or authentication key; a saved state that depends
    // on one is refused by the library.
    return invoke(&CK_FUNCTION_LIST::C_SetOperationState, sessionCall("C_SetOperationState", &session), session,
                  const_cast<CK_BYTE*>(state.getValue()), static_cast<CK_ULONG>(state.getLength()),
                  static_cast<CK_OBJECT_HANDLE>(0), static_cast<CK_OBJECT_HANDLE>(0));
}

CK_RV PKCS11Client::findObjects(CK_SESSION_HANDLE& session, const PKCS11AttributeTemplate& search,
                                PKCS11HandleList& handles)
{
    SCOPE("findObjects");
    requireLoaded();
    TRVMutexLocker lock(&m_mutex);
    // A batch that loses the session sets the caller's handle to 0, so the original is kept for
    // ending the search.
    const CK_SESSION_HANDLE searched = session;
    // This stays outside the try block: if it fails, no search was started and there is none to
    // end.
    findObjectsInit(session, search);
    try {
        findObjectsBatches(session, handles);
    } catch (...) {
        // The session's search is ended whatever the batch did; the batch's
        // failure is the one reported.
        if (m_functionList->C_FindObjectsFinal != nullptr)
            m_functionList->C_FindObjectsFinal(searched);
        throw;
    }
    // After a complete search a failure to end it is raised, although the handles are already in
    // the caller's list.
    findObjectsFinal(session);
    return CKR_OK;
}

void PKCS11Client::findObjectsInit(CK_SESSION_HANDLE& session, const PKCS11AttributeTemplate& search)
{
    SCOPE("findObjectsInit");
    std::unique_ptr<CK_ATTRIBUTE[]> attributes;
    // An empty template gives a null array and a count of 0, which in Cryptoki matches every
    // object the session can see.
    search.getCKAttributes(attributes);
    invoke(&CK_FUNCTION_LIST::C_FindObjectsInit, objectCall("C_FindObjectsInit", session), session, attributes.get(),
           static_cast<CK_ULONG>(search.getCount()));
}

void PKCS11Client::findObjectsBatches(CK_SESSION_HANDLE& session, PKCS11HandleList& handles)
{
    SCOPE("findObjects");
    const Call call = objectCall("C_FindObjects", session);
    CK_OBJECT_HANDLE batch[kBatchSize];
    CK_ULONG count = kBatchSize;
    // A full batch means there may be more, a shorter one ends the search. 23 objects come as 10,
    // 10 and 3; 20 objects need a third call that returns 0.
    while (count == kBatchSize) {
        // Cleared first, so that a call that leaves the count alone ends the loop and does not
        // pass for a full batch.
        count = 0;
        invoke(&CK_FUNCTION_LIST::C_FindObjects, call, session, batch, kBatchSize, &count);
        requireWithin(count, kBatchSize, call);
        // Each batch is appended at once, so when a later one fails the caller's list keeps the
        // handles found before it.
        handles.insert(handles.end(), batch, batch + count);
    }
}

void PKCS11Client::findObjectsFinal(CK_SESSION_HANDLE& session)
{
    SCOPE("findObjectsFinal");
    invoke(&CK_FUNCTION_LIST::C_FindObjectsFinal, objectCall("C_FindObjectsFinal", session), session);
}

CK_RV PKCS11Client::createObject(CK_SESSION_HANDLE& session, const PKCS11AttributeTemplate& attributes,
                                 CK_OBJECT_HANDLE& object)
{
    SCOPE("createObject");
    // With no attributes nothing is created and CKR_OK is returned, so an object of 0 is how the
    // caller recognises that case.
    object = 0;
    if (attributes.getCount() == 0)
        return CKR_OK;
    std::unique_ptr<CK_ATTRIBUTE[]> array;
    attributes.getCKAttributes(array);
    return invoke(&CK_FUNCTION_LIST::C_CreateObject, objectCall("C_CreateObject", session), session, array.get(),
                  static_cast<CK_ULONG>(attributes.getCount()), &object);
}

CK_RV PKCS11Client::destroyObject(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE object)
{
    SCOPE("destroyObject");
    return invoke(&CK_FUNCTION_LIST::C_DestroyObject, objectCall("C_DestroyObject", session), session, object);
}

CK_RV PKCS11Client::copyObject(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE source, CK_OBJECT_HANDLE& copy,
                               const PKCS11AttributeTemplate& attributes)
{
    SCOPE("copyObject");
    std::unique_ptr<CK_ATTRIBUTE[]> array;
    // The attributes are those to change in the copy. An empty template is valid and is passed on
    // as a null array with a count of 0, for a copy without changes.
    attributes.getCKAttributes(array);
    return invoke(&CK_FUNCTION_LIST::C_CopyObject, objectCall("C_CopyObject", session), session, source, array.get(),
                  static_cast<CK_ULONG>(attributes.getCount()), &copy);
}

CK_RV PKCS11Client::getAttributeValue(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE object,
                                      const PKCS11AttributeTemplate& request, PKCS11AttributeTemplate& result)
{
    SCOPE("getAttributeValue");
    if (request.getCount() == 0)
        return CKR_OK;
    requireLoaded();
    // The lock covers both passes of readAttributes, the length query and the fetch that may
    // follow.
    TRVMutexLocker lock(&m_mutex);
    return readAttributes(session, object, request, result, false);
}

// One C_GetAttributeValue into room of the client's own, sized as the
// request's values are.  What comes back with its value goes to the result;
// what comes back with only its length is fetched by a second pass.  A
// length beyond the room given is never read: it is fetched again (or, on
// the second pass, refused).
CK_RV PKCS11Client::readAttributes(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE object,
                                   const PKCS11AttributeTemplate& request, PKCS11AttributeTemplate& result,
                                   bool lastPass)
{
    // With these two codes Cryptoki has still processed the other attributes, so they must not
    // raise: one secret or unknown attribute would otherwise cost the caller all the rest.
    const Call call = {"C_GetAttributeValue", TRVPKCS11_ERR_OBJECTFUNCTION_FAILED, &session,
                       {CKR_ATTRIBUTE_SENSITIVE, CKR_ATTRIBUTE_TYPE_INVALID}};
    std::unique_ptr<CK_ATTRIBUTE[]> attributes;
    request.getCKAttributes(attributes);
    const unsigned int count = request.getCount();
    std::vector<std::vector<unsigned char> > room(count);
    for (unsigned int i = 0; i < count; ++i) {
        // The array's pointers lead into the const request, so each is replaced by room of the
        // same size. An attribute without room gets a null pointer, which asks for its length
        // only.
        room[i].resize(attributes[i].ulValueLen);
        attributes[i].pValue = room[i].empty() ? nullptr : room[i].data();
    }
    const CK_RV rv = invoke(&CK_FUNCTION_LIST::C_GetAttributeValue, call, session, object, attributes.get(),
                            static_cast<CK_ULONG>(count));
    PKCS11AttributeTemplate again;
    for (unsigned int i = 0; i < count; ++i) {
        const CK_ATTRIBUTE& answer = attributes[i];
        // The token marks a value it will not or cannot give with this length, and the attribute
        // is left out of the result. The test must come first, because the marker is the largest
        // CK_ULONG and would be taken for a huge length below.
        if (answer.ulValueLen == CK_UNAVAILABLE_INFORMATION)
            continue;
        const bool fits = answer.ulValueLen <= room[i].size();
        // A CKA_ID requested empty has room 0: an answer of 20 does not fit and goes to the second
        // pass with 20 bytes, while an answer of 0 is a present but empty value and is stored as
        // such. A CK_ULONG requested with 8 bytes and answered with 8 is finished here.
        if (fits && (answer.pValue != nullptr || answer.ulValueLen == 0)) {
            result.addAttribute(answer.type, room[i].data(), static_cast<unsigned int>(answer.ulValueLen));
            continue;
        }
        if (lastPass)
            requireWithin(answer.ulValueLen, room[i].size(), call);
        // A TRVBuffer holds at most 32 bits of length.
        requireWithin(answer.ulValueLen, UINT32_MAX, call);
        // The zeros only carry the length, from which the second pass sizes its room.
        const std::vector<unsigned char> sized(answer.ulValueLen);
        again.addAttribute(answer.type, sized.data(), static_cast<unsigned int>(sized.size()));
    }
    // The code returned is that of the last call made, so a CKR_ATTRIBUTE_SENSITIVE from the first
    // pass is lost when a second one succeeds. What is missing shows reliably in the result, where
    // getAttribute returns false.
    return again.getCount() != 0 ? readAttributes(session, object, again, result, true) : rv;
}

CK_RV PKCS11Client::setAttributeValue(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE object,
                                      const PKCS11AttributeTemplate& attributes)
{
    SCOPE("setAttributeValue");
    // With nothing to change the token is not called, so CKR_OK here does not prove that the
    // session or the object exists.
    if (attributes.getCount() == 0)
        return CKR_OK;
    std::unique_ptr<CK_ATTRIBUTE[]> array;
    attributes.getCKAttributes(array);
    return invoke(&CK_FUNCTION_LIST::C_SetAttributeValue, objectCall("C_SetAttributeValue", session), session,
                  object, array.get(), static_cast<CK_ULONG>(attributes.getCount()));
}

CK_RV PKCS11Client::generateKey(CK_SESSION_HANDLE& session, CK_MECHANISM_TYPE mechanism,
                                const PKCS11AttributeTemplate& attributes, CK_OBJECT_HANDLE& key)
{
    SCOPE("generateKey");
    // The mechanism goes without a parameter, so only those that need none can be used; details
    // such as the key length belong in the attributes.
    CK_MECHANISM record = {mechanism, nullptr, 0};
    std::unique_ptr<CK_ATTRIBUTE[]> array;
    attributes.getCKAttributes(array);
    return invoke(&CK_FUNCTION_LIST::C_GenerateKey, keyCall("C_GenerateKey", session), session, &record,
                  array.get(), static_cast<CK_ULONG>(attributes.getCount()), &key);
}

CK_RV PKCS11Client::generateKeyPair(CK_SESSION_HANDLE& session, CK_MECHANISM_TYPE mechanism,
                                    const PKCS11AttributeTemplate& publicAttributes,
                                    const PKCS11AttributeTemplate& privateAttributes, CK_OBJECT_HANDLE& publicKey,
                                    CK_OBJECT_HANDLE& privateKey)
{
    SCOPE("generateKeyPair");
    // As in generateKey there is no parameter: an RSA modulus size or the DSA primes are given in
    // the public template.
    CK_MECHANISM record = {mechanism, nullptr, 0};
    std::unique_ptr<CK_ATTRIBUTE[]> publicArray;
    std::unique_ptr<CK_ATTRIBUTE[]> privateArray;
    // Both arrays point into their templates, which therefore have to stay unchanged until the
    // call returns.
    publicAttributes.getCKAttributes(publicArray);
    privateAttributes.getCKAttributes(privateArray);
    return invoke(&CK_FUNCTION_LIST::C_GenerateKeyPair, keyCall("C_GenerateKeyPair", session), session, &record,
                  publicArray.get(), static_cast<CK_ULONG>(publicAttributes.getCount()), privateArray.get(),
                  static_cast<CK_ULONG>(privateAttributes.getCount()), &publicKey, &privateKey);
}
