// TRVASNUtility: distinguished names in their RFC 4514 (RFC 2253) string
// form, and the issuer-and-serial key built from a name.
#include "trvasnutility.h"

#include "asn_x500attr.h"
#include "asn_x500name.h"
#include "issuerandserialnumber.h"
#include "trvasnexception.h"
#include "trvrfc2253.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <algorithm>
#include <cstring>

namespace {

const char kSource[] = "trvcms/src/trvasnutility";

void check(int rc, int line)
{
    if (rc != 0)
        throw TRVASNException(kSource, line, rc, "");
}

// The separators and order of the RFC 2253 form, on the name itself.
void setRFC2253Syntax(asn_x500name& name, int order, int line)
{
    check(name.set_rdn_bigendian(order), line);
    check(name.set_leading_rdn_separator(0), line);
    check(name.set_rdn_separator(','), line);
    check(name.set_ava_separator('+'), line);
}

// The attribute type as the name writes it: its registered name, its short
// name in the attribute table, or dotted decimal (empty when it has none);
// reports whether it is dotted.
bool typeText(const asn_AVA& ava, std::string& out)
{
    buffer_t text(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    const char* name = attr_name_of(ava.type);
    const bool dotted = ava.type.display_name(text) != 0 && name == nullptr;
    if (dotted)
        ava.type.display(text);
    else if (text.length == 0)
        text.append(name);
    out.assign(reinterpret_cast<const char*>(text.data), text.length);
    return dotted;
}

// type=value.  A dotted type, and a value that has no text (an opaque
// value, a T61String that does not convert), take the value as # and the
// hex of its DER (RFC 4514 section 2.4).
int appendAVA(const asn_AVA& ava, std::string& out)
{
    std::string type;
    const bool dotted = typeText(ava, type);
    buffer_t value(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    int rc = dotted ? ASN_CANT_CONVERT : ava.value.get_value_UTF8(value);
    if (rc == ASN_CANT_CONVERT) {
        value.clear();
        rc = ava.value.write(value);
        if (rc == 0) {
            out += type + '=';
            trvrfc2253::appendHexValue(out, value.data, value.length);
        }
        return rc;
    }
    if (rc != 0)
        return rc;
    out += type;
    out += '=';
    trvrfc2253::appendEscapedValue(out, value.data, value.length);
    return 0;
}

// RDNs joined by ',' (the first of the SEQUENCE first when bigEndian),
// the AVAs of one RDN by '+'.
int writeName(const asn_x500name& name, int bigEndian, std::string& out)
{
    if (!name.is_present())
        return ASN_VALUE_NOT_SET;
    const int count = name.get_child_count();
    for (int k = 0; k < count; ++k) {
        const asn_RDN* rdn = name.get_element(bigEndian ? k : count - 1 - k);
        if (k > 0)
            out += ',';
        for (int a = 0; a < rdn->get_child_count(); ++a) {
            if (a > 0)
                out += '+';
            if (int rc = appendAVA(*rdn->get_element(a), out))
                return rc;
        }
    }
    return 0;
}

// The text of the given representation as UTF-8 (or, for the byte forms,
// as it is), and how each value is then stored.
int textBytes(const r_buffer_t& text, TRVASNStrRepType type, std::string& out)
{
    const char* bytes = reinterpret_cast<const char*>(text.data);
    switch (type) {
    case STR_REP_LOCAL:
        // A local string ends at its NUL byte, and never past the view.
        out.assign(bytes, text.data != nullptr ? strnlen(bytes, text.length) : 0);
        return 0;
    case STR_REP_IA5:
    case STR_REP_UTF8:
        out.assign(bytes, text.length);
        return 0;
    default: {
        asn_directoryString wide;
        r_buffer_t view(text);
        int rc = type == STR_REP_BMP ? wide.set_value_BMP(view) : wide.set_value_Univ(view);
        buffer_t utf8(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
        if (rc == 0)
            rc = wide.get_value_UTF8(utf8);
        if (rc == 0)
            out.assign(reinterpret_cast<const char*>(utf8.data), utf8.length);
        return rc;
    }
    }
}

int setValue(asn_directoryString& target, std::string value, TRVASNStrRepType type)
{
    r_buffer_t view(reinterpret_cast<const unsigned char*>(value.data()), value.size());
    switch (type) {
    case STR_REP_LOCAL:
        // What has no IA5 form becomes the replacement character.
        for (char& c : value)
            if (static_cast<unsigned char>(c) > 127)
                c = '?';
        return target.set_value_IA5(view, 1);
    case STR_REP_IA5:
        return target.set_value_IA5(view, 1);
    case STR_REP_UTF8:
        return target.set_value_UTF8(view);
    default: {
        int rc = target.set_value_UTF8(view);
        if (rc == 0)
            rc = type == STR_REP_BMP ? target.convert2BMP() : target.convert2Univ();
        return rc;
    }
    }
}

// A #-hex value is the DER of one element, read as the value is read from a
// certificate.
int setDER(asn_attributeValue& target, const std::string& der)
{
    r_buffer_t view(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    const int rc = target.read(view);
    return rc != 0 ? rc : view.length != 0 ? ASN_UNCONSUMED_DATA : 0;
}

// Dotted types are read with the name's OID separator, as the name's own
// parser reads them.
int buildAVA(asn_AVA& ava, const trvrfc2253::AVA& parsed, TRVASNStrRepType type,
             unsigned char oidSeparator)
{
    r_buffer_t typeView(reinterpret_cast<const unsigned char*>(parsed.type.data()), parsed.type.size());
    const int rc = attr_lookup(typeView, oidSeparator, ava.type, ava.match);
    if (rc != 0)
        return rc;
    return parsed.der ? setDER(ava.value, parsed.value) : setValue(ava.value, parsed.value, type);
}

// The RDNs of the text, appended in text order or (order 0) each in front.
int buildName(asn_x500name& name, const std::vector<trvrfc2253::RDN>& rdns, TRVASNStrRepType type)
{
    for (const trvrfc2253::RDN& parsed : rdns) {
        asn_RDN* rdn = name.rdn_bigendian ? name.add_element() : name.add_element_before();
        if (rdn == nullptr)
            return ASN_NO_MEMORY;
        for (const trvrfc2253::AVA& parsedAVA : parsed) {
            asn_AVA* ava = rdn->add_element();
            if (ava == nullptr)
                return ASN_NO_MEMORY;
            if (int rc = buildAVA(*ava, parsedAVA, type, name.oid_subident_separator))
                return rc;
        }
    }
    // Parts made here start with their class defaults; they take the
    // name's syntax like those its own parser makes.
    name.propagate_syntax_options();
    return 0;
}

}  // namespace

TRVString TRVASNUtility::getRFC2253String(const asn_x500name& name, int order)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "getRFC2253String");
    // A copy through DER has the default syntax: the OID separator the
    // caller may have set on its name must not reach the dotted types.
    asn_x500name copy;
    copyASNObject(copy, name);
    std::string text;
    check(writeName(copy, order, text), __LINE__);
    return TRVString(text.data(), static_cast<unsigned int>(text.size()));
}

asn_x500name& TRVASNUtility::setRFC2253Name(asn_x500name& name, const r_buffer_t& text,
                                            const TRVASNStrRepType& type, int order)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "setRFC2253Name");
    setRFC2253Syntax(name, order, __LINE__);
    if (type > STR_REP_UTF8)
        throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    std::string bytes;
    std::vector<trvrfc2253::RDN> rdns;
    int rc = textBytes(text, type, bytes);
    if (rc == 0)
        rc = trvrfc2253::parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), rdns);
    name.empty();
    if (rc == 0)
        rc = buildName(name, rdns, type);
    if (rc != 0)
        name.empty();
    check(rc, __LINE__);
    return name;
}

asn_x500name& TRVASNUtility::setRFC2253CName(asn_x500name& name, const TRVString& text, int order)
{
    const r_buffer_t view(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return setRFC2253Name(name, view, STR_REP_LOCAL, order);
}

void TRVASNUtility::getIssuerAndSerialNumber(const asn_x500name& issuer, const asn_integer& serial,
                                             IssuerAndSerialNumber& result)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "getIssuerAndSerialNumber");
    copyASNObject(result.issuer, issuer);
    copyASNObject(result.serialNumber, serial);
}
