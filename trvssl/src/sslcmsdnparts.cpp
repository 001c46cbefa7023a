/*
 * Reads the values of one attribute type out of a distinguished name as text. A single walk,
 * forEachValue, finds the matching values, has local_getAsString convert each and passes it to a
 * visitor, which decides whether to go on. local_getDNString1 stops at the first value with text
 * and local_getDNString2 joins them all; they also differ in conversion, UTF-8 for the first,
 * stored bytes or hex for the second. local_takeApartDN runs the first of these for six types and
 * hands out C strings.
 */
#include "sslcmsdnparts.h"

#include "asn_convert.h"
#include "asn_x500name.h"
#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvbase.h"
#include "trvutility.h"

#include <cstring>
#include <new>

namespace {

const char kSource[] = "trvssl/src/sslcms";

// The line is the caller's, so the exception names the place of the failed read and not this
// helper.
void check(int code, unsigned int line)
{
    if (code != 0)
        throw TRVASNException(kSource, line, code, "distinguished name value");
}

bool isText(unsigned long codeset)
{
    // BMPString and UniversalString are left out because their characters take two and four bytes:
    // a BMPString "A" is stored as 00 41, and the zero byte would end a C string.
    return codeset == ASN_CODESET_PRINTABLE || codeset == ASN_CODESET_IA5 || codeset == ASN_CODESET_UTF8 ||
           codeset == ASN_CODESET_T61;
}

TRVString storedBytes(const asn_attributeValue& value)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    check(value.get_value(bytes, length), __LINE__);
    return TRVString(reinterpret_cast<const char*>(bytes), static_cast<unsigned int>(length));
}

TRVString hexOfDER(const asn_attributeValue& value)
{
    // The hex covers tag and length as well as the contents, so a BMPString "A" reads as
    // "1e020041".
    const TRVBuffer der = TRVASNUtility::getDEREncoding(value);
    return TRVUtility::binaryToHexString(r_buffer_t(der.getValue(), der.getLength()));
}

// Calls visit(rdnIndex, text) for every value of the type, in name order.
template <class Visit>
void forEachValue(const asn_x500name& name, const unsigned long* arcs, unsigned count, int textOnly,
                  Visit visit)
{
    // A visitor that returns false ends both loops. The RDN index it receives tells it whether two
    // values share an RDN.
    for (int r = 0; r < name.get_child_count(); ++r) {
        const asn_RDN& rdn = *name.get_element(r);
        for (int a = 0; a < rdn.get_child_count(); ++a) {
            const asn_AVA& ava = *rdn.get_element(a);
            if (ava.type.is_equal(arcs, count) && !visit(r, local_getAsString(ava.value, textOnly)))
                return;
        }
    }
}

// Certificate writers store TeletexString names as Latin-1 bytes (openssl
// among them), so they are read as such rather than as T.61.  UTF8String
// bytes are copied by the runtime as stored and are checked here.
int toUTF8(const asn_attributeValue& value, buffer_t& utf8)
{
    const unsigned long codeset = value.get_codeset();
    if (codeset != ASN_CODESET_T61 && codeset != ASN_CODESET_UTF8)
        return value.get_value_UTF8(utf8);
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    check(value.get_value(bytes, length), __LINE__);
    // Each Latin-1 byte is one character: E9 becomes the two UTF-8 bytes C3 A9.
    if (codeset == ASN_CODESET_T61)
        return IA52UTF8(r_buffer_t(bytes, length), utf8);
    // The converted units are thrown away; only the return code matters, as proof that the bytes
    // are well-formed. The stored bytes themselves are the result.
    buffer_t units(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    const int rc = UTF82U(r_buffer_t(bytes, length), units);
    if (rc == 0)
        utf8.append(bytes, length);
    return rc;
}

// Any directory string as UTF-8; the empty text for a value of another
// type, one that does not convert, or one holding a NUL, which would cut
// the C strings handed to applications short.
TRVString directoryText(const asn_attributeValue& value)
{
    buffer_t utf8(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    const int rc = toUTF8(value, utf8);
    // The length test keeps memchr away from the data pointer of an empty buffer. An empty value
    // and an unusable one look the same to the caller.
    if (rc != 0 || (utf8.length != 0 && std::memchr(utf8.data, 0, utf8.length) != nullptr))
        return TRVString();
    return TRVString(reinterpret_cast<const char*>(utf8.data), static_cast<unsigned int>(utf8.length));
}

char* copyOrNull(const TRVString& text)
{
    if (text.length() == 0)
        return nullptr;
    char* copy = trv_strdup(text.c_str(), nullptr);
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

}  // namespace

TRVString local_getAsString(const asn_attributeValue& value, int textOnly)
{
    const unsigned long codeset = value.get_codeset();
    if (textOnly != 0)
        return directoryText(value);
    return isText(codeset) ? storedBytes(value) : hexOfDER(value);
}

TRVString local_getDNString1(const asn_x500name& name, const unsigned long* arcs, unsigned count)
{
    TRVString found;
    forEachValue(name, arcs, count, 1, [&](int, const TRVString& text) {
        found = text;
        // An empty text means go on, so a first common name that does not convert gives way to a
        // second one that does.
        return text.length() == 0;
    });
    return found;
}

TRVString local_getDNString2(const asn_x500name& name, const unsigned long* arcs, unsigned count)
{
    TRVString all;
    int previousRDN = -1;
    forEachValue(name, arcs, count, 0, [&](int rdn, const TRVString& text) {
        // An RDN holding A and B followed by one holding C gives "A + B, C". Nothing is put in
        // front while the result is still empty.
        if (all.length() != 0)
            all += rdn == previousRDN ? " + " : ", ";
        all += text;
        previousRDN = rdn;
        return true;
    });
    return all;
}

void local_takeApartDN(const asn_x500name& name, char** commonName, char** country, char** locality,
                       char** stateOrProvince, char** organization, char** organizationalUnit)
{
    // Each of the six types has four arcs.
    struct Part {
        // A reference to an array of exactly four arcs makes the compiler reject an identifier of
        // another length, which keeps the count of 4 passed below correct.
        const TRVASNOID::arc_t (&arcs)[4];
        char** out;
    };
    const Part parts[] = {
        {TRVASNOID::VALUE_CommonName, commonName},
        {TRVASNOID::VALUE_CountryName, country},
        {TRVASNOID::VALUE_LocalityName, locality},
        {TRVASNOID::VALUE_StateOrProvinceName, stateOrProvince},
        {TRVASNOID::VALUE_OrganizationName, organization},
        {TRVASNOID::VALUE_OrganizationUnitName, organizationalUnit},
    };
    // All six are nulled before any work that can throw, so the cleanup below never frees a
    // caller's leftover pointer. The six addresses themselves must not be null.
    for (const Part& part : parts)
        *part.out = nullptr;
    try {
        for (const Part& part : parts)
            *part.out = copyOrNull(local_getDNString1(name, part.arcs, 4));
    } catch (...) {
        for (const Part& part : parts) {
            trv_free(*part.out, nullptr);
            *part.out = nullptr;
        }
        throw;
    }
}
