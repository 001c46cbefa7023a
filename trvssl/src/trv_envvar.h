// Process environment variables that preset every new environment:
// session-cache sizes and lifetimes, key database, LDAP, protocol switches,
// key label, cipher specs and the PKCS #11 library.
#ifndef TRV_ENVVAR_H
#define TRV_ENVVAR_H

#include "trvssl.h"

// Applies each variable that is defined through its attribute setter; a
// value the setter refuses leaves the attribute as it was, unreported.
// Read with secure_getenv: a set-user-ID or capability-holding host takes
// no library path, file or password from its caller.
void trv_applyEnvironmentVariables(trv_environment_handle environment);

#endif
