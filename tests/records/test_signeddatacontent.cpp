// The content info of PKCS #7 messages made by openssl, and the content
// CHOICE built and read.
#include "trvasnsigneddatacontentinfo.h"

#include "fixturefile.h"
#include "trvasnoid.h"
#include "trvasnutility.h"

#include <gtest/gtest.h>

namespace {

using fixture::Bytes;

// Copies the bytes, so the result stays valid after the temporary buffer that getDEREncoding hands
// over has gone.
Bytes bytesOf(const TRVBuffer& b) { return Bytes(b.getValue(), b.getValue() + b.getLength()); }

class ContentInfoFiles : public ::testing::TestWithParam<const char*> {};

// Each file is decoded and encoded again, and the result must equal the file byte for byte.
TEST_P(ContentInfoFiles, SignedDataContentIsAnOpenTypeWrittenBackUnchanged)
{
    const Bytes der = fixture::readBytes(fixture::path(std::string("x509/") + GetParam()));
    // Stops here on an empty fixture, so that a file problem doesn't show up as a decoding
    // failure.
    ASSERT_FALSE(der.empty());
    TRVASNSignedDataContentInfo info;
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), info);
    EXPECT_TRUE(info.contentType.is_equal(TRVASNOID::VALUE_PKCS7SignedDataID, 7));
    // A decoded message ends up in the open-type alternative even though its content type names
    // signed data, so a caller that wants the typed content has to decode it in a second step.
    EXPECT_EQ(info.content->selected(), TRVASNSignedDataContent::ANY_CONTENT);
    EXPECT_EQ(bytesOf(TRVASNUtility::getDEREncoding(info)), der);
}

// Test names may hold only letters, digits and underscores, so file names with '-' and '.' pass
// through testName first.
INSTANTIATE_TEST_SUITE_P(OpensslMessages, ContentInfoFiles,
                         ::testing::Values("p7-certs.der", "p7-crl.der", "cms-signed.der"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return fixture::testName(info.param); });

TEST(TRVASNSignedDataContent, EncryptedDataIsBuiltBySelectionAndReadAsAny)
{
    static const unsigned long dataOid[] = {1, 2, 840, 113549, 1, 7, 1};
    static const unsigned char cipher[] = {0xDE, 0xAD, 0xBE, 0xEF};
    TRVASNSignedDataContentInfo built;
    built.contentType.set_value(dataOid, 7);
    TRVASNSignedDataContent& content = built.content.value();
    // The alternative is chosen before its member is filled, and select answers 0 when it accepts
    // the choice.
    ASSERT_EQ(content.select(TRVASNSignedDataContent::ENCRYPTED_DATA), 0);
    EncryptedData& data = content.encryptedData;
    data.version.set_value(0L);
    EncryptedContentInfo& eci = data.encryptedContentInfo;
    eci.contentType.set_value(dataOid, 7);
    eci.contentEncryptionAlgorithm.algorithm.set_value(TRVASNOID::VALUE_PBEWithMD5AndDESCBC, 7);
    eci.encryptedContent.value().set_value(cipher, sizeof cipher);

    // The lengths in the expected hex add up from the inside: the inner SEQUENCE has 11 + 13 + 6 =
    // 30 bytes (1e), the EncryptedData 3 + 32 = 35 (23), the [0] around it 37 (25) and the whole
    // 11 + 39 = 50 (32). The outer [0] is constructed (a0), while the cipher text's [0] replaces
    // the OCTET STRING tag and is primitive (80).
    const Bytes der = bytesOf(TRVASNUtility::getDEREncoding(built));
    // As openssl asn1parse reads it: SEQUENCE { pkcs7-data, [0] { SEQUENCE {
    // INTEGER 0, SEQUENCE { pkcs7-data, SEQUENCE { pbeWithMD5AndDES-CBC },
    // [0] DEADBEEF } } } }
    EXPECT_EQ(fixture::toHex(der),
              "303206092a864886f70d010701a0253023020100301e06092a864886f70d010701"
              "300b06092a864886f70d0105038004deadbeef");

    // The selection made while building is not part of the encoding, so the same bytes come back
    // as the open type and still encode identically.
    TRVASNSignedDataContentInfo read;
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), read);
    EXPECT_EQ(read.content->selected(), TRVASNSignedDataContent::ANY_CONTENT);
    EXPECT_EQ(bytesOf(TRVASNUtility::getDEREncoding(read)), der);
}

TEST(TRVASNSignedDataContent, TypeNames)
{
    // The expected names are shortened forms, such as the 15 characters "EncryptedConten" for
    // EncryptedContentInfo; a spelled-out name would fail here.
    EXPECT_STREQ(EncryptedContentInfo().get_type_name(), "EncryptedConten");
    EXPECT_STREQ(EncryptedData().get_type_name(), "EncryptedData");
    EXPECT_STREQ(TRVASNSignedDataContent().get_type_name(), "SigDataCont");
    EXPECT_STREQ(TRVASNSignedDataContentInfo().get_type_name(), "SigDataCntIn");
}

TEST(TRVASNSignedDataContent, ContentInfoWithoutContent)
{
    // A SEQUENCE of 11 bytes (0b) that holds only the object identifier. The absent content must
    // stay absent on encoding and not turn into an empty [0].
    const Bytes der = fixture::fromHex("300b06092a864886f70d010701");
    TRVASNSignedDataContentInfo info;
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), info);
    EXPECT_FALSE(info.content.is_present());
    EXPECT_EQ(bytesOf(TRVASNUtility::getDEREncoding(info)), der);
}

}  // namespace
