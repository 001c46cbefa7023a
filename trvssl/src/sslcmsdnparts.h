// The parts of a distinguished name that applications read one attribute
// type at a time: the common name, the organisation, the e-mail address.
// Names are walked in the order of their RDNs and, within an RDN, of its
// attribute-value assertions.  The types are given as the arcs of their
// object identifiers (TRVASNOID::VALUE_...).
//
// A value that cannot be read raises a TRVASNException with the runtime's
// code; exhausted memory raises std::bad_alloc.
#ifndef SSLCMSDNPARTS_H
#define SSLCMSDNPARTS_H

#include "trvstring.h"

class asn_attributeValue;
class asn_x500name;

// The value as text.  With textOnly every directory string (PrintableString,
// IA5String, UTF8String, TeletexString read as Latin-1, BMPString,
// UniversalString) gives its characters in UTF-8; any other value, one that
// does not convert and one holding a NUL give the empty text.  Without it a
// PrintableString, IA5String, UTF8String or TeletexString gives its bytes as
// stored, any other value the lower-case hex of its DER.
TRVString local_getAsString(const asn_attributeValue& value, int textOnly);

// The first value of the type with text (textOnly above); the empty
// text when there is none.
TRVString local_getDNString1(const asn_x500name& name, const unsigned long* arcs, unsigned count);

// Every value of the type: values of one RDN joined by " + ", values of
// different RDNs by ", "; the empty text when the type does not occur.
TRVString local_getDNString2(const asn_x500name& name, const unsigned long* arcs, unsigned count);

// The first common name, country, locality, state or province,
// organisation and organisational unit with text of the name, each a new
// trv_malloc string, null when the name has none.  Every output is written;
// on failure none holds a string.
void local_takeApartDN(const asn_x500name& name, char** commonName, char** country, char** locality,
                       char** stateOrProvince, char** organization, char** organizationalUnit);

#endif
