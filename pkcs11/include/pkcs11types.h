/*
 * The Cryptoki types of PKCS #11 v2.40, from the standard header that
 * p11-kit installs: CK_ULONG, and with it every slot id, handle, mechanism
 * and attribute length, has the platform's width (8 bytes here), and the
 * records are not packed, as the vendor libraries of this platform expect.
 */
#ifndef PKCS11TYPES_H
#define PKCS11TYPES_H

#include <p11-kit/pkcs11.h>

#include <vector>

typedef std::vector<CK_SLOT_ID> PKCS11SlotList;
typedef std::vector<CK_MECHANISM_TYPE> PKCS11MechanismList;
typedef std::vector<CK_OBJECT_HANDLE> PKCS11HandleList;

#endif
