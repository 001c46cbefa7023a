// The token key reference against the record made with openssl asn1parse.
#include "trvpkcs11asnkeyrecord.h"

#include "recordtest.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

// Twenty bytes, 01 to 14 in hex, all different from each other, so that a shifted or shortened id
// shows up in the comparison.
fixture::Bytes objectId()
{
    fixture::Bytes id;
    for (unsigned char b = 1; b <= 20; ++b)
        id.push_back(b);
    return id;
}

// Returns 0 when nothing is raised, so callers can test for failure with the code alone. Anything
// that is raised must be an ASN error with an empty message.
int asnCode(const std::function<void()>& f)
{
    const Raised r = raised(f);
    EXPECT_TRUE(r.code == 0 || r.asn);
    EXPECT_EQ(r.message, "");
    return r.code;
}

TEST(TRVPKCS11ASNKeyRecord, EncodesAsOpenssl)
{
    const fixture::Bytes expected = fixture::readBytes(fixture::path("records/pkcs11-record.der"));
    // The id takes 2 + 20 bytes and the label 2 + 6, giving 30 bytes of contents and 32 with the
    // outer header.
    ASSERT_EQ(expected.size(), 32u);
    TRVPKCS11ASNKeyRecord record("Token1", bufferOf(objectId()));
    EXPECT_EQ(fixture::toHex(bytesOf(record.getBuffer())), fixture::toHex(expected));
    EXPECT_EQ(TRVString(record.get_type_name()), TRVString("PKCS11KeyRecord"));
}

TEST(TRVPKCS11ASNKeyRecord, DecodesLabelAndId)
{
    const fixture::Bytes der = fixture::readBytes(fixture::path("records/pkcs11-record.der"));
    TRVPKCS11ASNKeyRecord record(bufferOf(der));
    EXPECT_EQ(record.getTokenLabel(), TRVString("Token1"));
    EXPECT_EQ(bytesOf(record.getObjectId()), objectId());

    // Passes the encoding through a second, default-made record, which covers setBuffer as well as
    // the decoding constructor.
    TRVPKCS11ASNKeyRecord again;
    again.setBuffer(record.getBuffer());
    EXPECT_EQ(bytesOf(again.getBuffer()), der);
}

TEST(TRVPKCS11ASNKeyRecord, Failures)
{
    EXPECT_EQ(asnCode([] { TRVPKCS11ASNKeyRecord().getObjectId(); }), ASN_VALUE_NOT_SET);
    EXPECT_EQ(asnCode([] { TRVPKCS11ASNKeyRecord().getBuffer(); }), ASN_VALUE_NOT_SET);
    // '@' is not a PrintableString character.
    for (const char* label : {"a@b", "a&b", "\xC3\xA9"})
        EXPECT_EQ(asnCode([&] { TRVPKCS11ASNKeyRecord().setTokenLabel(label); }),
                  ASN_CODESET_NOT_PERMITTED)
            << label;
    // The record's first component must be the OCTET STRING.
    const fixture::Bytes swapped = fixture::fromHex("3008130141040301 0203");
    // The label comes first here, with all lengths correct, so only the order is wrong. Any error
    // code is accepted.
    EXPECT_NE(asnCode([&] { TRVPKCS11ASNKeyRecord r(bufferOf(swapped)); }), 0);
    const fixture::Bytes truncated = fixture::fromHex("301e0414010203");
    // The headers announce 30 and 20 bytes, but three bytes of the id follow.
    EXPECT_EQ(asnCode([&] { TRVPKCS11ASNKeyRecord r(bufferOf(truncated)); }), ASN_NO_MORE_DATA);
}

}  // namespace
