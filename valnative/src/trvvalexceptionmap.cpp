#include "trvvalexceptionmap.h"

#include "trvasnexception.h"
#include "trvdbexception.h"
#include "trvdirexception.h"
#include "trvkryexception.h"
#include "trvtrace.h"
#include "trvvalexception.h"

namespace {

const char kSource[] = "valnative/src/trvvalexceptionmap";

void traceException(const TRVException& e)
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace)
        e.trace(TRVTRACE_VAL, *trace);
}

}  // namespace

int validationCodeOf(const TRVException& e)
{
    traceException(e);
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
    traceException(TRVException(kSource, __LINE__, TRVVAL_ERR_UNKNOWN_ERROR, ""));
    return TRVVAL_ERR_UNKNOWN_ERROR;
}
