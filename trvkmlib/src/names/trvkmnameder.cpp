#include "trvkmnameder.h"

#include "trvkmdnder.h"
#include "trvkmtakenapartfield.h"
#include "trvkmtakenaparttypes.h"

#include "asn_convert.h"

#include <memory>

namespace {

const unsigned char kSequence = 0x30, kSet = 0x31, kOID = 0x06;
const unsigned char kPrintable = 0x13, kT61 = 0x14, kIA5 = 0x16, kUTF8 = 0x0C;

// One element, read as DER: a one-octet identifier and a definite length
// in its shortest form, of at most two octets (no name is longer).
struct Element {
    unsigned char identifier;
    const unsigned char* contents;
    size_t length;
};

bool readElement(const unsigned char*& at, const unsigned char* end, Element& out)
{
    if (end - at < 2 || (at[0] & 0x1F) == 0x1F)
        return false;
    const unsigned char* contents = at + 2;
    size_t length = at[1];
    if (length == 0x81 && end - contents >= 1 && contents[0] >= 0x80) {
        length = contents[0];
        contents += 1;
    } else if (length == 0x82 && end - contents >= 2 && contents[0] != 0) {
        length = size_t(contents[0]) << 8 | contents[1];
        contents += 2;
    } else if (length >= 0x80) {
        return false;
    }
    if (length > size_t(end - contents))
        return false;
    out = {at[0], contents, length};
    at = contents + length;
    return true;
}

// Contents of an OBJECT IDENTIFIER in its shortest form: no subidentifier
// starts with a padding 0x80 and the last one ends.
bool shortestOID(const Element& oid)
{
    if (oid.length == 0 || (oid.contents[oid.length - 1] & 0x80) != 0)
        return false;
    bool starts = true;
    for (size_t i = 0; i < oid.length; ++i) {
        if (starts && oid.contents[i] == 0x80)
            return false;
        starts = (oid.contents[i] & 0x80) == 0;
    }
    return true;
}

bool allIn(const int32_t* set, const Element& value)
{
    for (size_t i = 0; i < value.length; ++i)
        if (set[value.contents[i]] == 0)
            return false;
    return true;
}

bool plainASCII(const Element& value)
{
    for (size_t i = 0; i < value.length; ++i)
        if (value.contents[i] == 0 || value.contents[i] >= 0x80)
            return false;
    return true;
}

// UTF-8 that the runtime's strict decoder reads, of scalar values other
// than NUL and the surrogates.
bool wellFormedUTF8(const Element& value)
{
    if (plainASCII(value))
        return true;
    unsigned char room[256];
    buffer_t units(room, sizeof room, ASN_ORDINARY);
    if (UTF82U(r_buffer_t(value.contents, value.length), units) != 0)
        return false;
    for (unsigned long i = 0; i + 4 <= units.length; i += 4) {
        const uint32_t unit = uint32_t(units.data[i]) << 24 | uint32_t(units.data[i + 1]) << 16 |
                              uint32_t(units.data[i + 2]) << 8 | units.data[i + 3];
        if (unit == 0 || unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
            return false;
    }
    return true;
}

// The value's text as the decoded name's value gives it, in text; false
// for a value this reading declines.  Only a TeletexString is converted
// (to its characters in UTF-8); the other strings' text is their bytes.
bool valueText(const Element& value, buffer_t& text)
{
    switch (value.identifier) {
    case kPrintable: return allIn(printableStringCharacterIA5_table, value);
    case kIA5: return plainASCII(value);
    case kUTF8: return wellFormedUTF8(value);
    case kT61: {
        unsigned char room[128];
        buffer_t latin1(room, sizeof room, ASN_ORDINARY);
        if (T612IA5(r_buffer_t(value.contents, value.length), latin1) != 0)
            return false;
        for (unsigned long i = 0; i < latin1.length; ++i)
            if (latin1.data[i] == 0)
                return false;
        return IA52UTF8(r_buffer_t(latin1.data, latin1.length), text) == 0;
    }
    default: return false;
    }
}

// One attribute: SEQUENCE { type OBJECT IDENTIFIER, value }, its value
// joined to its type's field.
bool readAttribute(const Element& ava, int rdn, KMCMSTakenApartField* fields)
{
    const unsigned char* at = ava.contents;
    const unsigned char* const end = at + ava.length;
    Element type, value;
    if (ava.identifier != kSequence || !readElement(at, end, type) || type.identifier != kOID ||
        !shortestOID(type) || !readElement(at, end, value) || at != end)
        return false;
    unsigned char room[128];
    buffer_t converted(room, sizeof room, ASN_ORDINARY);
    if (!valueText(value, converted))
        return false;
    const int field = KMCMSTakenApartTypes::known().fieldOf(type.contents, type.length);
    if (field < 0)
        return true;
    if (value.identifier == kT61)
        fields[field].join(reinterpret_cast<const char*>(converted.data), converted.length, rdn);
    else
        fields[field].join(reinterpret_cast<const char*>(value.contents), value.length, rdn);
    return true;
}

// The RDNs of the name's contents, each a SET OF attributes (the decode
// keeps them in the order written, so neither does this reading ask for
// DER's order).
bool readRDNs(const Element& name, KMCMSTakenApartField* fields)
{
    const unsigned char* at = name.contents;
    const unsigned char* const end = at + name.length;
    for (int rdn = 0; at != end; ++rdn) {
        Element set;
        if (!readElement(at, end, set) || set.identifier != kSet)
            return false;
        const unsigned char* inner = set.contents;
        const unsigned char* const innerEnd = inner + set.length;
        while (inner != innerEnd) {
            Element ava;
            if (!readElement(inner, innerEnd, ava) || !readAttribute(ava, rdn, fields))
                return false;
        }
    }
    return true;
}

}  // namespace

TRVKM_DNItem* KMCMS_GetDNFromNameDER(const KMCMSDERPart& name)
{
    const unsigned char* at = name.bytes();
    const unsigned char* const end = at + name.length();
    Element whole;
    if (at == nullptr || !readElement(at, end, whole) || whole.identifier != kSequence || at != end)
        return nullptr;
    KMCMSTakenApartField fields[KMCMSTakenApartTypes::kCount];
    if (!readRDNs(whole, fields))
        return nullptr;
    std::unique_ptr<TRVKM_DNItem, void (*)(TRVKM_DNItem*)> item(KMCMS_NewDNItem(name), TRVKM_FreeDNItem);
    char** outputs[KMCMSTakenApartTypes::kCount];
    KMCMSTakenApartTypes::outputsOf(*item, outputs);
    for (int field = 0; field < KMCMSTakenApartTypes::kCount; ++field)
        *outputs[field] = fields[field].release();
    return item.release();
}
