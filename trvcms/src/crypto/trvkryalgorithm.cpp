// Destructors and class identity of the algorithm interfaces; the
// interfaces themselves implement nothing else.
#include "trvkryalgorithm.h"
#include "trvkrydecodealgorithm.h"
#include "trvkrydecryptionalgorithm.h"
#include "trvkrydigestalgorithm.h"
#include "trvkryencodealgorithm.h"
#include "trvkryencryptionalgorithm.h"
#include "trvkrypublickeygenalgorithm.h"
#include "trvkryrandomdatagenalgorithm.h"
#include "trvkrysecretkeygenalgorithm.h"
#include "trvkrysignaturealgorithm.h"
#include "trvkryverificationalgorithm.h"

// Defines the destructor and the class identity of one interface directly below TRVKRYAlgorithm.
// The identity's text is made from the macro argument itself, so it stays the same as the class
// name.
#define TRVKRY_INTERFACE(Class)                                      \
    Class::~Class() = default;                                       \
    TRV_DEFINE_IDENTITY(Class, TRVKRYAlgorithm, #Class)

// The root is written out by hand: TRVKRY_INTERFACE would name TRVKRYAlgorithm as its own base, so
// the root form of the identity macro is used instead.
TRVKRYAlgorithm::~TRVKRYAlgorithm() = default;
TRV_DEFINE_ROOT_IDENTITY(TRVKRYAlgorithm, "TRVKRYAlgorithm")

TRVKRY_INTERFACE(TRVKRYDigestAlgorithm)
TRVKRY_INTERFACE(TRVKRYSignatureAlgorithm)
TRVKRY_INTERFACE(TRVKRYVerificationAlgorithm)
TRVKRY_INTERFACE(TRVKRYEncryptionAlgorithm)
TRVKRY_INTERFACE(TRVKRYDecryptionAlgorithm)
TRVKRY_INTERFACE(TRVKRYEncodeAlgorithm)
TRVKRY_INTERFACE(TRVKRYDecodeAlgorithm)
TRVKRY_INTERFACE(TRVKRYPublicKeyGenAlgorithm)
TRVKRY_INTERFACE(TRVKRYRandomDataGenAlgorithm)
TRVKRY_INTERFACE(TRVKRYSecretKeyGenAlgorithm)
