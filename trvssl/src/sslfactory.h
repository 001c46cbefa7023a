// Where the engine's digests and bulk ciphers come from.
#ifndef SSLFACTORY_H
#define SSLFACTORY_H

struct TRVContext;
class TRVKRYAlgorithmFactory;

// The key context's composite factory; without a context, the software
// provider's shared factory, as for the bridge's random bytes.  May throw
// what the core throws when the provider cannot be loaded.
const TRVKRYAlgorithmFactory& SSL_AlgorithmFactory(const TRVContext* context);

#endif
