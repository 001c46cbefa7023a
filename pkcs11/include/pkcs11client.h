/*
 * PKCS11Client: the one caller of a vendor's Cryptoki library.  It opens
 * the library by the name it is given (a file name or path, as dlopen takes
 * it), fetches its function list and initialises it; each wrapper below
 * calls one Cryptoki function and turns its result into the toolkit's
 * failures: a result that is neither CKR_OK nor tolerated by the wrapper
 * raises TRVPKCS11Exception with the code of the function's group and the
 * CK_RV, a function missing from the list raises 571004.
 *
 * The library is initialised without locking callbacks, so no two calls may
 * overlap: every wrapper holds the client's re-entrant mutex for all of its
 * calls.  Callers that hold a slot mutex take it before this one.
 *
 * Wrappers that take a session handle take the caller's handle by reference
 * and set it to 0 when the token reports the session or the device gone, so
 * the slot opens a new session next time.  Lists are appended to, never
 * cleared.
 *
 * A library that some other part of the process had initialised already
 * (C_Initialize answers CKR_CRYPTOKI_ALREADY_INITIALIZED) is used as it is
 * and never finalised by this client.
 */
#ifndef PKCS11CLIENT_H
#define PKCS11CLIENT_H

#include "pkcs11attributetemplate.h"
#include "pkcs11types.h"
#include "trvbuffer.h"
#include "trvmutex.h"
#include "trvstring.h"

#include <memory>

class PKCS11Client
{
public:
    // What a wrapper's check needs to know of its call.
    struct Call
    {
        const char* name;               // "C_Login"
        int group;                      // the code raised on failure
        CK_SESSION_HANDLE* session;     // cleared on session loss; null for none
        CK_RV tolerated[2];             // returned like CKR_OK (CKR_OK for none)
    };

    explicit PKCS11Client(const char* libraryName);
    ~PKCS11Client();
    PKCS11Client(const PKCS11Client&) = delete;
    PKCS11Client& operator=(const PKCS11Client&) = delete;

    CK_RV getInfo(CK_INFO& info);

    // Both calls of the count-then-fetch pair run under one lock.
    CK_RV getSlotList(PKCS11SlotList& slots, unsigned char tokenPresent);
    CK_RV getSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO& info);
    CK_RV getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO& info);
    CK_RV getMechanismList(CK_SLOT_ID slot, PKCS11MechanismList& mechanisms);
    CK_RV getMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO& info);
    // The label is blank-padded to the 32 bytes Cryptoki reads; a longer one
    // is refused with 571002.
    CK_RV initToken(CK_SLOT_ID slot, const TRVBuffer& soPin, const TRVString& label);

    // CKF_SERIAL_SESSION is added to the flags.  A missing token raises
    // 577008; every failure leaves the handle 0.  CKR_SESSION_EXISTS is
    // returned, not raised.
    CK_RV openSession(CK_SLOT_ID slot, unsigned char flags, CK_SESSION_HANDLE& session);
    CK_RV closeAllSessions(CK_SLOT_ID slot);
    // The handle is 0 afterwards, whatever the result.
    CK_RV closeSession(CK_SESSION_HANDLE& session);
    CK_RV initPin(CK_SESSION_HANDLE& session, const TRVBuffer& pin);
    CK_RV setPin(CK_SESSION_HANDLE& session, const TRVBuffer& oldPin, const TRVBuffer& newPin);
    CK_RV getSessionInfo(CK_SESSION_HANDLE& session, CK_SESSION_INFO& info);
    // CKR_USER_ALREADY_LOGGED_IN is returned, not raised.
    CK_RV login(CK_SESSION_HANDLE& session, unsigned char userType, const TRVBuffer& pin);
    // CKR_USER_NOT_LOGGED_IN is returned, not raised.
    CK_RV logout(CK_SESSION_HANDLE& session);
    CK_RV getOperationState(CK_SESSION_HANDLE& session, TRVBuffer& state);
    CK_RV setOperationState(CK_SESSION_HANDLE& session, const TRVBuffer& state);

    // The handles of every object that matches, from C_FindObjectsInit
    // through batches of C_FindObjects to C_FindObjectsFinal, as one unit
    // under the lock.  A failing batch raises, whatever it reported, and
    // the search is still finished with C_FindObjectsFinal.
    CK_RV findObjects(CK_SESSION_HANDLE& session, const PKCS11AttributeTemplate& search, PKCS11HandleList& handles);
    // An empty template makes nothing and gives handle 0.
    CK_RV createObject(CK_SESSION_HANDLE& session, const PKCS11AttributeTemplate& attributes,
                       CK_OBJECT_HANDLE& object);
    CK_RV destroyObject(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE object);
    CK_RV copyObject(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE source, CK_OBJECT_HANDLE& copy,
                     const PKCS11AttributeTemplate& attributes);
    // Adds to result the value of every requested attribute the token gives.
    // A request value of the right size is filled in one call; an empty one
    // is sized by the first call and fetched by a second.  Sensitive and
    // unknown attributes are left out (CKR_ATTRIBUTE_SENSITIVE and
    // CKR_ATTRIBUTE_TYPE_INVALID are returned, not raised).  The token
    // writes into storage of the client's own, never the request's.
    CK_RV getAttributeValue(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE object,
                            const PKCS11AttributeTemplate& request, PKCS11AttributeTemplate& result);
    CK_RV setAttributeValue(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE object,
                            const PKCS11AttributeTemplate& attributes);

    CK_RV generateKey(CK_SESSION_HANDLE& session, CK_MECHANISM_TYPE mechanism,
                      const PKCS11AttributeTemplate& attributes, CK_OBJECT_HANDLE& key);
    CK_RV generateKeyPair(CK_SESSION_HANDLE& session, CK_MECHANISM_TYPE mechanism,
                          const PKCS11AttributeTemplate& publicAttributes,
                          const PKCS11AttributeTemplate& privateAttributes, CK_OBJECT_HANDLE& publicKey,
                          CK_OBJECT_HANDLE& privateKey);

    // The cryptographic functions.  An init takes the caller's mechanism
    // record as it is.  Output goes into the caller's buffer only when the
    // call succeeds: its length is asked first, then the output is fetched
    // into storage of the client's own, both under one lock.  Decrypted and
    // random bytes come back marked sensitive.  Multi-part operations are
    // the caller's: nothing here keeps another thread from starting an
    // operation on the same session between an init and its final.
    CK_RV encryptInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key);
    CK_RV encrypt(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output);
    CK_RV encryptUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output);
    CK_RV encryptFinal(CK_SESSION_HANDLE& session, TRVBuffer& output);
    CK_RV decryptInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key);
    CK_RV decrypt(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output);
    CK_RV decryptUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output);
    CK_RV decryptFinal(CK_SESSION_HANDLE& session, TRVBuffer& output);
    CK_RV digestInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism);
    CK_RV digest(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output);
    CK_RV digestUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& input);
    CK_RV digestFinal(CK_SESSION_HANDLE& session, TRVBuffer& output);
    CK_RV signInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key);
    CK_RV sign(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output);
    CK_RV signUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& input);
    CK_RV signFinal(CK_SESSION_HANDLE& session, TRVBuffer& output);
    CK_RV verifyInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key);
    // CKR_SIGNATURE_INVALID and CKR_SIGNATURE_LEN_RANGE are returned, not
    // raised: the signature does not verify.
    CK_RV verify(CK_SESSION_HANDLE& session, const TRVBuffer& data, const TRVBuffer& signature);
    CK_RV verifyUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& data);
    CK_RV verifyFinal(CK_SESSION_HANDLE& session, const TRVBuffer& signature);
    // CKR_RANDOM_SEED_NOT_SUPPORTED and CKR_RANDOM_NO_RNG are returned, not
    // raised; the caller decides what they mean.
    CK_RV seedRandom(CK_SESSION_HANDLE& session, const TRVBuffer& seed);
    // As many bytes as the buffer holds; it is replaced only on CKR_OK.
    CK_RV generateRandom(CK_SESSION_HANDLE& session, TRVBuffer& buffer);

    // The dlopen handle: two names of one library give the same handle.
    void* getLibraryHandle() const { return m_library.get(); }
    // For callers that run a sequence of calls of their own on the library
    // (taken after any slot mutex).
    TRVMutex& getMutex() { return m_mutex; }
    CK_FUNCTION_LIST* getFunctionList() const { return m_functionList; }

private:
    // The library's function, called under the lock; 577003 without a
    // library, 571004 when the list has no such function.
    template <class Function, class... Args>
    CK_RV callFunction(Function CK_FUNCTION_LIST::*entry, const char* name, Args... args)
    {
        requireLoaded();
        TRVMutexLocker lock(&m_mutex);
        const Function function = m_functionList->*entry;
        if (function == nullptr)
            raiseNotSupported(name);
        return function(args...);
    }

    // callFunction, then check.
    template <class Function, class... Args>
    CK_RV invoke(Function CK_FUNCTION_LIST::*entry, const Call& call, Args... args)
    {
        const CK_RV rv = callFunction(entry, call.name, args...);
        check(rv, call);
        return rv;
    }

    // The count-then-fetch pair of an output-producing function: args are
    // the arguments before the output pointer and its length.
    template <class Function, class... Args>
    CK_RV fetchOutput(Function CK_FUNCTION_LIST::*entry, const Call& call, bool secret, TRVBuffer& output,
                      Args... args);

    // Raises the call's group code unless rv is CKR_OK or tolerated, after
    // clearing the session on its loss.
    static void check(CK_RV rv, const Call& call);
    // Sets the handle to 0 for CKR_DEVICE_REMOVED, CKR_SESSION_CLOSED and
    // CKR_SESSION_HANDLE_INVALID.
    static void clearSessionOnError(CK_SESSION_HANDLE& session, CK_RV rv);
    // A length the library reports beyond the room it was given is refused
    // (CKR_BUFFER_TOO_SMALL) before anything is read.
    static void requireWithin(CK_ULONG reported, CK_ULONG room, const Call& call);
    void requireLoaded() const;
    [[noreturn]] static void raiseNotSupported(const char* function);

    struct LibraryCloser
    {
        void operator()(void* library) const;
    };

    void connect(const char* libraryName);
    void disconnect();
    void initialize();
    void finalize();
    void findObjectsInit(CK_SESSION_HANDLE& session, const PKCS11AttributeTemplate& search);
    void findObjectsBatches(CK_SESSION_HANDLE& session, PKCS11HandleList& handles);
    void findObjectsFinal(CK_SESSION_HANDLE& session);
    CK_RV readAttributes(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE object,
                         const PKCS11AttributeTemplate& request, PKCS11AttributeTemplate& result, bool lastPass);

    TRVMutex m_mutex;
    std::unique_ptr<void, LibraryCloser> m_library;
    CK_FUNCTION_LIST* m_functionList;
    bool m_finalizeOnClose;
};

#endif
