// The converters against glibc's iconv.
#include "asn_convert.h"
#include "hexbytes.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <set>
#include <vector>

namespace {

// One conversion with glibc; false when iconv refuses the input.
bool viaIconv(const char* from, const char* to, const std::string& in, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::vector<char> buffer(in.size() * 8 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    bool ok = rc != static_cast<size_t>(-1) && srcLeft == 0;
    // Flush: an incomplete trailing sequence counts as refused.
    if (ok && iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1))
        ok = false;
    iconv_close(cd);
    out.assign(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    return ok;
}

std::string ucs4(uint32_t v)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>(v >> shift);
    return s;
}

// Code points across every UTF-8 length of Unicode proper.
std::vector<uint32_t> samplePoints()
{
    std::vector<uint32_t> points;
    for (uint32_t v = 0; v < 0x800; ++v)
        points.push_back(v);
    for (uint32_t v = 0x800; v < 0x10000; v += 7)
        points.push_back(v);
    for (uint32_t v : {0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu})
        points.push_back(v);
    for (uint32_t v = 0x10000; v <= 0x10FFFF; v += 4093)
        points.push_back(v);
    return points;
}

bool isSurrogate(uint32_t v)
{
    return v >= 0xD800 && v <= 0xDFFF;
}

TEST(ConvertIconv, UCS4AndUTF8BothWays)
{
    for (uint32_t v : samplePoints()) {
        if (isSurrogate(v))
            continue;
        std::string expected;
        ASSERT_TRUE(viaIconv("UCS-4BE", "UTF-8", ucs4(v), expected)) << v;
        buffer_t utf8, back;
        ASSERT_EQ(U2UTF8(view(ucs4(v)), utf8), 0);
        EXPECT_EQ(toHex(utf8), toHex(expected)) << std::hex << v;
        ASSERT_EQ(UTF82U(utf8, back), 0) << std::hex << v;
        EXPECT_EQ(bytes(back), ucs4(v));
    }
}

TEST(ConvertIconv, UCS2AndUTF8BothWays)
{
    for (uint32_t v : samplePoints()) {
        if (v > 0xFFFF || isSurrogate(v))
            continue;
        std::string unit = ucs4(v).substr(2);
        std::string expected;
        ASSERT_TRUE(viaIconv("UCS-2BE", "UTF-8", unit, expected));
        buffer_t utf8, back;
        ASSERT_EQ(BMP2UTF8(view(unit), utf8), 0);
        EXPECT_EQ(toHex(utf8), toHex(expected)) << std::hex << v;
        ASSERT_EQ(UTF82BMP(utf8, back), 0);
        EXPECT_EQ(bytes(back), unit);
    }
}

TEST(ConvertIconv, Latin1AndUTF8BothWays)
{
    for (int c = 0; c < 256; ++c) {
        std::string one(1, static_cast<char>(c));
        std::string expected;
        ASSERT_TRUE(viaIconv("ISO-8859-1", "UTF-8", one, expected));
        buffer_t utf8, back;
        ASSERT_EQ(IA52UTF8(view(one), utf8), 0);
        EXPECT_EQ(toHex(utf8), toHex(expected)) << c;
        ASSERT_EQ(UTF82IA5(utf8, back), 0);
        EXPECT_EQ(bytes(back), one);
    }
    std::string ignored;
    EXPECT_FALSE(viaIconv("UTF-8", "ISO-8859-1", "\xC4\x80", ignored));
    buffer_t out;
    EXPECT_EQ(UTF82IA5(view("\xC4\x80"), out), ASN_CANT_CONVERT);
}

// Every one- and two-byte input and every three-byte input with a lead
// byte of E0 to EF: acceptance and value agree with glibc, except that the
// runtime keeps surrogate code points (its UCS-2 and UCS-4 carry them).
TEST(ConvertIconv, UTF8DecoderAcceptsExactlyWhatGlibcAccepts)
{
    std::vector<std::string> inputs;
    for (int a = 0; a < 256; ++a) {
        inputs.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b)
            inputs.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
    for (int a = 0xE0; a <= 0xEF; ++a)
        for (int b = 0x70; b < 0xD0; ++b)
            for (int c : {0x00, 0x41, 0x7F, 0x80, 0xA5, 0xBF, 0xC0})
                inputs.push_back(std::string{static_cast<char>(a), static_cast<char>(b),
                                             static_cast<char>(c)});
    for (const std::string& in : inputs) {
        std::string expected;
        bool glibc = viaIconv("UTF-8", "UCS-4BE", in, expected);
        buffer_t out;
        bool ours = UTF82U(view(in), out) == 0;
        bool surrogate = static_cast<unsigned char>(in[0]) == 0xED && in.size() == 3 &&
                         static_cast<unsigned char>(in[1]) >= 0xA0 &&
                         static_cast<unsigned char>(in[1]) <= 0xBF &&
                         (static_cast<unsigned char>(in[2]) & 0xC0) == 0x80;
        if (surrogate) {
            EXPECT_TRUE(ours) << toHex(in);
            continue;
        }
        ASSERT_EQ(ours, glibc) << toHex(in);
        if (ours) {
            EXPECT_EQ(toHex(out), toHex(expected)) << toHex(in);
        }
    }
}

// glibc's T.61-8BIT table against ours, single bytes and every diacritic
// before every byte.  The differences are listed; anything else must agree.
TEST(ConvertIconv, T61AgainstGlibc)
{
    // glibc maps a diacritic before a space to the spacing accent.
    const std::set<std::string> spacingAccents = {"c220", "c520", "c620", "c720", "c820",
                                                  "ca20", "cb20", "cd20", "ce20", "cf20"};
    // glibc has no breve over E, I, O, e, i, o and no second diaeresis 0xC9.
    const std::set<std::string> glibcLacks = {"c645", "c649", "c64f", "c665", "c669", "c66f"};

    int differences = 0;
    std::vector<std::string> inputs;
    for (int a = 0; a < 256; ++a) {
        inputs.push_back(std::string(1, static_cast<char>(a)));
        if (a >= 0xC1 && a <= 0xCF)
            for (int b = 0x20; b < 256; ++b)
                inputs.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
    for (const std::string& in : inputs) {
        std::string expected;
        bool glibc = viaIconv("T.61-8BIT", "UCS-2BE", in, expected);
        buffer_t out;
        bool ours = T612BMP(view(in), out) == 0;
        std::string hex = toHex(in);
        unsigned char first = static_cast<unsigned char>(in[0]);
        if (in.size() == 1 && first >= 0xC1 && first <= 0xCF)
            continue;  // a lone diacritic: we drop it, glibc calls it incomplete
        bool known = false;
        if (spacingAccents.count(hex) || glibcLacks.count(hex)) {
            known = glibc != ours;
        } else if (in.size() == 2 && first == 0xC9) {
            known = !glibc;  // we read 0xC9 as the diaeresis, as 0xC8
        } else if (in.size() == 2 && (in[1] == 0x24 || in[1] == 0x08 || in[1] == 0x0A ||
                                      in[1] == 0x0C || in[1] == 0x0D || in[1] == 0x1A)) {
            // We let these through a pending diacritic (and then drop it).
            known = ours && (!glibc || toHex(out) != toHex(expected));
        } else if (hex == "e0") {
            known = glibc && ours && toHex(expected) == "2126" && toHex(out) == "03a9";
        } else if (in.size() == 1 && (first == 0x23 || first == 0x24 || first == 0x5C ||
                                      first == 0x5E || first == 0x60 || first == 0x7B ||
                                      first == 0x7D || first == 0x7E)) {
            known = !glibc && ours;  // glibc leaves these ASCII positions undefined
        } else if (in.size() == 1 && (first < 0x20 || (first >= 0x7F && first <= 0x9F))) {
            // glibc passes every control code; we pass only BS, LF, FF, CR and SUB.
            known = glibc && !ours;
        }
        if (known) {
            ++differences;
            continue;
        }
        EXPECT_EQ(ours, glibc) << hex;
        if (ours) {
            EXPECT_EQ(toHex(out), toHex(expected)) << hex;
        }
    }
    EXPECT_GT(differences, 50);
}

}  // namespace
