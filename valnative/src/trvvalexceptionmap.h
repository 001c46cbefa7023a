/*
 * The result codes of exceptions caught by a validation request: a
 * certificate check that raises ends only that path's validation, with a
 * code instead of the exception.  Each function traces what it maps under
 * TRVTRACE_VAL.
 */
#ifndef TRVVALEXCEPTIONMAP_H
#define TRVVALEXCEPTIONMAP_H

class TRVException;

// A TRVVALException's own code; 575002 for the ASN.1 layer's, 575003 for
// the crypto layer's, 575004 for the key database's, 575005 for the
// directory's; 575001 for any other.
int validationCodeOf(const TRVException& e);
// Anything that is not a TRVException: 575001.
int validationCodeOfUnknown();

#endif
