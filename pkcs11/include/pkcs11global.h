/*
 * PKCS11Global: the plug-in's registration.  The first instance in the
 * process registers the manager factory under "trvpkcs11"; the last one
 * gone removes it.
 */
#ifndef PKCS11GLOBAL_H
#define PKCS11GLOBAL_H

#include <cstdint>

class PKCS11Global
{
public:
    PKCS11Global();
    ~PKCS11Global();
    PKCS11Global(const PKCS11Global&) = delete;
    PKCS11Global& operator=(const PKCS11Global&) = delete;

    static void init();
    static void fini();
    // args: a TRVPKCS11ConnectInfo; the new PKCS11Manager, owned by the
    // caller.
    static void* libraryFunction(void* args);

private:
    static int32_t s_useCount;
};

#endif
