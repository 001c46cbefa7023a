/*
 * Reads blocks of named values into TestVector objects and later turns the stored text into bytes
 * or numbers. readTestVectors trims and splits each line but keeps values as raw text, so bad
 * hexadecimal passes the reading and throws only when a test calls bytes. There the quotes decide
 * between fromText and fromHex.
 */
#include "testvectors.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

namespace trvtest {

namespace {

std::string trim(const std::string& s)
{
    // The carriage return counts as a blank, so an empty line in a file with CRLF endings still
    // ends a block.
    size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

bool isQuoted(const std::string& value)
{
    // A lone quote is both front and back; the size check sends it to fromHex, which throws.
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

} // namespace

Bytes fromHex(const std::string& hex)
{
    Bytes out;
    // Holds the first digit of a pair, or -1 between pairs. For "0a" it becomes 0, then 0 << 4 |
    // 10 gives the byte 10.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == ':')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("not hexadecimal: " + hex);
        int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = nibble;
        } else {
            out.push_back(static_cast<unsigned char>(high << 4 | nibble));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hexadecimal digits: " + hex);
    return out;
}

std::string toHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Bytes fromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

bool TestVector::has(const std::string& name) const
{
    return m_values.count(name) != 0;
}

const std::string& TestVector::text(const std::string& name) const
{
    auto found = m_values.find(name);
    if (found == m_values.end())
        throw std::out_of_range(m_where + ": no value named " + name);
    return found->second;
}

Bytes TestVector::bytes(const std::string& name) const
{
    const std::string& value = text(name);
    if (isQuoted(value))
        return fromText(value.substr(1, value.size() - 2));
    return fromHex(value);
}

unsigned long TestVector::number(const std::string& name) const
{
    // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10.
    return std::stoul(text(name), nullptr, 0);
}

std::vector<TestVector> readTestVectors(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<TestVector> vectors;
    TestVector current;
    bool open = false;
    std::string line;
    for (unsigned lineNo = 1; std::getline(in, line); ++lineNo) {
        std::string content = trim(line);
        if (content.empty()) {
            if (open)
                vectors.push_back(current);
            // A new object keeps names from carrying over into the next block; with open cleared,
            // a run of blank lines adds no empty vectors.
            current = TestVector();
            open = false;
            continue;
        }
        if (content[0] == '#')
            continue;
        // The first sign splits the line, so "a = b=c" stores "b=c" under a.
        size_t eq = content.find('=');
        if (eq == std::string::npos)
            throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": expected name = value");
        if (!open)
            current.setWhere(path + ":" + std::to_string(lineNo));
        current.set(trim(content.substr(0, eq)), trim(content.substr(eq + 1)));
        open = true;
    }
    // The last block needs no blank line after it.
    if (open)
        vectors.push_back(current);
    return vectors;
}

} // namespace trvtest
