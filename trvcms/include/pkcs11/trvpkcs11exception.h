// The exception of the PKCS #11 layer.  For the codes of failed token calls
// (577901 to 577912) it keeps the call's CK_RV and names it in the message.
#ifndef TRVPKCS11EXCEPTION_H
#define TRVPKCS11EXCEPTION_H

#include "trvclassidentity.h"
#include "trvexception.h"

#include <cstdint>

class TRV_EXPORT TRVPKCS11Exception : public TRVException
{
public:
    TRVPKCS11Exception(const TRVString& file, int line, int code, const TRVString& message);
    // The message becomes the function name, "() returned error " and the
    // return value in signed decimal; for the token-call codes " -- " and
    // the return value's name follow.
    TRVPKCS11Exception(const TRVString& file, int line, int code, const TRVString& functionName,
                       int returnValue);
    TRVPKCS11Exception(const TRVPKCS11Exception& other);
    ~TRVPKCS11Exception() override;

    TRV_DECLARE_IDENTITY();

    // The CK_RV of the failed call for codes 577901 to 577912, else 0.
    uint32_t getReturnValue() const;

    // "(CKR_...)" of PKCS #11 for a value with a name of its own, else
    // "(CKR_VENDOR_DEFINED)".
    static const char* getReturnValueName(uint32_t returnValue);

private:
    uint32_t m_returnValue;
};

#endif
