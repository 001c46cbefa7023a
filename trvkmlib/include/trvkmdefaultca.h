/*
 * The root certificates of public certification authorities that every new
 * key database starts with: inserted, while the database is being created,
 * as trusted certificate records without private keys, those that are
 * valid at that moment only.
 */
#ifndef TRVKMDEFAULTCA_H
#define TRVKMDEFAULTCA_H

#include "trvkm.h"

class TRVDBManager;

// One built-in root: its place in the insertion order (1 to 10; 5, a test
// root of which no copy is carried, is missing), the label it is stored
// under and its DER.
struct KMCMSDefaultCACert {
    unsigned int order;
    const char* label;
    const unsigned char* der;
    unsigned int length;
};

// The built-in roots in insertion order; count receives their number.
TRVKM_EXPORT const KMCMSDefaultCACert* KMCMS_GetDefaultCACerts(unsigned int* count);

// Inserts the built-in roots in order; the first failure ends it with its
// code (the rows before it stay inserted).
TRVKM_EXPORT int KMCMS_InsertDefaultTrustCACert(TRVDBManager& manager);
// Inserts one certificate, validated against the database, when it is
// valid now; 0 without inserting when it is not.
TRVKM_EXPORT int KMCMS_InsertCACertToKeyDb(TRVDBManager& manager, const unsigned char* certDER,
                                           unsigned int certDERLen, const char* label);

#endif
