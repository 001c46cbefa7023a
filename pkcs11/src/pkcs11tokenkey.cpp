/*
 * Ties a key record to the token in a slot and finds the key object behind it. The constructor
 * checks that the record names this token and carries an object id; findObject then searches by
 * class and id, opening the session on the way. finishOperation runs the last call of an operation
 * that the caller has already initialised, and cleans up the session if that call fails.
 */
#include "pkcs11tokenkey.h"

#include "pkcs11attributetemplate.h"
#include "pkcs11client.h"
#include "slotmanager.h"
#include "trverrorcodes.h"
#include "trvpkcs11asnkeyrecord.h"
#include "trvpkcs11exception.h"
#include "trvtrace.h"

namespace {

const char kUnit[] = "pkcs11/src/pkcs11tokenkey";

[[noreturn]] void raiseNotFound(int line)
{
    throw TRVPKCS11Exception(kUnit, line, TRVPKCS11_ERR_INVALID_OBJECTID,
                             "Key Id was not found.  Token may have been removed.");
}

CK_OBJECT_CLASS objectClassOf(TRVKRYKey::Type type)
{
    if (type == TRVKRYKey::TYPE_PUBLIC)
        return CKO_PUBLIC_KEY;
    if (type == TRVKRYKey::TYPE_PRIVATE)
        return CKO_PRIVATE_KEY;
    throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_INVALID_KEY,
                             "Only private or public key types are supported.");
}

} // namespace

PKCS11TokenKey::PKCS11TokenKey(const SlotManager& slot, const TRVKRYKey& key)
    : m_slot(slot), m_key(key)
{
    const TRVPKCS11ASNKeyRecord record(m_key.getKeyBlob());
    // The record holds the label of the token its key lives on, so a different token in the slot
    // is noticed before any search.
    if (record.getTokenLabel().compare(m_slot->getLabel()) != 0)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_TOKEN_LABEL_MISMATCH,
                                 "Token Label invalid.  Token may have been removed.");
    if (record.getObjectId().getLength() == 0)
        raiseNotFound(__LINE__);
}

PKCS11TokenKey::~PKCS11TokenKey() = default;

PKCS11Client& PKCS11TokenKey::getClient() const
{
    return *m_slot->getClient();
}

CK_SESSION_HANDLE& PKCS11TokenKey::getSessionHandle() const
{
    return m_slot->getSessionHandle();
}

TRVBuffer PKCS11TokenKey::objectId() const
{
    return TRVPKCS11ASNKeyRecord(m_key.getKeyBlob()).getObjectId();
}

// Searches anew at each call instead of keeping a handle. The class is needed beside the id
// because the two keys of a generated pair share one CKA_ID.
CK_OBJECT_HANDLE PKCS11TokenKey::findObject() const
{
    const TRVBuffer id = objectId();
    const CK_OBJECT_CLASS objectClass = objectClassOf(m_key.getType());
    // An empty id could match objects stored without an identifier, and the wrong key would be
    // used.
    if (id.getLength() == 0)
        raiseNotFound(__LINE__);
    PKCS11AttributeTemplate search;
    search.addAttribute(CKA_CLASS, static_cast<CK_ULONG>(objectClass));
    search.addAttribute(CKA_ID, id);
    TRVMutexLocker lock(&m_slot->getMutex());
    // Has to precede getSessionHandle, which opens nothing itself.
    m_slot->openSession();
    PKCS11HandleList handles;
    getClient().findObjects(getSessionHandle(), search, handles);
    if (handles.empty())
        raiseNotFound(__LINE__);
    return handles.front();
}

// The caller must have run the matching init on this session. After a failure the operation may
// still be active, and the next init would then be refused, so endOperation runs before the
// exception is passed on.
TRVBuffer PKCS11TokenKey::finishOperation(SinglePart call, const TRVBuffer& input) const
{
    try {
        TRVBuffer output;
        (getClient().*call)(getSessionHandle(), input, output);
        return output;
    } catch (...) {
        endOperation(call);
        throw;
    }
}

// Any answer but CKR_BUFFER_TOO_SMALL ends the operation.  Its own failure
// (CKR_OPERATION_NOT_INITIALIZED when there was nothing to end) is traced
// and dropped.
void PKCS11TokenKey::endOperation(SinglePart call) const
{
    // Repeats the same call with empty input and throws the output away; the only purpose is to
    // make the token finish the operation.
    try {
        TRVBuffer ignored;
        (getClient().*call)(getSessionHandle(), TRVBuffer(), ignored);
    } catch (const TRVException& failure) {
        if (TRVTrace* trace = TRVTrace::getDefaultTrace())
            failure.trace(TRVTRACE_PKCS11, *trace);
    } catch (...) {
    }
}
