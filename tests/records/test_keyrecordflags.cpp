// The record flags against the named-bit DER openssl writes (flags.vec).
#include "trvasnkeyrecordflags.h"

#include "fixturefile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Checks that the record flags turn an integer into the DER of a named-bit string and back. derHex
// writes an object out as hex; the first test takes flag values and their expected DER from a
// fixture, encoding with one object and decoding with another, so that neither direction relies on
// state left by the other. The remaining tests cover bits outside the seven flags and setting a
// value twice.
std::string derHex(const asn_object& object)
{
    buffer_t out;
    EXPECT_EQ(object.write(out), 0);
    return fixture::toHex(out.data, out.length);
}

TEST(TRVASNKeyRecordFlags, EncodesAsOpensslWritesTheNamedBits)
{
    const std::vector<std::string> lines = fixture::readLines(fixture::path("records/flags.vec"));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        std::istringstream in(line);
        long flags = 0;
        std::string der;
        in >> flags >> der;
        TRVASNKeyRecordFlags written;
        ASSERT_EQ(written.set_value(flags), 0);
        EXPECT_EQ(derHex(written), der) << "flags " << flags;

        TRVASNKeyRecordFlags read;
        const fixture::Bytes bytes = fixture::fromHex(der);
        // A fresh view for each line, as read takes it in a form it can change.
        r_buffer_t view(bytes.data(), bytes.size());
        ASSERT_EQ(read.read(view), 0) << der;
        long back = -1;
        EXPECT_EQ(read.get_value(back), 0);
        EXPECT_EQ(back, flags) << der;
    }
}

TEST(TRVASNKeyRecordFlags, BitsAboveTheSevenFlagsAreIgnored)
{
    TRVASNKeyRecordFlags f;
    // The seven flags are 1 to 64, so 128 and 0x10000 fall outside and only 1 + 2 remains.
    ASSERT_EQ(f.set_value(1 + 2 + 128 + 0x10000), 0);
    long back = -1;
    EXPECT_EQ(f.get_value(back), 0);
    EXPECT_EQ(back, 3);
    // 06 counts the unused bits and c0 has its top two bits set: flag 1 is the first bit, flag 2
    // the second.
    EXPECT_EQ(derHex(f), "030206c0");
}

TEST(TRVASNKeyRecordFlags, SetValueReplacesEarlierBits)
{
    TRVASNKeyRecordFlags f;
    ASSERT_EQ(f.set_value(127), 0);
    // Adding to the earlier bits instead of replacing them would leave 127.
    ASSERT_EQ(f.set_value(2), 0);
    long back = -1;
    EXPECT_EQ(f.get_value(back), 0);
    EXPECT_EQ(back, 2);
}

TEST(TRVASNKeyRecordFlags, ReadBitsBeyondTheFlagsAreCarriedNotReported)
{
    // Bits 1 and 9 set: only flag 2 is answered, the rest is written back.
    const fixture::Bytes der = fixture::fromHex("0303064040");
    TRVASNKeyRecordFlags f;
    r_buffer_t view(der.data(), der.size());
    ASSERT_EQ(f.read(view), 0);
    long back = -1;
    EXPECT_EQ(f.get_value(back), 0);
    // By reference, as callers compare flags: the constant needs a definition.
    EXPECT_EQ(back, TRVASNKeyRecordFlags::DEFAULT_KEY);
    // Writing gives both 40 octets again, so bit 9 survives although get_value leaves it out.
    EXPECT_EQ(derHex(f), "0303064040");
}

}  // namespace
