// Flattened certificate details: the published layout, round trips, and
// data from an application's cache that ends early or runs over, refused
// without a read past the data (each cut lies in a block of its own size).
#include "sslcertinfo.h"
#include "sslerr.h"
#include "vslsessioninfo.h"
#include "trvbase.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Field = char* vsl_session_info::*;
const auto& kFields = SSL_CertInfoFields;

// Owns the strings in info: the constructor starts with null pointers and the destructor hands
// them to DeleteCertInfo. Do not copy a Record, as both copies would then hold the same pointers.
struct Record {
    Record() : info() {}
    ~Record() { DeleteCertInfo(&info, 0); }
    void set(Field f, const std::string& text)
    {
        // Releasing the old value lets a field be set twice, as RoundTrips does with
        // subjectCountry.
        trv_free(info.*f, nullptr);
        info.*f = trv_strdup(text.c_str(), nullptr);
    }
    vsl_session_info info;
};

// The flattened block belongs to the caller, so it is copied into Bytes and freed here.
Bytes flatten(const vsl_session_info& record)
{
    char* out = nullptr;
    int length = -1;
    FlattenCertInfo(&out, &length, &record);
    EXPECT_NE(out, nullptr);
    Bytes bytes(out, out + length);
    trv_free(out, nullptr);
    return bytes;
}

// Returns the result code of UnFlattenCertInfo. Empty data still gets a one-byte block, but the
// length passed is 0.
int unflattenExact(vsl_session_info& record, const Bytes& data)
{
    // A block of exactly the data's size, so that a read past it is seen.
    std::unique_ptr<char[]> exact(new char[data.size() + (data.empty() ? 1 : 0)]);
    std::copy(data.begin(), data.end(), exact.get());
    return UnFlattenCertInfo(&record, exact.get(), static_cast<int>(data.size()));
}

bool allAbsent(const vsl_session_info& record)
{
    for (Field f : kFields)
        if (record.*f != nullptr)
            return false;
    return true;
}

}  // namespace

TEST(SSLCertInfo, PublishedLayout)
{
    Record empty;
    // Each absent field is a two-byte zero length: 13 fields make 26 bytes.
    EXPECT_EQ(flatten(empty.info), Bytes(26, 0));
    Record back;
    ASSERT_EQ(unflattenExact(back.info, Bytes(26, 0)), 0);
    EXPECT_TRUE(allAbsent(back.info));

    Record example;
    example.set(&vsl_session_info::serialNumber, "01:02");
    example.set(&vsl_session_info::subjectCommonName, "abc");
    const Bytes flat = flatten(example.info);
    // 26 length bytes plus 5 and 3 characters. The two set fields come first, so the 11 absent
    // ones leave 22 zero bytes, or 44 hex digits.
    EXPECT_EQ(flat.size(), 34u);
    EXPECT_EQ(toHex(flat), "0005" + toHex(bytesOf("01:02")) + "0003" + toHex(bytesOf("abc")) + std::string(44, '0'));
}

TEST(SSLCertInfo, RoundTrips)
{
    Record full;
    // Numbered values differ per field, so two fields swapped on the way would show.
    int i = 0;
    for (Field f : kFields)
        full.set(f, "value " + std::to_string(i++));
    full.set(&vsl_session_info::subjectCountry, "");
    Record back;
    ASSERT_EQ(unflattenExact(back.info, flatten(full.info)), 0);
    i = 0;
    for (Field f : kFields) {
        if (f == &vsl_session_info::subjectCountry)
            EXPECT_EQ(back.info.*f, nullptr) << "an empty string comes back absent";
        else
            EXPECT_STREQ(back.info.*f, ("value " + std::to_string(i)).c_str());
        ++i;
    }
    // Equal although subjectCountry is now null instead of "", because both flatten to length 0.
    EXPECT_EQ(flatten(back.info), flatten(full.info));

    DeleteCertInfo(&back.info, 0);
    EXPECT_EQ(back.info.peerCertBase64, nullptr);
    EXPECT_EQ(back.info.newSession, 0);
    EXPECT_TRUE(allAbsent(back.info));
    ASSERT_EQ(unflattenExact(back.info, flatten(full.info)), 0) << "a deleted record fills again";
}

// A string longer than the 2-byte length can say is cut there.
TEST(SSLCertInfo, LongStringIsCut)
{
    Record record;
    record.set(&vsl_session_info::issuerOrganization, std::string(70000, 'o'));
    const Bytes flat = flatten(record.info);
    ASSERT_EQ(flat.size(), 26u + 65535u);
    // Eleven empty entries take bytes 0 to 21, so this field's length stands at 22 and 23.
    EXPECT_EQ(flat[22], 0xFF);
    EXPECT_EQ(flat[23], 0xFF);
    Record back;
    ASSERT_EQ(unflattenExact(back.info, flat), 0);
    EXPECT_EQ(std::string(back.info.issuerOrganization), std::string(65535, 'o'));
}

TEST(SSLCertInfo, DamagedDataIsRefused)
{
    Record example;
    example.set(&vsl_session_info::serialNumber, "01:02");
    example.set(&vsl_session_info::subjectCommonName, "abc");
    const Bytes flat = flatten(example.info);
    // Cuts run from 0 to 33 bytes. From cut 7 on the serial number is complete, yet a refusal must
    // leave no field set.
    for (size_t cut = 0; cut < flat.size(); ++cut) {
        Record back;
        EXPECT_EQ(unflattenExact(back.info, Bytes(flat.begin(), flat.begin() + cut)), SSL_ERR_BAD_MESSAGE) << cut;
        EXPECT_TRUE(allAbsent(back.info)) << cut;
    }
    Bytes longer = flat;
    longer.push_back(0);
    Record back;
    EXPECT_EQ(unflattenExact(back.info, longer), SSL_ERR_BAD_MESSAGE) << "bytes left over";
    Bytes overrun = flat;
    // Byte 33 is the low byte of the last length, so 0x0000 becomes 0x0010.
    overrun[33] = 0x10;  // the last entry announces 16 bytes that are not there
    EXPECT_EQ(unflattenExact(back.info, overrun), SSL_ERR_BAD_MESSAGE);
    EXPECT_TRUE(allAbsent(back.info));
}
