/*
 * Parses distinguished-name text into RDN lists and writes value bytes back out in escaped or hex
 * form. For reading, parse moves one Cursor forward through the text; readAVA takes the type up to
 * '=' and lets the first character of the value choose the quoted, hex or plain reader. On success
 * each reader leaves the cursor on ',' or '+' or at the end, and parse relies on this to tell
 * another AVA from another RDN. The two append functions work the other way, adding to the
 * caller's string and keeping what it already holds.
 */
#include "trvrfc2253.h"

#include "asn_codes.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace trvrfc2253 {

namespace {

// strchr also finds the terminating NUL of its string, so without the first test a NUL byte would
// count as special.
bool isSpecial(unsigned char c)
{
    return c != '\0' && std::strchr(",+\"\\<>;", c) != nullptr;
}

// Gives 0 to 15, or -1 for anything else; 'C' is lowered to 'c' and gives 12.
int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<unsigned char>(std::tolower(c));
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// A cursor over the text; every read checks the end.
class Cursor {
public:
    Cursor(const unsigned char* text, size_t length) : m_text(text), m_length(length), m_pos(0) {}
    bool atEnd() const { return m_pos >= m_length; }
    // Past the end this gives 0, which is neither a hex digit nor a separator, so looking ahead is
    // possible without a check. A NUL byte in the text reads the same, so only atEnd tells the
    // end.
    unsigned char peek(size_t ahead = 0) const
    {
        return m_pos + ahead < m_length ? m_text[m_pos + ahead] : 0;
    }
    // The subtraction cannot wrap as long as m_pos stays within m_length. skip does not check this
    // itself, so callers look at the characters first.
    bool has(size_t n) const { return m_length - m_pos >= n; }
    void skip(size_t n = 1) { m_pos += n; }
    void skipSpaces()
    {
        while (!atEnd() && peek() == ' ')
            skip();
    }

private:
    const unsigned char* m_text;
    size_t m_length;
    size_t m_pos;
};

// After a backslash: a hex pair is one byte, any other character itself.
int readEscape(Cursor& in, std::string& value)
{
    in.skip();
    if (in.atEnd())
        return ASN_VALUE_OVERFLOW;
    const int high = hexValue(in.peek());
    const int low = hexValue(in.peek(1));
    // "\2C" gives the single byte 0x2C, a comma, just as "\," does. In "\ag" the second character
    // is no hex digit, so the 'a' stands for itself and the 'g' is read next as ordinary text.
    if (high >= 0 && low >= 0 && in.has(2)) {
        value += static_cast<char>(high << 4 | low);
        in.skip(2);
    } else {
        value += static_cast<char>(in.peek());
        in.skip();
    }
    return 0;
}

int readType(Cursor& in, std::string& type)
{
    in.skipSpaces();
    while (!in.atEnd() && in.peek() != '=') {
        // A separator before any '=' means this AVA has no value part; without the test the type
        // would run on into the next AVA.
        if (in.peek() == ',' || in.peek() == '+')
            return ASN_X500_NO_AVA_SEP;
        type += static_cast<char>(in.peek());
        in.skip();
    }
    if (in.atEnd())
        return ASN_X500_NO_AVA_SEP;
    in.skip();   // '='
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    return 0;
}

int readQuoted(Cursor& in, std::string& value)
{
    in.skip();   // opening quote
    while (!in.atEnd() && in.peek() != '"') {
        if (in.peek() == '\\') {
            if (int rc = readEscape(in, value))
                return rc;
        } else {
            value += static_cast<char>(in.peek());
            in.skip();
        }
    }
    if (in.atEnd())
        return ASN_INVALID_VALUE;
    in.skip();   // closing quote
    in.skipSpaces();
    return (in.atEnd() || in.peek() == ',' || in.peek() == '+') ? 0 : ASN_INVALID_VALUE;
}

// Up to the next unescaped ',' or '+'; unescaped spaces at either end are
// not part of the value.
int readPlain(Cursor& in, std::string& value)
{
    size_t keep = 0;
    while (!in.atEnd() && in.peek() != ',' && in.peek() != '+') {
        if (in.peek() == '\\') {
            if (int rc = readEscape(in, value))
                return rc;
            // An escaped byte is kept even when it is a space. For "a\20" followed by two spaces,
            // keep is 1 after the 'a' and 2 after the escape; the plain spaces grow value to 4
            // bytes, and the resize cuts it back to 2.
            keep = value.size();
        } else {
            value += static_cast<char>(in.peek());
            in.skip();
            if (value.back() != ' ')
                keep = value.size();
        }
    }
    value.resize(keep);
    return 0;
}

// '#' and hex pairs up to the end of the value: the bytes of its DER.
int readHex(Cursor& in, std::string& der)
{
    in.skip();   // '#'
    while (!in.atEnd() && in.peek() != ',' && in.peek() != '+' && in.peek() != ' ') {
        const int high = hexValue(in.peek());
        const int low = hexValue(in.peek(1));
        // An odd digit count fails here: in "#041" the pair 04 is read, then '1' has no partner.
        if (high < 0 || low < 0 || !in.has(2))
            return ASN_INVALID_VALUE;
        der += static_cast<char>(high << 4 | low);
        in.skip(2);
    }
    in.skipSpaces();
    const bool ended = in.atEnd() || in.peek() == ',' || in.peek() == '+';
    return ended && !der.empty() ? 0 : ASN_INVALID_VALUE;
}

int readAVA(Cursor& in, AVA& ava)
{
    if (int rc = readType(in, ava.type))
        return rc;
    in.skipSpaces();
    // In "CN=,O=x" the first AVA gets an empty value, with the cursor left on the comma.
    if (in.atEnd() || in.peek() == ',' || in.peek() == '+')
        return 0;   // an empty value
    if (in.peek() == '#') {
        ava.der = true;
        return readHex(in, ava.value);
    }
    return in.peek() == '"' ? readQuoted(in, ava.value) : readPlain(in, ava.value);
}

}  // namespace

void appendHexValue(std::string& out, const unsigned char* der, size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    out += '#';
    for (size_t i = 0; i < length; ++i) {
        out += digits[der[i] >> 4];
        out += digits[der[i] & 0x0F];
    }
}

void appendEscapedValue(std::string& out, const unsigned char* value, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = value[i];
        char hex[4];
        if (c >= 0x80 || c == '\0') {
            // The four bytes of hex are just enough: a backslash, two digits and the terminator.
            std::snprintf(hex, sizeof hex, "\\%02x", c);
            out += hex;
            continue;
        }
        // A value that is one single space is both leading and trailing, yet gets only one
        // backslash.
        const bool leading = i == 0 && (c == '#' || c == ' ');
        const bool trailing = i + 1 == length && c == ' ';
        if (isSpecial(c) || leading || trailing)
            out += '\\';
        out += static_cast<char>(c);
    }
}

// Text that is empty or only spaces gives no RDNs and returns 0. On an error, rdns still holds the
// RDNs completed before it.
int parse(const unsigned char* text, size_t length, std::vector<RDN>& rdns)
{
    rdns.clear();
    Cursor in(text, length);
    in.skipSpaces();
    if (in.peek() == ',')
        in.skip();
    in.skipSpaces();
    while (!in.atEnd()) {
        RDN rdn;
        for (;;) {
            AVA ava;
            if (int rc = readAVA(in, ava))
                return rc;
            rdn.push_back(ava);
            if (in.atEnd() || in.peek() != '+')
                break;
            in.skip();
        }
        rdns.push_back(rdn);
        if (!in.atEnd()) {
            // A comma at the very end is accepted, since the loop then stops without another RDN.
            // A '+' at the end is not: readAVA is called once more and finds no '='.
            in.skip();   // ','
            in.skipSpaces();
        }
    }
    return 0;
}

}  // namespace trvrfc2253
