/*
 * Turns exceptions into validation result codes, tracing each one first. A TRVVALException keeps
 * its own code; the other families collapse to one code apiece, so their original error number
 * shows only in the trace, and an unmatched class falls through to the unknown code.
 */
#include "trvvalexceptionmap.h"

#include "trvvalcheck.h"
#include "trvasnexception.h"
#include "trvdbexception.h"
#include "trvdirexception.h"
#include "trvkryexception.h"
#include "trvtrace.h"
#include "trvvalexception.h"

namespace {

const char kSource[] = "valnative/src/trvvalexceptionmap";

}  // namespace

int validationCodeOf(const TRVException& e)
{
    TRVValCheck::trace(e);
    if (e.isKindOf(TRVVALException::getClassName()))
        return e.getError();
    if (e.isKindOf(TRVASNException::getClassName()))
        return TRVVAL_ERR_ASN_ERROR;
    if (e.isKindOf(TRVKRYException::getClassName()))
        return TRVVAL_ERR_KRY_ERROR;
    if (e.isKindOf(TRVDBException::getClassName()))
        return TRVVAL_ERR_DB_ERROR;
    if (e.isKindOf(TRVDIRException::getClassName()))
        return TRVVAL_ERR_DIR_ERROR;
    return TRVVAL_ERR_UNKNOWN_ERROR;
}

int validationCodeOfUnknown()
{
    // This exception is built only to be traced and is not thrown.
    TRVValCheck::trace(TRVException(kSource, __LINE__, TRVVAL_ERR_UNKNOWN_ERROR, ""));
    return TRVVAL_ERR_UNKNOWN_ERROR;
}
