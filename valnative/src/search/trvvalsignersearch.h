/*
 * TRVValSignerSearch: how the revocation check of a path finds the
 * certificate that signed a list when it is not the certificate above the
 * one listed: a CA that rolled its key, or that signs its lists with a key
 * of their own.  The validator running the path answers with certificates
 * of the list issuer's name, of the key its authority key identifier
 * names, that the validator's certificate sources or the path hold and
 * that validate to the path's own trust anchor (their revocation is not
 * checked, so the search never recurses).
 */
#ifndef TRVVALSIGNERSEARCH_H
#define TRVVALSIGNERSEARCH_H

#include <functional>

class TRVValCert;
class TRVValCRL;

class TRVValSignerSearch {
public:
    virtual ~TRVValSignerSearch() {}

    // Offers each signer the list may have, until accept answers true;
    // whether one did.  accept sees the candidate before its own path is
    // validated, so a candidate that did not sign the list costs nothing
    // more.
    virtual bool anySigner(const TRVValCRL& list, const std::function<bool(const TRVValCert&)>& accept) = 0;
};

#endif
