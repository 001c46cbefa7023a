// Hex helpers and small encoders for the ASN.1 runtime's tests.
#ifndef ASN_TEST_UTIL_H
#define ASN_TEST_UTIL_H

#include "asn_choice.h"
#include "asn_composite.h"
#include "asn_object.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace asntest {

typedef std::vector<unsigned char> Bytes;

// "30 03 02 01 05" or "3003020105"; blanks are ignored.
inline Bytes hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string to_hex(const unsigned char* p, unsigned long n)
{
    std::string out;
    char two[4];
    for (unsigned long i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", p[i]);
        out += two;
    }
    return out;
}

inline std::string to_hex(const Bytes& b) { return to_hex(b.data(), b.size()); }
inline std::string to_hex(const r_buffer_t& v) { return to_hex(v.data, v.length); }
inline std::string hexs(const std::string& text) { return to_hex(hex(text)); }

// The DER an object writes, or "error <code>".
inline std::string der(const asn_object& obj)
{
    buffer_t out;
    const int rc = obj.write(out);
    if (rc) {
        char text[32];
        std::snprintf(text, sizeof text, "error %08X", rc);
        return text;
    }
    return to_hex(out);
}

// Reads the whole input into obj; returns the code, and the bytes left.
inline int read_all(asn_object& obj, const Bytes& in, unsigned long* left = nullptr)
{
    r_buffer_t view(in.data(), in.size());
    const int rc = obj.read(view);
    if (left)
        *left = view.length;
    return rc;
}

// One line per object, depth first: what callers can see of its state.
inline void dump(const asn_object& o, std::string& out, int depth = 0)
{
    out += std::string(depth, ' ') + o.get_type_name();
    out += " p" + std::to_string(o.is_present()) + " v" + std::to_string(o.is_valid(0)) + " e" +
           std::to_string(o.is_encoding_valid()) + " r" + std::to_string(o.is_encoding_as_read()) + " f" +
           std::to_string(o.check_encode_flags());
    // A CHOICE has no contents encoding of its own to cache.
    if (!dynamic_cast<const asn_choice*>(&o))
        out += " c" + to_hex(o.get_cached_encoding());
    out += "\n";
    if (const auto* c = dynamic_cast<const asn_composite*>(&o))
        for (int i = 0; const asn_object* child = c->get_child(i); ++i)
            dump(*child, out, depth + 1);
}

inline std::string dump(const asn_object& o)
{
    std::string out;
    dump(o, out);
    return out;
}

inline std::string text(const buffer_t& b)
{
    return std::string(reinterpret_cast<const char*>(b.data), b.length);
}

// n nested definite-length SEQUENCEs around the given innermost contents.
inline Bytes nested_sequences(int n, const Bytes& inner)
{
    Bytes out = inner;
    for (int i = 0; i < n; ++i) {
        Bytes wrapped{0x30};
        const unsigned long len = out.size();
        if (len < 128) {
            wrapped.push_back(static_cast<unsigned char>(len));
        } else {
            Bytes lb;
            for (unsigned long l = len; l; l >>= 8)
                lb.insert(lb.begin(), static_cast<unsigned char>(l));
            wrapped.push_back(static_cast<unsigned char>(0x80 | lb.size()));
            wrapped.insert(wrapped.end(), lb.begin(), lb.end());
        }
        wrapped.insert(wrapped.end(), out.begin(), out.end());
        out.swap(wrapped);
    }
    return out;
}

} // namespace asntest

#endif
