/*
 * validateChain: a finished path, trust anchor first, validated
 * certificate by certificate, each against the one above it (the anchor
 * against itself); the first failure ends the walk and is the result.
 *
 * With the trace on for TRVTRACE_VAL at TRVTRACE_VALCHAIN, the path's
 * subjects and serial numbers are traced first, then the failing position
 * with the code's name, or the success.  Nothing is thrown: an exception of
 * a check becomes its code (trvvalexceptionmap.h).
 *
 * signers finds the other signers of a list that the certificate above
 * did not sign (null: none are looked for); with revocation off no
 * certificate of the path is tested for revocation.
 */
#ifndef TRVVALIDATECHAIN_H
#define TRVVALIDATECHAIN_H

#include "trvvalcert.h"

#include <vector>

class TRVValSignerSearch;

int validateChain(const std::vector<TRVValCert*>& path, const TRVValCert::DataSources& crlSources,
                  const TRVKRYAlgorithmFactory* factory, TRVValSignerSearch* signers = nullptr,
                  bool revocation = true);

#endif
