/*
 * TRVASNUtility: the bridge between the ASN.1 runtime, whose operations
 * return result codes, and the rest of the toolkit, which works with
 * TRVBuffer, TRVString and exceptions.  Every failure is raised: a code of
 * the runtime as a TRVASNException carrying that code, anything else as a
 * TRVException.
 */
#ifndef TRVASNUTILITY_H
#define TRVASNUTILITY_H

#include "asn_memory.h"
#include "trvbase.h"
#include "trvbuffer.h"
#include "trvasnstrreptype.h"
#include "trvstring.h"

class asn_bitstring;
class asn_integer;
class asn_object;
class asn_octetstring;
class asn_printableString;
class asn_visibleString;
class asn_x500name;
class buffer_t;
class IssuerAndSerialNumber;
class r_buffer_t;
class TRVASNLabelString;

class TRV_EXPORT TRVASNUtility {
public:
    // The runtime's settable default record under the core's name: both
    // names are one record.  The core's start-up points it at the trvasn_
    // functions, so buffers made from it allocate through TRVBASE.
    static memory_funcs_t& DEFAULT_MEMORY_FUNCS;

    TRVASNUtility();
    ~TRVASNUtility();

    // The DER of the object.  The buffer is sensitive when the object is,
    // so the encoding of a private key is wiped when the last holder goes.
    static TRVBuffer getDEREncoding(const asn_object& object);
    // The DER of a present element asked for again and again while it stays
    // unchanged (a name that is an index or cache key): its identifier and
    // length octets are appended to header, and its contents octets are
    // kept by the object itself from the first question on and returned as
    // a view, valid until the object changes or goes.  The issuer and
    // subject of a certificate whose encoding is valid are found in that
    // encoding instead, and the view is valid until anything in the
    // certificate changes.  The object's kept encoding is part of its
    // state: like a write, this is for an object that one thread uses at a
    // time.
    static r_buffer_t getKeptDEREncoding(const asn_object& object, buffer_t& header);
    // The DER element at p, within end: the size of its identifier and
    // length octets and of the whole element.  Low tag numbers and definite
    // lengths of up to four octets only, as a certificate's parts have;
    // false for anything else and for an element that does not fit.
    static bool getDERElementSize(const unsigned char* p, const unsigned char* end, unsigned long& header,
                                  unsigned long& size);
    // Reads the first element of der into the object; the caller's view is
    // not moved and bytes after that element are ignored.
    static void setDEREncoding(const r_buffer_t& der, asn_object& object);
    // Creates or truncates the file and writes the bytes; a failed open,
    // write or close raises TRV_ERR_INVALID_RETURN_VALUE with the C
    // library's error number.  The object's form creates a new file with
    // mode 0600 when the object is sensitive.
    static void writeDEREncodingToFile(const TRVString& path, const r_buffer_t& der);
    static void writeDEREncodingToFile(const TRVString& path, const asn_object& object);

    static TRVString getAsString(const TRVASNLabelString& label);
    static TRVString getAsString(const asn_printableString& text);
    static TRVString getAsString(const asn_visibleString& text);

    // The issuer and serial number copied (through DER) into result.
    static void getIssuerAndSerialNumber(const asn_x500name& issuer, const asn_integer& serial,
                                         IssuerAndSerialNumber& result);

    // The name in RFC 4514 (RFC 2253) form: RDNs joined by ",", the last
    // RDN of the SEQUENCE first when order is 0 (the RFC's order), the
    // first first otherwise; the AVAs of an RDN joined by "+"; each AVA as
    // its short type name (or dotted decimal), "=" and its value in UTF-8.
    // Special characters of values are escaped as RFC 4514 section 2.4
    // prescribes, and every byte from 0x80 on as a backslash and two
    // lower-case hex digits.  A name without RDNs is the empty text.
    static TRVString getRFC2253String(const asn_x500name& name, int order);
    // Replaces the name by the one the RFC 4514 text spells (escapes, hex
    // pairs and quoted values as the RFC reads them), with the RDN order as
    // above, and leaves the name with the RFC 2253 separators.  A type that
    // is not a TRVASNStrRepType raises TRV_ERR_INVALID_ARGUMENT; a text that
    // does not parse leaves the name without RDNs.
    static asn_x500name& setRFC2253Name(asn_x500name& name, const r_buffer_t& text,
                                        const TRVASNStrRepType& type, int order);
    // Local-code-page text: characters without an IA5 form become '?'.
    static asn_x500name& setRFC2253CName(asn_x500name& name, const TRVString& text, int order);

    // The buffer's bytes become the contents octets as they are (an
    // INTEGER's are not made minimal; a BIT STRING uses every bit).
    static void setASNInteger(asn_integer& integer, const TRVBuffer& bytes);
    static void setASNBitString(asn_bitstring& bits, const TRVBuffer& bytes);
    static void setASNOctetString(asn_octetstring& octets, const TRVBuffer& bytes);

    // The destination's value becomes the source's, through DER.
    static asn_object& copyASNObject(asn_object& destination, const asn_object& source);
};

// The toolkit's way of copying ASN.1 objects, which cannot be copied
// directly: TRVASNUtility::copyASNObject.
TRV_EXPORT asn_object& copyASNObject(asn_object& destination, const asn_object& source);

#endif
