// Root of the algorithm objects that factories make.  Every algorithm kind
// offers a one-shot operation over one buffer and the same job in three
// steps (Init, Update for each piece, Final) for data that comes in pieces;
// the one-shot result equals Init, one Update and Final, outputs joined.
// Results are new values; an object keeps no reference to caller buffers.
// Engine failures are raised as exceptions of the TRVException family; a
// signature that does not verify is a false result, not a failure.
#ifndef TRVKRYALGORITHM_H
#define TRVKRYALGORITHM_H

#include "trvbuffer.h"
#include "trvclassidentity.h"

class TRV_EXPORT TRVKRYAlgorithm
{
public:
    TRVKRYAlgorithm() = default;
    TRVKRYAlgorithm(const TRVKRYAlgorithm&) = delete;
    TRVKRYAlgorithm& operator=(const TRVKRYAlgorithm&) = delete;
    virtual ~TRVKRYAlgorithm();

    TRV_DECLARE_ROOT_IDENTITY();
};

#endif
