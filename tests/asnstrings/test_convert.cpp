/*
 * Exercises the free conversion functions, the character tables, upper-casing and the array
 * helpers directly, without the string classes. The vector test reads a converter name, input and
 * expected output from each line of a data file, finds the function through converters() and
 * checks both its return code and what became of bytes already in the output. The other tests
 * carry their inputs in the code. Their only shared state is the constant converter table.
 */
#include "asn_convert.h"
#include "hexbytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

using Converter = std::function<int(const r_buffer_t&, buffer_t&)>;

const std::map<std::string, Converter>& converters()
{
    // The keys are the names used in the vector file. The lambdas pin the UTF-8 converters to a
    // two-argument call; the rest are stored directly. The table is built once, on the first call.
    static const std::map<std::string, Converter> table = {
        {"U2UTF8", [](const r_buffer_t& in, buffer_t& out) { return U2UTF8(in, out); }},
        {"BMP2UTF8", [](const r_buffer_t& in, buffer_t& out) { return BMP2UTF8(in, out); }},
        {"IA52UTF8", [](const r_buffer_t& in, buffer_t& out) { return IA52UTF8(in, out); }},
        {"UTF82U", [](const r_buffer_t& in, buffer_t& out) { return UTF82U(in, out); }},
        {"UTF82BMP", [](const r_buffer_t& in, buffer_t& out) { return UTF82BMP(in, out); }},
        {"UTF82IA5", [](const r_buffer_t& in, buffer_t& out) { return UTF82IA5(in, out); }},
        {"U2BMP", U2BMP},
        {"U2IA5", U2IA5},
        {"BMP2U", BMP2U},
        {"BMP2IA5", BMP2IA5},
        {"IA52BMP", IA52BMP},
        {"IA52U", IA52U},
        {"T612BMP", T612BMP},
        {"T612IA5", T612IA5},
        {"IA52T61", IA52T61},
        {"IA52P", IA52P},
        {"IA52V", IA52V},
    };
    return table;
}

TEST(Converters, Vectors)
{
    std::ifstream file(TRV_TEST_DATA_DIR "/asnstrings/convert.vec");
    ASSERT_TRUE(file) << "missing convert.vec";
    std::string line;
    int count = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, in, expected;
        fields >> name >> in >> expected;
        auto converter = converters().find(name);
        // Must stop the test here, because an unknown name would leave an end iterator to be
        // dereferenced below.
        ASSERT_NE(converter, converters().end()) << line;
        // Fields are split at white space, so an empty one cannot be written; "-" stands for it.
        std::string input = in == "-" ? "" : fromHex(in);

        // A prefix already in the output must survive, success or failure.
        buffer_t out;
        out.append(reinterpret_cast<const unsigned char*>("pre"), 3);
        int rc = converter->second(view(input), out);
        // On success these two replace the output instead of appending, so the prefix is gone; on
        // failure it must still be there.
        bool replaces = name == "IA52P" || name == "IA52V";
        std::string prefix = replaces && rc == 0 ? "" : "pre";
        if (expected == "FAIL") {
            EXPECT_EQ(rc, ASN_CANT_CONVERT) << line;
            // Matches UTF82U, UTF82BMP and UTF82IA5, which may leave partial output when they
            // fail, but not U2UTF8.
            if (name.compare(0, 4, "UTF8") != 0) {
                EXPECT_EQ(bytes(out), prefix) << line << ": output not restored";
            }
        } else {
            EXPECT_EQ(rc, 0) << line;
            EXPECT_EQ(toHex(bytes(out)), toHex(prefix) + (expected == "-" ? "" : expected))
                << line;
        }
        ++count;
    }
    // Keeps an empty or truncated vector file from passing unnoticed.
    EXPECT_GT(count, 90);
}

TEST(Converters, Utf8FailureKeepsWhatCameBefore)
{
    buffer_t out;
    // 'A' has already become four bytes when C3, a lead byte with nothing after it, fails the
    // call; they are not taken back.
    EXPECT_EQ(UTF82U(view("A\xC3"), out), ASN_CANT_CONVERT);
    EXPECT_EQ(toHex(out), "00000041");
}

TEST(Converters, T61RoundTripOfEveryLatin1Character)
{
    // Whatever IA52T61 writes must read back as the same Latin-1 character.
    int converted = 0;
    for (int c = 0; c < 256; ++c) {
        std::string one(1, static_cast<char>(c));
        buffer_t t61, back;
        // A character without a T.61 form is skipped, so the count at the end is what catches a
        // converter that refuses too much.
        if (IA52T61(view(one), t61) != 0)
            continue;
        ++converted;
        ASSERT_EQ(T612IA5(t61, back), 0) << c;
        EXPECT_EQ(bytes(back), one) << c;
    }
    // 5 format controls, 95 graphic ASCII, 23 signs and 62 letters.
    EXPECT_EQ(converted, 5 + 95 + 23 + 62);
}

TEST(CharacterTables, Contents)
{
    int printable = 0, visible = 0;
    for (int c = 0; c < 256; ++c) {
        // Summing the entries counts members: 52 letters, 10 digits, 11 signs and the space make
        // 74, and 0x20 to 0x7E make 95.
        printable += printableStringCharacterIA5_table[c];
        visible += visibleStringCharacterIA5_table[c];
        EXPECT_EQ(IA52Local_table[c], c < 128 ? c : -1);
    }
    EXPECT_EQ(printable, 74);
    EXPECT_EQ(visible, 95);
    for (char c : std::string("'()+,-./:=? AZaz09"))
        EXPECT_EQ(printableStringCharacterIA5_table[static_cast<unsigned char>(c)], 1) << c;
    for (char c : std::string("&*@!\"#;<>_~"))
        EXPECT_EQ(printableStringCharacterIA5_table[static_cast<unsigned char>(c)], 0) << c;
    EXPECT_EQ(visibleStringCharacterIA5_table[0x1F], 0);
    EXPECT_EQ(visibleStringCharacterIA5_table[0x7F], 0);

    // The local table is indexed by the signed character plus 128.
    EXPECT_EQ(Local2IA5_table[static_cast<signed char>('A') + 128], 'A');
    EXPECT_EQ(Local2IA5_table[128], 0);
    EXPECT_EQ(Local2IA5_table[static_cast<signed char>('\xE9') + 128], -1);
    EXPECT_EQ(Local2IA5_table[0], -1);
}

TEST(UpperCase, IA5BMPAndUniversal)
{
    EXPECT_EQ(toupper_IA5('a'), 'A');
    EXPECT_EQ(toupper_IA5('Z'), 'Z');
    EXPECT_EQ(toupper_IA5(0xE9), 0xC9);
    EXPECT_EQ(toupper_IA5(0xF7), 0xF7);
    // The capital of 0xFF is U+0178, outside Latin-1, so it stays here while toupper_BMP can
    // return it.
    EXPECT_EQ(toupper_IA5(0xFF), 0xFF);
    EXPECT_EQ(toupper_IA5(0xFE), 0xDE);
    EXPECT_EQ(toupper_BMP(0xFF), 0x178u);
    EXPECT_EQ(toupper_BMP(0x101), 0x100u);
    EXPECT_EQ(toupper_BMP(0x100), 0x100u);
    // Capitals are even around 0x100 but odd from 0x139, even again at 0x14A and odd at 0x17D, so
    // no single parity rule works.
    EXPECT_EQ(toupper_BMP(0x13A), 0x139u);
    EXPECT_EQ(toupper_BMP(0x139), 0x139u);
    EXPECT_EQ(toupper_BMP(0x138), 0x138u);
    EXPECT_EQ(toupper_BMP(0x14B), 0x14Au);
    EXPECT_EQ(toupper_BMP(0x17E), 0x17Du);
    EXPECT_EQ(toupper_BMP(0x3B1), 0x3B1u);
    // The low 16 bits are 0x61, so cutting the value to BMP size would wrongly change it.
    EXPECT_EQ(toupper_UNIV(0x10061), 0x10061ul);
    EXPECT_EQ(toupper_UNIV(0x61), 0x41ul);
}

TEST(Arrays, BMPAndUniversal)
{
    unsigned short units[3] = {9, 9, 9};
    r_buffer_t jo(reinterpret_cast<const unsigned char*>("\x00\x4A\x00\x6F"), 4);
    ASSERT_EQ(BMP2Array(jo, units, 3), 0);
    EXPECT_EQ(units[0], 0x004A);
    EXPECT_EQ(units[1], 0x006F);
    EXPECT_EQ(units[2], 0);
    // Room for the terminator is part of the capacity.
    unsigned short small[2] = {7, 7};
    // Two units and the terminator need three places. The untouched 7 shows that nothing is
    // written before the refusal.
    EXPECT_EQ(BMP2Array(jo, small, 2), ASN_CANT_CONVERT);
    EXPECT_EQ(small[0], 7);
    r_buffer_t odd(reinterpret_cast<const unsigned char*>("\x00\x4A\x00"), 3);
    EXPECT_EQ(BMP2Array(odd, units, 3), ASN_CANT_CONVERT);

    unsigned long wide[2] = {9, 9};
    r_buffer_t one(reinterpret_cast<const unsigned char*>("\x00\x01\x02\x03"), 4);
    ASSERT_EQ(Univ2Array(one, wide, 2), 0);
    EXPECT_EQ(wide[0], 0x00010203ul);
    EXPECT_EQ(wide[1], 0ul);
    EXPECT_EQ(Univ2Array(one, wide, 1), ASN_CANT_CONVERT);
    r_buffer_t five(reinterpret_cast<const unsigned char*>("\x00\x01\x02\x03\x04"), 5);
    EXPECT_EQ(Univ2Array(five, wide, 2), ASN_CANT_CONVERT);

    buffer_t out;
    // The first zero ends the array, so 0x41 is not written.
    const unsigned short bmp[] = {0x004A, 0x20AC, 0, 0x41};
    ASSERT_EQ(Array2BMP(bmp, out), 0);
    EXPECT_EQ(toHex(out), "004a20ac");
    const unsigned long univ[] = {0x4A, 0x10FFFF, 0};
    // out still holds the BMP bytes, and the new ones are appended after them.
    ASSERT_EQ(Array2Univ(univ, out), 0);
    EXPECT_EQ(toHex(out), "004a20ac0000004a0010ffff");
}

}  // namespace
