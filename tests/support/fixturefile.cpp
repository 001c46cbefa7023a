/*
 * Turns fixture files and hex text into bytes, lines, key/value pairs and test names. The file
 * readers all go through readText, so a file that cannot be opened is reported in one place and
 * the readers then work on empty text. PEM blocks are cut out by their markers and passed to a
 * small base64 decoder. The helpers share no changing state and can be called in any order.
 */
#include "fixturefile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace fixture {

std::string readText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    // EXPECT, unlike ASSERT, is allowed in a function that returns a value; it records the failure
    // and carries on.
    EXPECT_TRUE(in.good()) << "cannot open " << file;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

Bytes readBytes(const std::string& file)
{
    std::string text = readText(file);
    return Bytes(text.begin(), text.end());
}

std::vector<std::string> readLines(const std::string& file)
{
    std::istringstream in(readText(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

static int base64Value(char c)
{
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t at = alphabet.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

static Bytes decodeBase64(const std::string& text)
{
    Bytes out;
    unsigned long bits = 0;
    int count = 0;
    for (char c : text) {
        int v = base64Value(c);
        if (v < 0)
            continue;  // line breaks, blanks and the '=' padding
        // Old bits are never cleared: they shift out at the top, and the cast below keeps the low
        // eight. For "TW", 19 and 22 make 1238 with count 12; count drops to 4 and 1238 >> 4 gives
        // 77, 'M'.
        bits = bits << 6 | static_cast<unsigned long>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<unsigned char>(bits >> count));
        }
    }
    return out;
}

std::vector<Bytes> readPem(const std::string& file, const std::string& label)
{
    const std::string begin = "-----BEGIN " + label + "-----";
    const std::string end = "-----END " + label + "-----";
    std::string text = readText(file);
    std::vector<Bytes> blocks;
    for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at)) {
        size_t body = at + begin.size();
        size_t stop = text.find(end, body);
        // A block without its end marker is dropped, and the blocks before it are still returned.
        if (stop == std::string::npos)
            break;
        blocks.push_back(decodeBase64(text.substr(body, stop - body)));
        at = stop + end.size();
    }
    return blocks;
}

std::multimap<std::string, std::string> readKeyValues(const std::string& file)
{
    std::multimap<std::string, std::string> values;
    for (const std::string& line : readLines(file)) {
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c"; a line without one
        // is skipped.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            values.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return values;
}

std::string toHex(const unsigned char* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

Bytes fromHex(const std::string& hex)
{
    Bytes out;
    // The pending first digit of a pair, or -1 between pairs; separators leave it alone, so "3:f"
    // still gives 63.
    int high = -1;
    for (char c : hex) {
        if (!isxdigit(static_cast<unsigned char>(c)))
            continue;
        int v = isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<unsigned char>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

std::string testName(const std::string& file)
{
    const size_t slash = file.rfind('/');
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    // Cuts at the first dot, so "a.b.der" becomes "a"; without a dot the whole name stays.
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

}  // namespace fixture
