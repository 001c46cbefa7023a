/*
 * TRVVALChainResult: what a chain build returns.  The chain (trust anchor
 * first, target last) is new and owned by the caller; it is present only
 * together with code 0, otherwise it is null and the code is a
 * TRVVAL_ERR_ code.
 */
#ifndef TRVVALCHAINRESULT_H
#define TRVVALCHAINRESULT_H

#include "trvasncertificatecontainer.h"

#include <cstdint>

struct TRVVALChainResult {
    TRVASNCertificateContainer* chain;
    int32_t code;
};

#endif
