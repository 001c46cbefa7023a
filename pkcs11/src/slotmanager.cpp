/*
 * Gives access to one slot and its token through a session that is opened on first need. Copies of
 * a slot manager share one SlotManagerImpl with the session handle, session type, mutex and use
 * count, so a login through one copy holds for the others. Methods that use the session lock the
 * mutex and call openSession first; they call each other with the mutex held, which requires a
 * mutex that the same thread can lock again. The last copy to go closes the session and deletes
 * the shared state.
 */
#include "slotmanager.h"

#include "pkcs11client.h"
#include "pkcs11kryalgorithmfactory.h"
#include "pkcs11manager.h"
#include "pkcs11slothandle.h"
#include "trvatomic.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char kUnit[] = "pkcs11/src/slotmanager";

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "SlotManager::" name)

} // namespace

SlotManager::SlotManager(PKCS11Manager* manager, CK_SLOT_ID slotId)
    : m_impl(new SlotManagerImpl(manager->getDllName(), manager->getClient(), slotId))
{
    SCOPE("SlotManager(PKCS11Manager, slotId)");
}

SlotManager::SlotManager(const SlotManager& other) : TRVSlotManager(other), m_impl(other.m_impl)
{
    SCOPE("SlotManager(SlotManager)");
    // Counts the new copy as a holder of the shared state.
    trv_atomic_swap(&m_impl->useCount, 1);
}

// The last holder closes the session; a failure to close is traced, and the
// session counts as closed all the same.
SlotManager::~SlotManager()
{
    SCOPE("~SlotManager()");
    // The call answers the count before the change. Of two holders the first to go sees 2 and
    // returns, the last sees 1 and cleans up.
    if (trv_atomic_swap(&m_impl->useCount, -1) != 1)
        return;
    try {
        // A handle of 0 means that no session was ever opened, so there is nothing to close.
        if (m_impl->sessionHandle != 0)
            m_impl->client->closeSession(m_impl->sessionHandle);
    } catch (const TRVException& failure) {
        if (TRVTrace* trace = TRVTrace::getDefaultTrace())
            failure.trace(TRVTRACE_PKCS11, *trace);
    } catch (...) {
    }
    delete m_impl;
}

TRVSlotManager* SlotManager::duplicate() const
{
    SCOPE("duplicate()");
    return new SlotManager(*this);
}

TRVString SlotManager::getClassName()
{
    return "SlotManager";
}

bool SlotManager::isKindOf(const TRVString& name) const
{
    return name.compare(getClassName()) == 0;
}

TRVString SlotManager::getInstanceName() const
{
    return getClassName();
}

void SlotManager::openSession()
{
    SCOPE("openSession()");
    TRVMutexLocker lock(&m_impl->mutex);
    // One session serves the holders of the shared state; opening another would overwrite its
    // handle and leave it unclosed.
    if (m_impl->sessionHandle != 0)
        return;
    // The type is read only at this point, so a later setSessionType does not change a session
    // that is already open.
    const unsigned char flags = m_impl->sessionType.load() != 0 ? CKF_RW_SESSION : 0;
    m_impl->client->openSession(m_impl->slotId, flags, m_impl->sessionHandle);
}

void SlotManager::setSessionType(unsigned int sessionType)
{
    SCOPE("setSessionType(type)");
    // Stored as 0 or 1, so 5 counts as 1: read-write. The field is atomic, so the mutex is not
    // needed.
    m_impl->sessionType.store(sessionType != 0 ? 1 : 0);
}

bool SlotManager::isReadOnly()
{
    SCOPE("isReadOnly()");
    return false;
}

// Asks about the slot, not the token, so it opens no session and works with the slot empty.
bool SlotManager::isTokenPresent()
{
    SCOPE("isTokenPresent()");
    CK_SLOT_INFO info;
    m_impl->client->getSlotInfo(m_impl->slotId, info);
    return (info.flags & CKF_TOKEN_PRESENT) != 0;
}

bool SlotManager::isLogInRequired()
{
    SCOPE("isLogInRequired()");
    TRVMutexLocker lock(&m_impl->mutex);
    openSession();
    CK_SESSION_INFO info;
    m_impl->client->getSessionInfo(m_impl->sessionHandle, info);
    // Only the two user states count as logged in. A public session, or one of the security
    // officer, still requires a user login.
    return info.state != CKS_RO_USER_FUNCTIONS && info.state != CKS_RW_USER_FUNCTIONS;
}

void SlotManager::login(const TRVBuffer& pin)
{
    SCOPE("login()");
    TRVMutexLocker lock(&m_impl->mutex);
    // Does nothing when the user is logged in already, since the token would refuse a second
    // login; the given PIN is not checked in that case.
    if (isLogInRequired())
        m_impl->client->login(m_impl->sessionHandle, CKU_USER, pin);
}

void SlotManager::logout()
{
    SCOPE("logout()");
    TRVMutexLocker lock(&m_impl->mutex);
    // Without a logged-in user there is nothing to end, and the token would answer with an error.
    if (!isLogInRequired())
        m_impl->client->logout(m_impl->sessionHandle);
}

void SlotManager::setPassword(const TRVBuffer& oldPin, const TRVBuffer& newPin)
{
    SCOPE("setPassword()");
    TRVMutexLocker lock(&m_impl->mutex);
    openSession();
    m_impl->client->setPin(m_impl->sessionHandle, oldPin, newPin);
}

// Reads the label from the token at each call instead of keeping it, as the callers that compare
// labels want to notice an exchanged token.
TRVString SlotManager::getLabel()
{
    SCOPE("getLabel()");
    TRVMutexLocker lock(&m_impl->mutex);
    openSession();
    CK_TOKEN_INFO info;
    m_impl->client->getTokenInfo(m_impl->slotId, info);
    return TRVPKCS11Manager::fieldText(info.label);
}

// The factory's own manager joins the library table entry of the slot's
// library by its name, so that the library stays loaded as long as the
// factory lives.
TRVKRYAlgorithmFactory* SlotManager::getTRVKRYAlgorithmFactory()
{
    SCOPE("getTRVKRYAlgorithmFactory()");
    // This manager lives until the factory is built, so the library's use count cannot drop to
    // zero in between.
    const std::unique_ptr<PKCS11Manager> manager = PKCS11SlotHandle::libraryOf(*this);
    return new PKCS11KRYAlgorithmFactory(*manager, *this, m_impl->slotId);
}
