// TRVContext: the key and certificate context of an environment, shared by
// its connections.  The engine reads two of its members: the session-ID
// cache and the composite algorithm factory every crypto object of a
// connection is made from.
#ifndef SSLCTX_H
#define SSLCTX_H

#include "trvkrycompositealgorithmfactory.h"

class SSLSIDCache;

struct TRVContext
{
    SSLSIDCache* sidCache = nullptr;
    TRVKRYCompositeAlgorithmFactory algorithmFactory;
};

#endif
