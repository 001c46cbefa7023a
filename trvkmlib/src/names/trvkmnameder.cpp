#include "trvkmnameder.h"

#include "trvkmdnder.h"
#include "trvkmitembytes.h"
#include "trvkmtakenapartfield.h"
#include "trvkmtakenaparttypes.h"

#include "asn_convert.h"
#include "trvkm.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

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
    if (end - at < 2 || (at[0] & 0x1F) == 0x1F || at[1] > 0x82)
        return false;
    KMCMSByteView in(at, static_cast<unsigned long>(end - at)), contents;
    if (!KMCMS_StrictElement(in, at[0], contents))
        return false;
    out = {at[0], contents.data, contents.length};
    at = in.data;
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

// Without a branch per character: names' values are all but always good.
bool allIn(const int32_t* set, const Element& value)
{
    int32_t all = 1;
    for (size_t i = 0; i < value.length; ++i)
        all &= set[value.contents[i]];
    return all != 0;
}

// Eight bytes at a time: names' values are mostly ASCII text of dozens of
// characters.  (word - 0x01..01) & ~word & 0x80..80 is non-zero exactly
// when some byte of the word is zero.
bool plainASCII(const Element& value)
{
    const uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    uint64_t high = 0, nul = 0;
    size_t i = 0;
    for (; i + 8 <= value.length; i += 8) {
        uint64_t word;
        std::memcpy(&word, value.contents + i, 8);
        high |= word;
        nul |= (word - kOnes) & ~word & kTops;
    }
    for (; i < value.length; ++i) {
        high |= value.contents[i];
        nul |= value.contents[i] == 0;
    }
    return (high & kTops) == 0 && nul == 0;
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

// Checks the value's bytes; a TeletexString's text, its characters in
// UTF-8, is appended to converted.  False for a value this reading
// declines.  The other strings' text is their bytes.
bool checkValue(const Element& value, buffer_t& converted)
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
        return IA52UTF8(r_buffer_t(latin1.data, latin1.length), converted) == 0;
    }
    default: return false;
    }
}

// A value of one of the item's fields, as the name holds it.
struct FieldValue {
    int field;
    int rdn;
    // In the name's bytes, or for a converted text at offset in converted.
    const unsigned char* text;
    size_t offset;
    size_t length;
};

// One field's text being joined: measured, then written with the same
// separators into the block begun for it.
class Join {
public:
    void measure(const FieldValue& value)
    {
        m_length += separator(value.rdn).size() + value.length;
        m_rdn = value.rdn;
    }

    bool empty() const { return m_length == 0; }

    // The block for the measured text; the writing starts over.
    char* begin()
    {
        if (m_length >= UINT_MAX)
            throw std::bad_alloc();
        m_text = static_cast<char*>(TRVKM_Malloc(static_cast<unsigned int>(m_length + 1)));
        if (m_text == nullptr)
            throw std::bad_alloc();
        m_length = 0;
        m_rdn = -1;
        m_text[0] = '\0';
        return m_text;
    }

    // Nothing for a field of no text (no block begun).
    void write(const FieldValue& value, const unsigned char* bytes)
    {
        if (m_text == nullptr)
            return;
        const std::string_view between = separator(value.rdn);
        std::memcpy(m_text + m_length, between.data(), between.size());
        m_length += between.size();
        std::memcpy(m_text + m_length, bytes, value.length);
        m_length += value.length;
        m_text[m_length] = '\0';
        m_rdn = value.rdn;
    }

private:
    std::string_view separator(int rdn) const { return KMCMSTakenApartField::separator(rdn, m_rdn, m_length); }

    size_t m_length = 0;
    int m_rdn = -1;
    char* m_text = nullptr;
};

// The values of the item's fields in the name's order, and the texts
// converted for them.  Names hold a handful: more are kept in a block.
class FieldValues {
public:
    FieldValues() : m_converted(m_convertedRoom, sizeof m_convertedRoom, ASN_ORDINARY) {}

    buffer_t& converted() { return m_converted; }

    void add(const FieldValue& value)
    {
        if (m_count < kRoom)
            m_few[m_count] = value;
        else
            m_many.push_back(value);
        ++m_count;
    }

    // The values joined into their fields' texts as the decoded path joins
    // them: each text is measured first and written into one block of its
    // own, and a field without text stays null.  Raises std::bad_alloc,
    // the texts made so far already in outputs.
    void joinInto(char** const (&outputs)[KMCMSTakenApartTypes::kCount]) const
    {
        Join joins[KMCMSTakenApartTypes::kCount];
        for (size_t i = 0; i < m_count; ++i)
            joins[at(i).field].measure(at(i));
        for (int field = 0; field < KMCMSTakenApartTypes::kCount; ++field)
            if (!joins[field].empty())
                *outputs[field] = joins[field].begin();
        for (size_t i = 0; i < m_count; ++i) {
            const FieldValue& value = at(i);
            joins[value.field].write(value, value.text != nullptr ? value.text : m_converted.data + value.offset);
        }
    }

private:
    static const size_t kRoom = 16;

    const FieldValue& at(size_t i) const { return i < kRoom ? m_few[i] : m_many[i - kRoom]; }

    FieldValue m_few[kRoom];
    std::vector<FieldValue> m_many;
    size_t m_count = 0;
    unsigned char m_convertedRoom[128];
    buffer_t m_converted;
};

// One attribute: SEQUENCE { type OBJECT IDENTIFIER, value }.
bool readAttribute(const Element& ava, int rdn, FieldValues& values)
{
    const unsigned char* at = ava.contents;
    const unsigned char* const end = at + ava.length;
    Element type, value;
    if (ava.identifier != kSequence || !readElement(at, end, type) || type.identifier != kOID ||
        !shortestOID(type) || !readElement(at, end, value) || at != end)
        return false;
    buffer_t& converted = values.converted();
    const size_t offset = converted.length;
    if (!checkValue(value, converted))
        return false;
    const int field = KMCMSTakenApartTypes::known().fieldOf(type.contents, type.length);
    if (field < 0)
        converted.truncate(offset);
    else if (value.identifier == kT61)
        values.add({field, rdn, nullptr, offset, converted.length - offset});
    else
        values.add({field, rdn, value.contents, 0, value.length});
    return true;
}

// The RDNs of the name's contents, each a SET OF attributes (the decode
// keeps them in the order written, so neither does this reading ask for
// DER's order).
bool readRDNs(const Element& name, FieldValues& values)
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
            if (!readElement(inner, innerEnd, ava) || !readAttribute(ava, rdn, values))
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
    FieldValues values;
    if (!readRDNs(whole, values))
        return nullptr;
    std::unique_ptr<TRVKM_DNItem, void (*)(TRVKM_DNItem*)> item(KMCMS_NewDNItem(name), TRVKM_FreeDNItem);
    char** outputs[KMCMSTakenApartTypes::kCount];
    KMCMSTakenApartTypes::outputsOf(*item, outputs);
    values.joinInto(outputs);
    return item.release();
}
