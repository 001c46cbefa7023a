/*
 * LDAPGlobal: the plug-in's registration.  The first instance in the
 * process registers libraryFunction under "trvdirldap"; the last one gone
 * removes it.
 */
#ifndef LDAPGLOBAL_H
#define LDAPGLOBAL_H

#include <cstdint>

class LDAPGlobal {
public:
    LDAPGlobal();
    ~LDAPGlobal();
    LDAPGlobal(const LDAPGlobal&) = delete;
    LDAPGlobal& operator=(const LDAPGlobal&) = delete;

    static void init();
    static void fini();
    // args: a TRVDIRConnectInfo::LDAP (seen as TRVDIRConnectInfo::OBJECT);
    // a new LDAPDIRManager, owned by the caller.  Anything else raises
    // TRVDIRException 571002.
    static void* libraryFunction(void* args);

private:
    static int32_t s_instances;
};

#endif
