/*
 * Implements the descriptors that say which kind of provider to attach and with what login data.
 * Each concrete kind derives from OBJECT, directly or through CDSA_CSP, and duplicate lets a
 * holder of an OBJECT pointer copy it without knowing the kind. PINs and passwords pass through
 * sensitiveCopy both in the constructors and in the setters, so a new path that stores a secret
 * has to do the same.
 */
#include "trvkryattachinfo.h"

#include "trverrorcodes.h"
#include "trvkryexception.h"

#include <limits>

namespace {

const char* const s_unit = "trvcms/src/trvkryattachinfo";

// A descriptor's own sensitive copy of a PIN or password.  Duplicates of the
// descriptor share it; the caller's buffer is left as it was.
TRVBuffer sensitiveCopy(const TRVBuffer& secret)
{
    TRVBuffer copy;
    // The buffer is marked before the bytes are assigned, so the secret does not enter an unmarked
    // buffer first.
    copy.setSensitiveData();
    copy.assign(secret.getLength(), secret.getValue());
    return copy;
}

} // namespace

TRVKRYAttachInfo::TRVKRYAttachInfo() = default;
TRVKRYAttachInfo::~TRVKRYAttachInfo() = default;

TRVKRYAttachInfo::OBJECT::~OBJECT() = default;
TRV_DEFINE_ROOT_IDENTITY(TRVKRYAttachInfo::OBJECT, "TRVKRYAttachInfo::OBJECT")

TRVKRYAttachInfo::SOFTWARE::SOFTWARE() = default;
TRVKRYAttachInfo::SOFTWARE::SOFTWARE(const SOFTWARE& other) = default;
TRVKRYAttachInfo::SOFTWARE& TRVKRYAttachInfo::SOFTWARE::operator=(const SOFTWARE& other) = default;
TRVKRYAttachInfo::SOFTWARE::~SOFTWARE() = default;
TRV_DEFINE_IDENTITY(TRVKRYAttachInfo::SOFTWARE, OBJECT, "TRVKRYAttachInfo::SOFTWARE")

TRVKRYAttachInfo::OBJECT* TRVKRYAttachInfo::SOFTWARE::duplicate() const
{
    // Returns a new object which the caller has to delete.
    return new SOFTWARE(*this);
}

// The slot id starts at 0 and is then set through setSlotId, so the constructor applies the same
// range check and throws for an id that does not fit.
TRVKRYAttachInfo::PKCS11::PKCS11(const TRVString& dllName, const unsigned long slotId, const TRVBuffer& pin)
    : m_dllName(dllName), m_slotId(0), m_pin(sensitiveCopy(pin))
{
    setSlotId(slotId);
}

TRVKRYAttachInfo::PKCS11::PKCS11(const PKCS11& other) = default;
TRVKRYAttachInfo::PKCS11& TRVKRYAttachInfo::PKCS11::operator=(const PKCS11& other) = default;
TRVKRYAttachInfo::PKCS11::~PKCS11() = default;
TRV_DEFINE_IDENTITY(TRVKRYAttachInfo::PKCS11, OBJECT, "TRVKRYAttachInfo::PKCS11")

TRVKRYAttachInfo::OBJECT* TRVKRYAttachInfo::PKCS11::duplicate() const
{
    return new PKCS11(*this);
}

const TRVString& TRVKRYAttachInfo::PKCS11::getDllName() const
{
    return m_dllName;
}

void TRVKRYAttachInfo::PKCS11::setDllName(const TRVString& dllName)
{
    m_dllName = dllName;
}

uint32_t TRVKRYAttachInfo::PKCS11::getSlotId() const
{
    return m_slotId;
}

void TRVKRYAttachInfo::PKCS11::setSlotId(const unsigned long slotId)
{
    // unsigned long is 64 bits wide on some platforms: 4294967295 is accepted there and 4294967296
    // throws. The check comes before the store, so a refused id leaves the old one in place;
    // without it the cast would silently drop the upper bits.
    if (slotId > std::numeric_limits<uint32_t>::max())
        throw TRVKRYException(s_unit, __LINE__, TRV_ERR_INVALID_ARGUMENT,
                              TRVString("slotId is out of range"));
    m_slotId = static_cast<uint32_t>(slotId);
}

// The reference is to the member itself, so it must not be used after the descriptor is gone, and
// a later setPin changes what it shows.
const TRVBuffer& TRVKRYAttachInfo::PKCS11::getPin() const
{
    return m_pin;
}

void TRVKRYAttachInfo::PKCS11::setPin(const TRVBuffer& pin)
{
    m_pin = sensitiveCopy(pin);
}

// Only the password becomes a sensitive copy; the GUID and the user id are stored as ordinary
// buffers.
TRVKRYAttachInfo::CDSA_CSP::CDSA_CSP(const TRVBuffer& guid, const TRVBuffer& loginUserId,
                                     const TRVBuffer& loginPassword)
    : m_guid(guid), m_loginUserId(loginUserId), m_loginPassword(sensitiveCopy(loginPassword))
{
}

TRVKRYAttachInfo::CDSA_CSP::CDSA_CSP(const CDSA_CSP& other) = default;
TRVKRYAttachInfo::CDSA_CSP& TRVKRYAttachInfo::CDSA_CSP::operator=(const CDSA_CSP& other) = default;
TRVKRYAttachInfo::CDSA_CSP::~CDSA_CSP() = default;
TRV_DEFINE_IDENTITY(TRVKRYAttachInfo::CDSA_CSP, OBJECT, "TRVKRYAttachInfo::CDSA_CSP")

TRVKRYAttachInfo::OBJECT* TRVKRYAttachInfo::CDSA_CSP::duplicate() const
{
    return new CDSA_CSP(*this);
}

const TRVBuffer& TRVKRYAttachInfo::CDSA_CSP::getGUID() const
{
    return m_guid;
}

const TRVBuffer& TRVKRYAttachInfo::CDSA_CSP::getLoginUserID() const
{
    return m_loginUserId;
}

const TRVBuffer& TRVKRYAttachInfo::CDSA_CSP::getLoginPassword() const
{
    return m_loginPassword;
}

void TRVKRYAttachInfo::CDSA_CSP::setGUID(const TRVBuffer& guid)
{
    m_guid = guid;
}

void TRVKRYAttachInfo::CDSA_CSP::setLoginUserID(const TRVBuffer& loginUserId)
{
    m_loginUserId = loginUserId;
}

void TRVKRYAttachInfo::CDSA_CSP::setLoginPassword(const TRVBuffer& loginPassword)
{
    // The sensitive copy is complete before the member changes, so an exception while copying
    // leaves the old password in place.
    m_loginPassword = sensitiveCopy(loginPassword);
}

// Starts with empty GUID, user id and password, so no login data is needed to create one.
TRVKRYAttachInfo::NQV_SOFTWARE_CSP::NQV_SOFTWARE_CSP()
    : CDSA_CSP(TRVBuffer(), TRVBuffer(), TRVBuffer())
{
}

TRVKRYAttachInfo::NQV_SOFTWARE_CSP::~NQV_SOFTWARE_CSP() = default;
TRV_DEFINE_IDENTITY(TRVKRYAttachInfo::NQV_SOFTWARE_CSP, CDSA_CSP, "TRVKRYAttachInfo::NQV_SOFTWARE_CSP")
