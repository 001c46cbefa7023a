/*
 * Maps the codes of core exceptions to engine codes through a table of number ranges and records
 * on the default trace what was seen. cms_runCaught traces a core exception first and then maps
 * it; an exception of unknown type is only traced here, and its code is set there. Without a
 * default trace the returned codes are the same.
 */
#include "sslcmserror.h"

#include "trvtracescope.h"


namespace {

const char kSource[] = "trvssl/src/sslcmserror";

// One row per run of core codes with one engine code; rows do not overlap.
struct CodeRange {
    // Both ends belong to the range; a single code has first equal to last.
    int first;
    int last;
    int engineCode;
};

// Since no two rows overlap, their order does not affect the result, and a new row must keep it
// so. Code 574012 falls in 574011 to 574015 and gives SSL_ERR_KEYFILE_IO, while 571003 lies in a
// gap and ends as SSL_ERR_UNKNOWN. The trace prints codes in decimal, so 0x04E80001 appears there
// as 82313217.
const CodeRange kRanges[] = {
    {571001, 571001, SSL_ERR_NO_MEMORY},
    {571002, 571002, SSL_ERR_BAD_PARAMETER},
    {571004, 571004, SSL_ERR_UNSUPPORTED},
    {571005, 571010, SSL_ERR_INTERNAL},
    {571011, 571013, SSL_ERR_LOAD_LIBRARY},
    {571014, 571016, SSL_ERR_INTERNAL},
    {572001, 572019, SSL_ERR_CRYPTO},
    {574001, 574001, SSL_ERR_KEYRING_OPEN},
    {574002, 574002, SSL_ERR_KEYFILE_IO},
    {574003, 574003, SSL_ERR_KEYRING_OPEN},
    {574004, 574005, SSL_ERR_KEYFILE_IO},
    {574006, 574006, SSL_ERR_KEYRING_OPEN},
    {574007, 574009, SSL_ERR_KEYFILE_IO},
    {574010, 574010, SSL_ERR_KEYRING_OPEN},
    {574011, 574015, SSL_ERR_KEYFILE_IO},
    {574016, 574016, SSL_ERR_BAD_KEYFILE_PASSWORD},
    {574017, 574017, SSL_ERR_KEYFILE_BAD_FORMAT},
    {574018, 574018, SSL_ERR_KEYFILE_INVALID_FORMAT},
    {574019, 574019, SSL_ERR_KEYFILE_DUPLICATE_KEY},
    {574020, 574020, SSL_ERR_KEYFILE_DUPLICATE_LABEL},
    {574021, 574025, SSL_ERR_KEYFILE_DUPLICATE_KEY},
    {574026, 574028, SSL_ERR_KEYFILE_IO},
    {575002, 575002, SSL_ERR_ASN},
    {575003, 575003, SSL_ERR_CRYPTO},
    {575004, 575004, SSL_ERR_KEYFILE_IO},
    {575005, 575005, SSL_ERR_LDAP},
    {575006, 575008, SSL_ERR_CERT_VALIDATION},
    {575010, 575015, SSL_ERR_CERT_VALIDATION},
    {575016, 575018, SSL_ERR_BAD_DATE},
    {575019, 575025, SSL_ERR_CERT_VALIDATION},
    {575027, 575041, SSL_ERR_CERT_VALIDATION},
    {575042, 575042, SSL_ERR_LDAP_NOT_AVAILABLE},
    {576001, 576007, SSL_ERR_LDAP},
    {0x04E80001, 0x04E8001E, SSL_ERR_ASN},
};

// Has no row in the table and selects only the wording of the trace line; the result is
// SSL_ERR_UNKNOWN as for other unmapped codes.
const int kValidationUnknown = 575001;

void traceLine(unsigned line, const std::ostringstream& text)
{
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        trace->write(kSource, line, TRVTRACE_SSL, TRVTRACE_EXCEPTION, text);
}

}  // namespace

void cms_traceException(const TRVException& e)
{
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        e.trace(TRVTRACE_SSL, *trace);
}

int cms_exceptionToError(const TRVException& e)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "cms_exceptionToError");
    const int code = e.getError();
    std::ostringstream seen;
    // Written before the lookup, so the original code is on the trace even when many codes share
    // one engine code.
    seen << "CMS exception code: " << code << ".";
    traceLine(__LINE__, seen);
    for (const CodeRange& row : kRanges)
        if (code >= row.first && code <= row.last)
            return row.engineCode;
    std::ostringstream unknown;
    if (code == kValidationUnknown)
        unknown << "UNKNOWN_ERROR set: TRVVAL_ERR_UNKNOWN_ERROR from CMS.";
    else
        unknown << "UNKNOWN_ERROR set: unknown return value " << code << " from CMS.";
    traceLine(__LINE__, unknown);
    return SSL_ERR_UNKNOWN;
}

void cms_traceUnknownException()
{
    // The text is fixed because a catch-all handler has no exception object to describe.
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        trace->write(kSource, __LINE__, TRVTRACE_SSL, TRVTRACE_EXCEPTION, "UNKNOWN_ERROR set: unknown exception caught.");
}
