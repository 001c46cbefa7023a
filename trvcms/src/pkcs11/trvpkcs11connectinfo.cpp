/*
 * Carries a DLL name for a PKCS #11 connection as a plain copyable value with a class identity.
 */
#include "trvpkcs11connectinfo.h"

TRVPKCS11ConnectInfo::TRVPKCS11ConnectInfo() = default;
TRVPKCS11ConnectInfo::TRVPKCS11ConnectInfo(const TRVPKCS11ConnectInfo& other) = default;
TRVPKCS11ConnectInfo& TRVPKCS11ConnectInfo::operator=(const TRVPKCS11ConnectInfo& other) = default;
TRVPKCS11ConnectInfo::~TRVPKCS11ConnectInfo() = default;

TRV_DEFINE_ROOT_IDENTITY(TRVPKCS11ConnectInfo, "TRVPKCS11ConnectInfo")

TRVPKCS11ConnectInfo* TRVPKCS11ConnectInfo::duplicate() const
{
    // The caller owns the copy. A derived class needs its own version, or its extra members would
    // be cut off.
    return new TRVPKCS11ConnectInfo(*this);
}

const TRVConstString& TRVPKCS11ConnectInfo::getDLLName() const
{
    return m_dllName;
}

void TRVPKCS11ConnectInfo::setDLLName(const TRVConstString& dllName)
{
    m_dllName = dllName;
}
