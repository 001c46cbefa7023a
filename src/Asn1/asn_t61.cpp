// T.61 (teletex) to and from UCS-2 and Latin-1.
#include "asn_convert.h"

namespace {

const unsigned char kFirstDiacritic = 0xC1;
const unsigned char kLastDiacritic = 0xCF;

// Precomposed letters of U+00C0 to U+017F by non-spacing diacritic 0xC1 to
// 0xCF and ASCII base letter: letters[i] with the diacritic is code[i].
// (Canonical decompositions of the Unicode Character Database.)
struct Composition {
    const char* letters;
    uint16_t code[26];
};

const Composition kCompositions[kLastDiacritic - kFirstDiacritic + 1] = {
    // 0xC1 grave
    {"AEIOUaeiou",
     {0x00C0, 0x00C8, 0x00CC, 0x00D2, 0x00D9, 0x00E0, 0x00E8, 0x00EC, 0x00F2,
      0x00F9}},
    // 0xC2 acute
    {"AEIOUYaeiouyCcLlNnRrSsZz",
     {0x00C1, 0x00C9, 0x00CD, 0x00D3, 0x00DA, 0x00DD, 0x00E1, 0x00E9, 0x00ED,
      0x00F3, 0x00FA, 0x00FD, 0x0106, 0x0107, 0x0139, 0x013A, 0x0143, 0x0144,
      0x0154, 0x0155, 0x015A, 0x015B, 0x0179, 0x017A}},
    // 0xC3 circumflex
    {"AEIOUaeiouCcGgHhJjSsWwYy",
     {0x00C2, 0x00CA, 0x00CE, 0x00D4, 0x00DB, 0x00E2, 0x00EA, 0x00EE, 0x00F4,
      0x00FB, 0x0108, 0x0109, 0x011C, 0x011D, 0x0124, 0x0125, 0x0134, 0x0135,
      0x015C, 0x015D, 0x0174, 0x0175, 0x0176, 0x0177}},
    // 0xC4 tilde
    {"ANOanoIiUu",
     {0x00C3, 0x00D1, 0x00D5, 0x00E3, 0x00F1, 0x00F5, 0x0128, 0x0129, 0x0168,
      0x0169}},
    // 0xC5 macron
    {"AaEeIiOoUu",
     {0x0100, 0x0101, 0x0112, 0x0113, 0x012A, 0x012B, 0x014C, 0x014D, 0x016A,
      0x016B}},
    // 0xC6 breve
    {"AaEeGgIiOoUu",
     {0x0102, 0x0103, 0x0114, 0x0115, 0x011E, 0x011F, 0x012C, 0x012D, 0x014E,
      0x014F, 0x016C, 0x016D}},
    // 0xC7 dot above
    {"CcEeGgIZz",
     {0x010A, 0x010B, 0x0116, 0x0117, 0x0120, 0x0121, 0x0130, 0x017B, 0x017C}},
    // 0xC8 diaeresis
    {"AEIOUaeiouyY",
     {0x00C4, 0x00CB, 0x00CF, 0x00D6, 0x00DC, 0x00E4, 0x00EB, 0x00EF, 0x00F6,
      0x00FC, 0x00FF, 0x0178}},
    // 0xC9 diaeresis
    {"AEIOUaeiouyY",
     {0x00C4, 0x00CB, 0x00CF, 0x00D6, 0x00DC, 0x00E4, 0x00EB, 0x00EF, 0x00F6,
      0x00FC, 0x00FF, 0x0178}},
    // 0xCA ring above
    {"AaUu",
     {0x00C5, 0x00E5, 0x016E, 0x016F}},
    // 0xCB cedilla
    {"CcGgKkLlNnRrSsTt",
     {0x00C7, 0x00E7, 0x0122, 0x0123, 0x0136, 0x0137, 0x013B, 0x013C, 0x0145,
      0x0146, 0x0156, 0x0157, 0x015E, 0x015F, 0x0162, 0x0163}},
    // 0xCC combines with nothing
    {"",
     {}},
    // 0xCD double acute
    {"OoUu",
     {0x0150, 0x0151, 0x0170, 0x0171}},
    // 0xCE ogonek
    {"AaEeIiUu",
     {0x0104, 0x0105, 0x0118, 0x0119, 0x012E, 0x012F, 0x0172, 0x0173}},
    // 0xCF caron
    {"CcDdEeLlNnRrSsTtZz",
     {0x010C, 0x010D, 0x010E, 0x010F, 0x011A, 0x011B, 0x013D, 0x013E, 0x0147,
      0x0148, 0x0158, 0x0159, 0x0160, 0x0161, 0x0164, 0x0165, 0x017D, 0x017E}},
};

// T.61 bytes outside 0x20 to 0x7E (and 0xA1 to 0xBF) whose character differs
// from their value.
struct Mapping {
    unsigned char t61;
    uint16_t unicode;
};

const Mapping kT61Specials[] = {
    {0x24, 0x00A4}, {0xA4, 0x0024}, {0xA6, 0x0023}, {0xA8, 0x00A4}, {0xB4, 0x00D7},
    {0xB8, 0x00F7}, {0xE0, 0x03A9}, {0xE1, 0x00C6}, {0xE2, 0x00D0}, {0xE3, 0x00AA},
    {0xE4, 0x0126}, {0xE6, 0x0132}, {0xE7, 0x013F}, {0xE8, 0x0141}, {0xE9, 0x00D8},
    {0xEA, 0x0152}, {0xEB, 0x00BA}, {0xEC, 0x00DE}, {0xED, 0x0166}, {0xEE, 0x014A},
    {0xEF, 0x0149}, {0xF0, 0x0138}, {0xF1, 0x00E6}, {0xF2, 0x0111}, {0xF3, 0x00F0},
    {0xF4, 0x0127}, {0xF5, 0x0131}, {0xF6, 0x0133}, {0xF7, 0x0140}, {0xF8, 0x0142},
    {0xF9, 0x00F8}, {0xFA, 0x0153}, {0xFB, 0x00DF}, {0xFC, 0x00FE}, {0xFD, 0x0167},
    {0xFE, 0x014B},
};

// Latin-1 characters that IA52T61 writes as a different single byte.
const Mapping kLatin1Specials[] = {
    {0xA6, 0x0023}, {0xA4, 0x0024}, {0xA8, 0x00A4}, {0xE3, 0x00AA}, {0xEB, 0x00BA},
    {0xB4, 0x00D7}, {0xB8, 0x00F7}, {0xE1, 0x00C6}, {0xE2, 0x00D0}, {0xE9, 0x00D8},
    {0xEC, 0x00DE}, {0xFB, 0x00DF}, {0xF1, 0x00E6}, {0xF3, 0x00F0}, {0xF9, 0x00F8},
    {0xFC, 0x00FE},
};

// Diacritics that Latin-1's accented letters use, in the order IA52T61
// prefers them (0xC8 rather than 0xC9 for the diaeresis).
const unsigned char kLatin1Diacritics[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC8, 0xCA, 0xCB};

bool isFormatControl(unsigned c)
{
    return c == 0x08 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x1A;
}

// Bytes that stand for the character of the same value in both codes.
bool isSameInBoth(unsigned c)
{
    if (c >= 0x20 && c <= 0x7E)
        return c != 0x23 && c != 0x24;
    return (c >= 0xA1 && c <= 0xA3) || c == 0xA5 || c == 0xA7 || c == 0xAB ||
           (c >= 0xB0 && c <= 0xB3) || (c >= 0xB5 && c <= 0xB7) || (c >= 0xBB && c <= 0xBF);
}

// The character of a spacing T.61 byte, 0 when the byte is refused.
uint32_t t61Char(unsigned char c)
{
    if (isFormatControl(c) || c == 0x23 || isSameInBoth(c))
        return c == 0x24 ? 0x00A4 : c;
    for (const Mapping& m : kT61Specials) {
        if (m.t61 == c)
            return m.unicode;
    }
    return 0;
}

uint32_t compose(unsigned char diacritic, unsigned char letter)
{
    const Composition& row = kCompositions[diacritic - kFirstDiacritic];
    for (unsigned i = 0; row.letters[i] != '\0'; ++i) {
        if (static_cast<unsigned char>(row.letters[i]) == letter)
            return row.code[i];
    }
    return 0;
}

// Diacritic and base letter of an accented Latin-1 letter; false if none.
bool decompose(unsigned char latin1, unsigned char& diacritic, unsigned char& letter)
{
    for (unsigned char d : kLatin1Diacritics) {
        const Composition& row = kCompositions[d - kFirstDiacritic];
        for (unsigned i = 0; row.letters[i] != '\0'; ++i) {
            if (row.code[i] == latin1) {
                diacritic = d;
                letter = static_cast<unsigned char>(row.letters[i]);
                return true;
            }
        }
    }
    return false;
}

int fail(buffer_t& out, unsigned long entry)
{
    out.truncate(entry);
    return ASN_CANT_CONVERT;
}

void putBMP(buffer_t& out, uint32_t u)
{
    out.append(static_cast<unsigned char>(u >> 8));
    out.append(static_cast<unsigned char>(u));
}

}  // namespace

int T612BMP(const r_buffer_t& in, buffer_t& out)
{
    unsigned long entry = out.length;
    unsigned char pending = 0;
    for (unsigned long i = 0; i < in.length; ++i) {
        unsigned char c = in.data[i];
        if (isFormatControl(c) || c == 0x24) {
            putBMP(out, t61Char(c));
        } else if (c >= kFirstDiacritic && c <= kLastDiacritic) {
            if (pending != 0)
                return fail(out, entry);
            pending = c;
        } else if (pending != 0) {
            uint32_t u = compose(pending, c);
            if (u == 0)
                return fail(out, entry);
            putBMP(out, u);
            pending = 0;
        } else {
            uint32_t u = t61Char(c);
            if (u == 0)
                return fail(out, entry);
            putBMP(out, u);
        }
    }
    return 0;  // a diacritic left pending at the end is dropped
}

int T612IA5(const r_buffer_t& in, buffer_t& out)
{
    buffer_t work(out.security);
    if (T612BMP(in, work) != 0)
        return ASN_CANT_CONVERT;
    return BMP2IA5(work, out);
}

int IA52T61(const r_buffer_t& in, buffer_t& out)
{
    unsigned long entry = out.length;
    for (unsigned long i = 0; i < in.length; ++i) {
        unsigned char c = in.data[i];
        unsigned char diacritic = 0;
        unsigned char letter = 0;
        if (isFormatControl(c) || isSameInBoth(c)) {
            out.append(c);
            continue;
        }
        if (decompose(c, diacritic, letter)) {
            out.append(diacritic);
            out.append(letter);
            continue;
        }
        bool found = false;
        for (const Mapping& m : kLatin1Specials) {
            if (m.unicode == c) {
                out.append(m.t61);
                found = true;
                break;
            }
        }
        if (!found)
            return fail(out, entry);
    }
    return 0;
}
