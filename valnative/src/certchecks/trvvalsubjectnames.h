/*
 * Names made from a certificate's or a list's own names: the subject as a
 * directoryName and the last e-mail address attribute coded as IA5String
 * as an rfc822Name (which name constraints test besides the alternative
 * names), and a distribution point named relative to its CRL issuer
 * (RFC 5280 4.2.1.13: the issuer's name with the fragment appended).
 * Each is read from its own DER; a name that cannot be written or read
 * raises TRVASNException with the runtime's code.
 */
#ifndef TRVVALSUBJECTNAMES_H
#define TRVVALSUBJECTNAMES_H

#include "asn_x500name.h"
#include "generalname.h"

#include <memory>

std::unique_ptr<GeneralName> subjectDirectoryName(const asn_x500name& subject);
// Null when the subject holds no such attribute.
std::unique_ptr<GeneralName> subjectEmailName(const asn_x500name& subject);
std::unique_ptr<asn_x500name> relativeName(const asn_x500name& issuer, const asn_RDN& fragment);

#endif
