// Character strings: code-set choice and the conversion matrix.
#include "asn_charstring.h"

#include "asn_convert.h"

#include <cstring>

namespace {

// One conversion step: 0 means success and any other result stops runCell.
typedef int (*converter_t)(const r_buffer_t& in, buffer_t& out);

// Appends the text when every character is in the set.
int appendIfAllIn(const int32_t* set, const r_buffer_t& in, buffer_t& out)
{
    // The whole text is tested before anything is appended, so a refusal leaves out untouched.
    // Empty text passes.
    for (unsigned long i = 0; i < in.length; ++i) {
        if (set[in.data[i]] == 0)
            return ASN_CANT_CONVERT;
    }
    out.append(in);
    return 0;
}

// Also serves UTF8 input without decoding it: the table admits ASCII characters only, so the bytes
// of a multi-byte sequence, all 0x80 or above, are refused.
int checkPrintable(const r_buffer_t& in, buffer_t& out)
{
    return appendIfAllIn(printableStringCharacterIA5_table, in, out);
}

int checkVisible(const r_buffer_t& in, buffer_t& out)
{
    return appendIfAllIn(visibleStringCharacterIA5_table, in, out);
}

// For cells where the source bytes already spell the same text in the target set, such as
// PrintableString to UTF8. The bytes are not checked against either set.
int copy(const r_buffer_t& in, buffer_t& out)
{
    out.append(in);
    return 0;
}

int utf8ToIA5(const r_buffer_t& in, buffer_t& out) { return UTF82IA5(in, out); }
int utf8ToBMP(const r_buffer_t& in, buffer_t& out) { return UTF82BMP(in, out); }
int utf8ToUniv(const r_buffer_t& in, buffer_t& out) { return UTF82U(in, out); }
int ia5ToUTF8(const r_buffer_t& in, buffer_t& out) { return IA52UTF8(in, out); }
int bmpToUTF8(const r_buffer_t& in, buffer_t& out) { return BMP2UTF8(in, out); }
int univToUTF8(const r_buffer_t& in, buffer_t& out) { return U2UTF8(in, out); }

// One cell of the matrix: refused (no first step), one converter, or a
// first step to IA5 followed by a second one from IA5.
struct Cell {
    converter_t first;
    converter_t second;
};

const Cell kRefused = {nullptr, nullptr};

// Columns and rows in this order.
const unsigned long kCodesets[] = {ASN_CODESET_IA5,     ASN_CODESET_PRINTABLE, ASN_CODESET_VISIBLE,
                                   ASN_CODESET_T61,     ASN_CODESET_BMP,       ASN_CODESET_UNIVERSAL,
                                   ASN_CODESET_UTF8};
// Must match the length of kCodesets and both sides of kMatrix. indexOf's result indexes all of
// them, so a new code set needs an entry, a row and a column at the same position.
const int kCount = 7;

// from \ to: IA5, Printable, Visible, T61, BMP, Universal, UTF8
const Cell kMatrix[kCount][kCount] = {
    // IA5String
    {{copy, nullptr}, {checkPrintable, nullptr}, {checkVisible, nullptr}, {IA52T61, nullptr},
     {IA52BMP, nullptr}, {IA52U, nullptr}, {ia5ToUTF8, nullptr}},
    // PrintableString
    {{copy, nullptr}, {copy, nullptr}, kRefused, {copy, nullptr}, {IA52BMP, nullptr},
     {IA52U, nullptr}, {copy, nullptr}},
    // VisibleString
    {{copy, nullptr}, kRefused, {copy, nullptr}, kRefused, kRefused, kRefused, kRefused},
    // TeletexString
    {{T612IA5, nullptr}, {T612IA5, checkPrintable}, {T612IA5, checkVisible}, {copy, nullptr},
     {T612IA5, IA52BMP}, {T612IA5, IA52U}, {T612IA5, ia5ToUTF8}},
    // BMPString
    {{BMP2IA5, nullptr}, {BMP2IA5, checkPrintable}, {BMP2IA5, checkVisible},
     {BMP2IA5, IA52T61}, {copy, nullptr}, {BMP2U, nullptr}, {bmpToUTF8, nullptr}},
    // UniversalString
    {{U2IA5, nullptr}, {U2IA5, checkPrintable}, {U2IA5, checkVisible}, {U2IA5, IA52T61},
     {U2BMP, nullptr}, {copy, nullptr}, {univToUTF8, nullptr}},
    // UTF8String
    {{utf8ToIA5, nullptr}, {checkPrintable, nullptr}, {checkVisible, nullptr},
     {utf8ToIA5, IA52T61}, {utf8ToBMP, nullptr}, {utf8ToUniv, nullptr}, {copy, nullptr}},
};

// A caller must rule out -1 before indexing the matrix. convert_to tests for it; set_choosing
// relies on its order lists naming only code sets found in kCodesets.
int indexOf(unsigned long codeset)
{
    for (int i = 0; i < kCount; ++i) {
        if (kCodesets[i] == codeset)
            return i;
    }
    return -1;
}

int runCell(const Cell& cell, const r_buffer_t& in, buffer_t& out, security_t sec)
{
    if (cell.first == nullptr)
        return ASN_CANT_CONVERT;
    if (cell.second == nullptr)
        return cell.first(in, out);
    // Two-step cells go through IA5: TeletexString to BMPString runs T612IA5 into this buffer,
    // then IA52BMP into out. The buffer takes the caller's security level because it holds a full
    // copy of the text.
    buffer_t ia5(sec);
    int rc = cell.first(in, ia5);
    return rc != 0 ? rc : cell.second(ia5, out);
}

// A failed conversion appends nothing.
int applyCell(const Cell& cell, const r_buffer_t& in, buffer_t& out, security_t sec)
{
    // The caller's buffer may already hold text, and a converter may fail after appending part of
    // its output. Cutting back to this length removes only that part. Whatever code the step
    // returned, the caller sees ASN_CANT_CONVERT.
    unsigned long entry = out.length;
    if (runCell(cell, in, out, sec) == 0)
        return 0;
    out.truncate(entry);
    return ASN_CANT_CONVERT;
}

// A null pointer gives an empty view. The length stops at the first NUL, so text with embedded
// NULs has to come in through the overloads that take a view.
r_buffer_t textView(const char* text)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    return r_buffer_t(bytes, text ? strlen(text) : 0);
}

// Whether T.61 spells the text as ASCII does: every byte a character of
// T.61's primary set at its ASCII code, or one of the control codes T.61
// shares.  T.61 writes '#' and '$' as 0xA6 and 0xA4 and the Latin-1
// characters in bytes of its own, and has no '\\', '^', '`', '{', '}' or '~';
// other readers take a TeletexString's bytes as Latin-1, so such text
// would come back changed ("R&D #1" as "R&D \xa61").
bool spelledAlikeInT61(const r_buffer_t& text)
{
    // One byte outside both groups decides the answer: a tab (0x09) is not among the shared
    // controls, so "A\tB" yields false. Empty text yields true.
    for (unsigned long i = 0; i < text.length; ++i) {
        const unsigned char c = text.data[i];
        const bool control = c == 0x08 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x1A;
        const bool graphic = c >= 0x20 && c <= 0x7E && std::strchr("#$\\^`{}~", c) == nullptr;
        if (!control && !graphic)
            return false;
    }
    return true;
}

// The order in which setters choose a code set for new text.
const unsigned long kLocalOrder[] = {ASN_CODESET_PRINTABLE, ASN_CODESET_T61, ASN_CODESET_VISIBLE,
                                     ASN_CODESET_IA5,       ASN_CODESET_BMP, ASN_CODESET_UTF8,
                                     ASN_CODESET_UNIVERSAL, ASN_CODESET_NONE};
// Differs from kLocalOrder only in trying UTF8 before BMP. Both lists must end in
// ASN_CODESET_NONE, which is where set_choosing stops.
const unsigned long kIA5Order[] = {ASN_CODESET_PRINTABLE, ASN_CODESET_T61, ASN_CODESET_VISIBLE,
                                   ASN_CODESET_IA5,       ASN_CODESET_UTF8, ASN_CODESET_BMP,
                                   ASN_CODESET_UNIVERSAL, ASN_CODESET_NONE};

}  // namespace

asn_charstring::asn_charstring(security_t sec) : asn_octetstring(sec), m_codeset(ASN_CODESET_NONE)
{
}

asn_charstring::~asn_charstring() = default;

// Tag and code set are one choice here, so setting the tag goes through the same acceptance test.
// A code set that is not accepted leaves both as they were; a caller that needs to know calls
// set_codeset and looks at its result.
void asn_charstring::set_tag(unsigned long tag)
{
    set_codeset(tag);
}

// The tag follows the code set, so the same object can carry different tags over its life.
int asn_charstring::is_polymorphic() const
{
    return 1;
}

// With this answer both passes of set_choosing consider the same code sets. A narrower one makes
// the first pass favour some of the accepted sets.
int asn_charstring::check_preferred_codeset(unsigned long codeset) const
{
    return check_accepted_codeset(codeset);
}

// The test comes before any change, so a refusal alters nothing. The base set_tag is called by its
// qualified name because this class's own set_tag calls back into set_codeset and would recurse
// without end.
int asn_charstring::set_codeset(unsigned long codeset)
{
    if (!check_accepted_codeset(codeset))
        return ASN_CODESET_NOT_PERMITTED;
    invalidate_encoding();
    m_codeset = codeset;
    asn_octetstring::set_tag(codeset);
    return 0;
}

unsigned long asn_charstring::get_codeset() const
{
    return m_codeset;
}

// Stores the bytes without checking or converting them and leaves m_codeset alone. set_direct and
// convert_in_place follow it with set_codeset so that bytes and code set agree.
int asn_charstring::set_value_uninterpreted(const unsigned char* bytes, unsigned long length)
{
    return asn_octetstring::set_value(bytes, length);
}

int asn_charstring::set_value_uninterpreted(r_buffer_t& bytes)
{
    return set_value_uninterpreted(bytes.data, bytes.length);
}

int asn_charstring::convert_to(unsigned long target, buffer_t& out) const
{
    // An absent value is answered from the default object. Its bytes must be read by its own code
    // set, which can differ from this object's, so both are taken from source.
    const asn_charstring* source = this;
    if (!is_present()) {
        source = default_as<asn_charstring>();
        if (source == nullptr)
            return ASN_VALUE_NOT_SET;
    }
    int from = indexOf(source->m_codeset);
    int to = indexOf(target);
    if (from < 0 || to < 0)
        return ASN_CANT_CONVERT;
    const r_buffer_t value(source->m_value.data(), source->m_value.length());
    return applyCell(kMatrix[from][to], value, out, get_security());
}

int asn_charstring::convert_in_place(unsigned long target)
{
    if (!is_present() && default_as<asn_charstring>() == nullptr)
        return ASN_VALUE_NOT_SET;
    // The shortcut needs a value that is present. An absent one goes on even when the code set
    // already matches, so that the default's text is converted and becomes this object's own
    // value.
    if (is_present() && m_codeset == target)
        return 0;
    if (!check_accepted_codeset(target))
        return ASN_CODESET_NOT_PERMITTED;
    // Converted into a separate buffer, so a failed conversion leaves value and code set as they
    // were.
    buffer_t converted(get_security());
    int rc = convert_to(target, converted);
    if (rc != 0)
        return rc;
    set_value_uninterpreted(converted.data, converted.length);
    return set_codeset(target);
}

int asn_charstring::set_direct(unsigned long codeset, const unsigned char* bytes,
                               unsigned long length)
{
    // Tested before the value is stored; otherwise a refused code set would leave new bytes under
    // the old one. The bytes themselves are not checked against the code set, so that is up to the
    // caller.
    if (!check_accepted_codeset(codeset))
        return ASN_CODESET_NOT_PERMITTED;
    set_value_uninterpreted(bytes, length);
    return set_codeset(codeset);
}

// TeletexString is taken for text T.61 spells otherwise only when nothing
// else of the order holds it (a class of that one code set).
int asn_charstring::set_choosing(const r_buffer_t& ia5, const unsigned long* order, int failure)
{
    const int ia5Row = indexOf(ASN_CODESET_IA5);
    const bool t61Alike = spelledAlikeInT61(ia5);
    // Text that T.61 spells alike needs only round 1, where TeletexString takes its usual place in
    // the order. Other text first gets round 0, which skips it. With a class accepting Printable,
    // T61 and UTF8, "A#1" fails checkPrintable, passes over T61 and is stored as UTF8; a class
    // accepting T61 alone gets it in round 1.
    for (int round = t61Alike ? 1 : 0; round < 2; ++round) {
        // Pass 0 runs through the whole order with the preferred code sets before pass 1 turns to
        // those merely accepted, so a preferred set late in the order beats an accepted one early
        // in it.
        for (int pass = 0; pass < 2; ++pass) {
            for (const unsigned long* c = order; *c != ASN_CODESET_NONE; ++c) {
                bool eligible = pass == 0 ? check_preferred_codeset(*c) : check_accepted_codeset(*c);
                if (!eligible || (round == 0 && *c == ASN_CODESET_T61))
                    continue;
                buffer_t converted(get_security());
                if (applyCell(kMatrix[ia5Row][indexOf(*c)], ia5, converted, get_security()) != 0)
                    continue;
                return set_direct(*c, converted.data, converted.length);
            }
        }
    }
    return failure;
}

int asn_charstring::get_value_C(buffer_t& out, char replacement) const
{
    unsigned long entry = out.length;
    int rc = convert2IA5(out);
    if (rc != 0)
        return rc;
    // Only what this call appended is mapped; the caller's bytes stay.
    unsigned char* bytes = out.storage;
    // The storage pointer is fetched after the conversion, since appending can move the storage;
    // nothing in this loop appends. An IA5 byte 0xE9 has no local form (-1) and becomes the
    // replacement. With replacement 0 the text is cut just before it, so the characters already
    // mapped stay in out although the call fails.
    for (unsigned long i = entry; i < out.length; ++i) {
        int32_t local = IA52Local_table[bytes[i]];
        if (local >= 0) {
            bytes[i] = static_cast<unsigned char>(local);
        } else if (replacement != 0) {
            bytes[i] = static_cast<unsigned char>(replacement);
        } else {
            out.truncate(i);
            return ASN_CANT_CONVERT;
        }
    }
    return 0;
}

int asn_charstring::set_value_C(const char* text)
{
    buffer_t ia5(get_security());
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        // The cast makes the index the same whether plain char is signed or not. 'A' (65) reads
        // entry 193, which is 65; byte 0xE9 is -23 and reads entry 105, which is -1, so the text
        // is refused before the object changes.
        int32_t c = Local2IA5_table[static_cast<signed char>(*p) + 128];
        if (c < 0)
            return ASN_CANT_CONVERT;
        ia5.append(static_cast<unsigned char>(c));
    }
    return set_choosing(ia5, kLocalOrder, ASN_CANT_CONVERT);
}

int asn_charstring::get_value_IA5(buffer_t& out) const
{
    return convert2IA5(out);
}

int asn_charstring::set_value_IA5(const char* text, int choose)
{
    r_buffer_t view = textView(text);
    return set_value_IA5(view, choose);
}

int asn_charstring::set_value_IA5(r_buffer_t& text, int choose)
{
    // Without choosing, the text is stored as IA5String or not at all. Otherwise the first code
    // set in kIA5Order that is accepted and can hold the text wins.
    if (choose == 0)
        return set_direct(ASN_CODESET_IA5, text.data, text.length);
    return set_choosing(text, kIA5Order, ASN_CODESET_NOT_PERMITTED);
}

int asn_charstring::get_value_printable(buffer_t& out) const
{
    return convert2printable(out);
}

int asn_charstring::set_value_printable(const char* text)
{
    // Needs a named view: the overload takes a non-const reference, which a temporary cannot bind
    // to.
    r_buffer_t view = textView(text);
    return set_value_printable(view);
}

int asn_charstring::set_value_printable(r_buffer_t& text)
{
    return set_direct(ASN_CODESET_PRINTABLE, text.data, text.length);
}

int asn_charstring::get_value_visible(buffer_t& out) const
{
    return convert2visible(out);
}

int asn_charstring::set_value_visible(const char* text)
{
    r_buffer_t view = textView(text);
    return set_value_visible(view);
}

int asn_charstring::set_value_visible(r_buffer_t& text)
{
    return set_direct(ASN_CODESET_VISIBLE, text.data, text.length);
}

int asn_charstring::get_value_T61(buffer_t& out) const
{
    return convert2T61(out);
}

int asn_charstring::set_value_T61(const char* text)
{
    r_buffer_t view = textView(text);
    return set_value_T61(view);
}

int asn_charstring::set_value_T61(r_buffer_t& text)
{
    return set_direct(ASN_CODESET_T61, text.data, text.length);
}

int asn_charstring::get_value_BMP(buffer_t& out) const
{
    return convert2BMP(out);
}

// The units are first turned into BMPString bytes in a buffer of this object's security level,
// then stored like bytes given directly.
int asn_charstring::set_value_BMP(const unsigned short* units)
{
    buffer_t bytes(get_security());
    Array2BMP(units, bytes);
    return set_value_BMP(bytes);
}

int asn_charstring::set_value_BMP(r_buffer_t& bytes)
{
    return set_direct(ASN_CODESET_BMP, bytes.data, bytes.length);
}

int asn_charstring::get_value_Univ(buffer_t& out) const
{
    return convert2Univ(out);
}

int asn_charstring::set_value_Univ(const unsigned long* units)
{
    buffer_t bytes(get_security());
    Array2Univ(units, bytes);
    return set_value_Univ(bytes);
}

int asn_charstring::set_value_Univ(r_buffer_t& bytes)
{
    return set_direct(ASN_CODESET_UNIVERSAL, bytes.data, bytes.length);
}

// Success depends on the source's row in kMatrix. A VisibleString value converts only to IA5 or
// visible text, so here it gives ASN_CANT_CONVERT.
int asn_charstring::get_value_UTF8(buffer_t& out) const
{
    return convert2UTF8(out);
}

int asn_charstring::set_value_UTF8(const char* text)
{
    r_buffer_t view = textView(text);
    return set_value_UTF8(view);
}

int asn_charstring::set_value_UTF8(r_buffer_t& text)
{
    return set_direct(ASN_CODESET_UTF8, text.data, text.length);
}

// The forms without a buffer rewrite this object, changing both its value and its tag, and fail if
// the class does not accept the target code set.
int asn_charstring::convert2IA5() { return convert_in_place(ASN_CODESET_IA5); }
int asn_charstring::convert2printable() { return convert_in_place(ASN_CODESET_PRINTABLE); }
int asn_charstring::convert2visible() { return convert_in_place(ASN_CODESET_VISIBLE); }
int asn_charstring::convert2T61() { return convert_in_place(ASN_CODESET_T61); }
int asn_charstring::convert2BMP() { return convert_in_place(ASN_CODESET_BMP); }
int asn_charstring::convert2Univ() { return convert_in_place(ASN_CODESET_UNIVERSAL); }
int asn_charstring::convert2UTF8() { return convert_in_place(ASN_CODESET_UTF8); }

// The forms with a buffer append to it and leave the object alone. The target need not be a code
// set the class accepts, since only the matrix decides.
int asn_charstring::convert2IA5(buffer_t& out) const { return convert_to(ASN_CODESET_IA5, out); }
int asn_charstring::convert2printable(buffer_t& out) const
{
    return convert_to(ASN_CODESET_PRINTABLE, out);
}
int asn_charstring::convert2visible(buffer_t& out) const
{
    return convert_to(ASN_CODESET_VISIBLE, out);
}
int asn_charstring::convert2T61(buffer_t& out) const { return convert_to(ASN_CODESET_T61, out); }
int asn_charstring::convert2BMP(buffer_t& out) const { return convert_to(ASN_CODESET_BMP, out); }
int asn_charstring::convert2Univ(buffer_t& out) const
{
    return convert_to(ASN_CODESET_UNIVERSAL, out);
}
int asn_charstring::convert2UTF8(buffer_t& out) const { return convert_to(ASN_CODESET_UTF8, out); }
