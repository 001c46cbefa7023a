// The two SPKAC records are exported with their virtual tables: their
// destructors are the key functions that place the tables in this library.
#include "trvasnpublickeyandchallenge.h"
#include "trvasnsignedpublickeyandchallenge.h"

TRVASNPublicKeyAndChallenge::~TRVASNPublicKeyAndChallenge() {}

TRVASNSignedPublicKeyAndChallenge::~TRVASNSignedPublicKeyAndChallenge() {}
