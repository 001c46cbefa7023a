/*
 * Parses vector files into blocks of named strings and converts those strings on request.
 * readVectors splits lines into names and raw values without interpreting them; the caller picks
 * the type later through bytes(), text() or number(), which fetch the value with raw(). A missing
 * name or hex of odd length throws, while an unreadable file, a malformed line or a file without
 * blocks is recorded as a gtest failure and the function still returns what it has read.
 */
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace {

std::string unquote(const std::string& quoted)
{
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        // An escape needs a character before the closing quote, hence i + 2. In the five
        // characters "a\n" the backslash is at 2, 4 < 5 holds, and the n at 3 is consumed with it.
        if (c == '\\' && i + 2 < quoted.size()) {
            switch (quoted[++i]) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case '0': c = '\0'; break;
            default: c = quoted[i]; break;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

Bytes fromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd hex length: " + hex);
    Bytes out;
    for (size_t i = 0; i < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const unsigned char* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

const std::string& Vector::raw(const std::string& name) const
{
    auto it = values_.find(name);
    if (it == values_.end())
        throw std::out_of_range(where() + ": no value " + name);
    return it->second;
}

Bytes Vector::bytes(const std::string& name) const
{
    const std::string& v = raw(name);
    // The emptiness test guards v[0]; an empty value counts as hex and gives no bytes.
    return !v.empty() && v[0] == '"' ? bytesOf(unquote(v)) : fromHex(v);
}

std::string Vector::text(const std::string& name) const
{
    const std::string& v = raw(name);
    return !v.empty() && v[0] == '"' ? unquote(v) : v;
}

long Vector::number(const std::string& name) const
{
    return std::stol(raw(name));
}

std::vector<Vector> readVectors(const std::string& name)
{
    const std::string path = std::string(TRV_TEST_DATA_DIR) + "/krysoftware/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<Vector> out;
    std::string line;
    bool open = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty()) {
            open = false;
            continue;
        }
        if (line[0] == '#')
            continue;
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            ADD_FAILURE() << path << ":" << number << ": not a name = value line";
            continue;
        }
        // A block starts at its first value line, whose number where() reports. A comment line
        // leaves open as it was, so it does not split a block.
        if (!open)
            out.emplace_back(name, number);
        open = true;
        out.back().add(line.substr(0, eq), line.substr(eq + 3));
    }
    EXPECT_FALSE(out.empty()) << path << " holds no vectors";
    return out;
}
