/*
 * Picks the algorithm factory: the context's own when there is a context, else the shared default,
 * throwing when that is null since a reference must be returned.
 */
#include "sslfactory.h"

#include "sslctx.h"
#include "trvkryexception.h"

namespace {
const char kSource[] = "trvssl/src/sslfactory";
}

const TRVKRYAlgorithmFactory& SSL_AlgorithmFactory(const TRVContext* context)
{
    if (context != nullptr)
        return context->algorithmFactory;
    const TRVKRYAlgorithmFactory* shared = TRVKRYCompositeAlgorithmFactory::getDefaultImpl();
    if (shared == nullptr)
        throw TRVKRYException(kSource, __LINE__, TRVKRY_ERR_INVALID_IMPL_LIBRARY, "software provider");
    return *shared;
}
