/*
 * Compares general names by their selected alternative. Two names must have the same alternative
 * selected, and operator== then picks the rule for it: mail and DNS names ignore case, URIs ignore
 * it only before the first colon, and directory names use the comparison of asn_x500name. A string
 * that cannot be read makes the names unequal and is not reported as an error.
 */
#include "generalname.h"

#include <cstring>

namespace {

// The value of an IA5 string in a fresh buffer; false when it cannot be read.
bool readIA5(const asn_ia5String& s, buffer_t& out)
{
    return s.get_value_IA5(out) == 0;
}

}  // namespace

unsigned char GeneralName::toupper_IA5(unsigned char c) const
{
    // ASCII and Latin-1 lower-case letters; 0xF7 (division sign) and 0xFF
    // (y with diaeresis, whose capital is outside Latin-1) stay.
    if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE))
        return static_cast<unsigned char>(c - 0x20);
    return c;
}

// Folding maps one byte to one byte, so texts of different lengths cannot be equal, and the length
// check also keeps the loop inside both buffers.
int GeneralName::nocaseIa5Equal(const asn_ia5String& a, const asn_ia5String& b) const
{
    buffer_t va, vb;
    if (!readIA5(a, va) || !readIA5(b, vb) || va.length != vb.length)
        return 0;
    for (unsigned long i = 0; i < va.length; ++i)
        if (toupper_IA5(va.data[i]) != toupper_IA5(vb.data[i]))
            return 0;
    return 1;
}

int GeneralName::rfc822Equal(const asn_ia5String& a, const asn_ia5String& b) const
{
    return nocaseIa5Equal(a, b);
}

int GeneralName::dNSNameEqual(const asn_ia5String& a, const asn_ia5String& b) const
{
    return nocaseIa5Equal(a, b);
}

int GeneralName::uRIEqual(const asn_ia5String& a, const asn_ia5String& b) const
{
    buffer_t va, vb;
    if (!readIA5(a, va) || !readIA5(b, vb) || va.length != vb.length)
        return 0;
    for (unsigned long i = 0; i < va.length; ++i) {
        bool colonA = va.data[i] == ':', colonB = vb.data[i] == ':';
        if (colonA != colonB)
            return 0;
        // From the first colon on, the rest must match byte for byte; the lengths are equal, so
        // both buffers hold that many bytes.
        if (colonA)
            return memcmp(va.data + i, vb.data + i, va.length - i) == 0;
        if (toupper_IA5(va.data[i]) != toupper_IA5(vb.data[i]))
            return 0;
    }
    return 1;
}

int GeneralName::operator==(const GeneralName& other) const
{
    int which = selected();
    if (which != other.selected())
        return 0;
    switch (which) {
    case RFC822_NAME:
        return rfc822Equal(rfc822Name.value(), other.rfc822Name.value());
    case DNS_NAME:
        return dNSNameEqual(dNSName.value(), other.dNSName.value());
    case DIRECTORY_NAME:
        return directoryName.value() == other.directoryName.value();
    case URI:
        return uRIEqual(uniformResourceIdentifier.value(), other.uniformResourceIdentifier.value());
    // Also reached when neither name has a selection, so two such names are unequal.
    default:
        return 0;
    }
}

// The name is encoded and read back into a temporary GeneralName, so that the comparison takes the
// same path as between two general names. A failure in any step counts as unequal.
int GeneralName::operator==(const asn_x500name& name) const
{
    if (selected() != DIRECTORY_NAME)
        return 0;
    buffer_t der;
    if (name.write(der) != 0)
        return 0;
    GeneralName other;
    r_buffer_t view(der.data, der.length);
    if (other.directoryName.value().read(view) != 0 || other.select(DIRECTORY_NAME) != 0)
        return 0;
    return *this == other;
}
