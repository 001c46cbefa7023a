// What the PKCS #11 plug-in's factory is given: the vendor library to load.
// A value object; the plug-in keeps its own copy of the name.
#ifndef TRVPKCS11CONNECTINFO_H
#define TRVPKCS11CONNECTINFO_H

#include "trvclassidentity.h"
#include "trvconststring.h"

class TRV_EXPORT TRVPKCS11ConnectInfo
{
public:
    TRVPKCS11ConnectInfo();
    TRVPKCS11ConnectInfo(const TRVPKCS11ConnectInfo& other);
    TRVPKCS11ConnectInfo& operator=(const TRVPKCS11ConnectInfo& other);
    // Virtual: a duplicate is deleted through this class.
    virtual ~TRVPKCS11ConnectInfo();

    // A new copy owned by the caller.
    TRVPKCS11ConnectInfo* duplicate() const;

    const TRVConstString& getDLLName() const;
    void setDLLName(const TRVConstString& dllName);

    TRV_DECLARE_ROOT_IDENTITY();

private:
    TRVConstString m_dllName;
};

#endif
