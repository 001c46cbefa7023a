/*
 * Conversion between key rings and key databases, and the copies of key
 * and request records with their private keys moved from one password to
 * another that the conversion runs on (C++ linkage).
 */
#ifndef TRVKMKEYRINGCONVERT_H
#define TRVKMKEYRINGCONVERT_H

#include "trvkm.h"

class TRVASNKeyPairRecordContainer;
class TRVASNKeyRecordContainer;

// Appends to target a copy of every record of source, in order; when the
// passwords differ, each private key of a copy is decrypted with the source
// password and encrypted again under the target password.  On a failure
// the target keeps the copies made so far.
TRVKM_EXPORT int KMCMS_UpdateKeysWithPasswd(TRVASNKeyRecordContainer& target, const char* targetPassword,
                                            const TRVASNKeyRecordContainer& source, const char* sourcePassword);
TRVKM_EXPORT int KMCMS_UpdateKeypairsWithPasswd(TRVASNKeyPairRecordContainer& target, const char* targetPassword,
                                                const TRVASNKeyPairRecordContainer& source,
                                                const char* sourcePassword);

#endif
