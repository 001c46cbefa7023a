// Descriptors of the crypto providers that a composite algorithm factory
// attaches.  SOFTWARE selects the software provider (and is what its plug-in
// factory checks for); PKCS11 names a PKCS #11 library, a token slot and a
// PIN.  CDSA_CSP and NQV_SOFTWARE_CSP describe CDSA service providers that
// applications may name but that nothing in the toolkit attaches.
//
// Descriptors are values; keepers hold their own duplicate.  PINs and
// passwords are held in sensitive storage of the descriptor's own, shared
// only with its duplicates and zeroed when the last of them lets go.
#ifndef TRVKRYATTACHINFO_H
#define TRVKRYATTACHINFO_H

#include "trvbuffer.h"
#include "trvclassidentity.h"
#include "trvstring.h"

#include <cstdint>

class TRV_EXPORT TRVKRYAttachInfo
{
public:
    TRVKRYAttachInfo();
    ~TRVKRYAttachInfo();

    class TRV_EXPORT OBJECT
    {
    public:
        OBJECT() = default;
        virtual ~OBJECT();
        virtual OBJECT* duplicate() const = 0;
        TRV_DECLARE_ROOT_IDENTITY();

    protected:
        OBJECT(const OBJECT&) = default;
        OBJECT& operator=(const OBJECT&) = default;
    };

    class TRV_EXPORT SOFTWARE : public OBJECT
    {
    public:
        SOFTWARE();
        SOFTWARE(const SOFTWARE& other);
        SOFTWARE& operator=(const SOFTWARE& other);
        ~SOFTWARE() override;
        OBJECT* duplicate() const override;
        TRV_DECLARE_IDENTITY();
    };

    class TRV_EXPORT PKCS11 : public OBJECT
    {
    public:
        // A slot id beyond 32 bits is refused as setSlotId refuses it.
        PKCS11(const TRVString& dllName, const unsigned long slotId, const TRVBuffer& pin);
        PKCS11(const PKCS11& other);
        PKCS11& operator=(const PKCS11& other);
        ~PKCS11() override;
        OBJECT* duplicate() const override;
        TRV_DECLARE_IDENTITY();

        // The vendor library as TRVPKCS11Manager::connectPKCS11 takes it.
        const TRVString& getDllName() const;
        void setDllName(const TRVString& dllName);
        uint32_t getSlotId() const;
        // The descriptor keeps 32 bits of slot id, while a library's CK_SLOT_ID
        // may be wider: a larger value is refused with TRV_ERR_INVALID_ARGUMENT
        // rather than cut to another slot's id.
        void setSlotId(const unsigned long slotId);
        // An empty PIN means no login when the slot is attached.
        const TRVBuffer& getPin() const;
        void setPin(const TRVBuffer& pin);

    private:
        TRVString m_dllName;
        uint32_t m_slotId;
        TRVBuffer m_pin;
    };

    class TRV_EXPORT CDSA_CSP : public OBJECT
    {
    public:
        CDSA_CSP(const TRVBuffer& guid, const TRVBuffer& loginUserId, const TRVBuffer& loginPassword);
        CDSA_CSP(const CDSA_CSP& other);
        CDSA_CSP& operator=(const CDSA_CSP& other);
        ~CDSA_CSP() override;
        // Always a CDSA_CSP, also for a derived descriptor.
        OBJECT* duplicate() const override;
        TRV_DECLARE_IDENTITY();

        const TRVBuffer& getGUID() const;
        const TRVBuffer& getLoginUserID() const;
        const TRVBuffer& getLoginPassword() const;
        void setGUID(const TRVBuffer& guid);
        void setLoginUserID(const TRVBuffer& loginUserId);
        void setLoginPassword(const TRVBuffer& loginPassword);

    private:
        TRVBuffer m_guid;
        TRVBuffer m_loginUserId;
        TRVBuffer m_loginPassword;
    };

    class TRV_EXPORT NQV_SOFTWARE_CSP : public CDSA_CSP
    {
    public:
        NQV_SOFTWARE_CSP();
        ~NQV_SOFTWARE_CSP() override;
        TRV_DECLARE_IDENTITY();
    };
};

#endif
