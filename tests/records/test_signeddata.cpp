// PKCS #7 signed data made by openssl crl2pkcs7 and openssl cms -sign:
// decoded, visited and written back byte for byte.
#include "recordtest.h"
#include "trvasnoid.h"
#include "trvasnsigneddata.h"

#include <gtest/gtest.h>


namespace {

using namespace recordtest;

// The signed data inside a PKCS #7 message file.
struct Message {
    TRVASNSignedDataContentInfo info;
    TRVASNSignedData signedData;
    Bytes der;
    Bytes signedDataDer;

    // Works from the outside in: the file is decoded as content info, the element it carries is
    // encoded again, and those bytes are decoded as signed data. Both encodings are kept so that
    // tests can compare against them.
    explicit Message(const std::string& file)
    {
        der = load(file, info);
        signedDataDer = derOf(info.content->anyContent);
        decode(signedDataDer, signedData);
    }
};

class Messages : public ::testing::TestWithParam<const char*> {};

TEST_P(Messages, SignedDataIsWrittenBackUnchanged)
{
    Message m(GetParam());
    // The 7 is the number of arcs in the object identifier. Checked first, since the comparisons
    // below make sense for signed data alone.
    ASSERT_TRUE(m.info.contentType.is_equal(TRVASNOID::VALUE_PKCS7SignedDataID, 7));
    EXPECT_EQ(derOf(m.signedData), m.signedDataDer);

    // Rebuilt from the decoded signed data, the message is the same file.
    TRVASNSignedDataContentInfo rebuilt;
    rebuilt.contentType.set_value(TRVASNOID::VALUE_PKCS7SignedDataID, 7);
    const Bytes inner = derOf(m.signedData);
    // The value is decoded before its alternative is selected, so select has to leave an already
    // decoded value in place; otherwise the rebuilt message would lack its content.
    decode(inner, rebuilt.content->anyContent);
    ASSERT_EQ(rebuilt.content->select(TRVASNSignedDataContent::ANY_CONTENT), 0);
    EXPECT_EQ(derOf(rebuilt), m.der);
}

// The files cover certificates without signers, one CRL, a real signature and two CRLs, so each
// optional part is seen both present and absent.
INSTANTIATE_TEST_SUITE_P(Openssl, Messages,
                         ::testing::Values("x509/p7-certs.der", "x509/p7-crl.der",
                                           "x509/cms-signed.der", "records/p7-two-crls.der"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return fixture::testName(info.param); });

TEST(SignedData, DegenerateChainKeepsTheInputOrder)
{
    Message m("x509/p7-certs.der");
    EXPECT_EQ(m.signedData.signerInfos.get_child_count(), 0);
    // Absent is not the same as empty: a CRL set that was present with no members would be written
    // as an element of its own and change the bytes.
    EXPECT_FALSE(m.signedData.crls.is_present());
    const x509_certificates& certs = m.signedData.certificates.value();
    ASSERT_EQ(certs.get_child_count(), 2);
    // crl2pkcs7 -certfile ca.pem -certfile v3.pem
    EXPECT_EQ(derOf(*certs[0]), fixture::readBytes(fixture::path("x509/ca.der")));
    // Comparing whole encodings by position fixes the order as well as the contents, so a list
    // that sorted its members on reading would fail here.
    EXPECT_EQ(derOf(*certs[1]), fixture::readBytes(fixture::path("x509/v3.der")));
}

TEST(SignedData, CRLsAreListed)
{
    Message one("x509/p7-crl.der");
    ASSERT_EQ(one.signedData.crls->get_child_count(), 1);
    EXPECT_EQ(derOf(*one.signedData.crls.value()[0]), fixture::readBytes(fixture::path("x509/crl.der")));

    Message two("records/p7-two-crls.der");
    // The second CRL comes from another file than the first, so the two positions cannot be
    // confused.
    ASSERT_EQ(two.signedData.crls->get_child_count(), 2);
    EXPECT_EQ(derOf(*two.signedData.crls.value()[0]), fixture::readBytes(fixture::path("x509/crl.der")));
    EXPECT_EQ(derOf(*two.signedData.crls.value()[1]),
              fixture::readBytes(fixture::path("records/crl-empty.der")));
    EXPECT_FALSE(two.signedData.certificates.is_present());
}

TEST(SignedData, SignerInfoOfCmsSign)
{
    Message m("x509/cms-signed.der");
    ASSERT_EQ(m.signedData.signerInfos.get_child_count(), 1);
    const TRVASNSignerInfo& signer = *m.signedData.signerInfos[0];
    // contentType, signingTime, messageDigest, sMIMECapabilities
    EXPECT_EQ(signer.authenticatedAttributes->get_child_count(), 4);
    EXPECT_FALSE(signer.unauthenticatedAttributes.is_present());

    // The signer is the v3 certificate, named by its issuer and serial.
    x509_certificate leaf;
    load("x509/v3.der", leaf);
    IssuerAndSerialNumber expected;
    // Builds the expected name and serial number from the certificate itself, so the test needs no
    // literal values and stays valid if the fixtures are made again.
    TRVASNUtility::getIssuerAndSerialNumber(leaf.tbsCertificate.issuer,
                                            leaf.tbsCertificate.serialNumber, expected);
    EXPECT_EQ(derOf(signer.issuerAndSerialNumber), derOf(expected));
    // The content is the signed text, carried as data.
    EXPECT_EQ(m.signedData.contentInfo.content->selected(), TRVASNSignedDataContent::ANY_CONTENT);
}

TEST(SignedData, NewSignerInfoCarriesEmptyAttributeSets)
{
    // Sets the mandatory fields and leaves both attribute sets alone, to see what a newly made
    // object writes for them. The counts 6 and 7 are the arcs of the two algorithm identifiers.
    TRVASNSignerInfo built;
    built.version.set_value(1L);
    TRVASNUtility::setRFC2253CName(built.issuerAndSerialNumber.issuer, "CN=Token1", 0);
    built.issuerAndSerialNumber.serialNumber.set_value(3L);
    built.digestAlgorithm.algorithm.set_value(TRVASNOID::VALUE_SHA1DigestAlgorithm, 6);
    built.digestEncryptionAlgorithm.algorithm.set_value(TRVASNOID::VALUE_RSA, 7);
    static const unsigned char digest[] = {1, 2};
    built.encryptedDigest.set_value(digest, sizeof digest);
    const std::vector<Bytes> elements = elementsOf(derOf(built));
    ASSERT_EQ(elements.size(), 7u);
    // Elements 3 and 6 are the two attribute sets: a0 and a1 are the constructed tags [0] and [1],
    // and 00 is a length of zero. They are written although nothing was added.
    EXPECT_EQ(fixture::toHex(elements[3]), "a000");
    EXPECT_EQ(fixture::toHex(elements[6]), "a100");

    // Read from DER without them, it writes neither.
    Bytes contents;
    // Leaves out positions 3 and 6, which gives a signer info without either attribute set.
    for (size_t i : {0, 1, 2, 4, 5})
        contents.insert(contents.end(), elements[i].begin(), elements[i].end());
    // The header below has a single length byte, which can express at most 127.
    ASSERT_LT(contents.size(), 128u);
    Bytes der{0x30, static_cast<unsigned char>(contents.size())};
    der.insert(der.end(), contents.begin(), contents.end());
    TRVASNSignerInfo read;
    decode(der, read);
    // An object that was read must remember that the sets were missing. If it fell back to the
    // behaviour of a new one, a000 and a100 would reappear and the bytes would differ from what
    // was read.
    EXPECT_EQ(derOf(read), der);
}

TEST(SignedData, TypeNames)
{
    EXPECT_STREQ(TRVASNSignedData().get_type_name(), "SignedData");
    EXPECT_STREQ(TRVASNSignerInfo().get_type_name(), "SignerInfo");
    EXPECT_STREQ(TRVASNSignerInfos().get_type_name(), "SignerInfos");
    // The list types and the issuer with serial number report the general ASN.1 name of their
    // structure, unlike the three types above, which have names of their own.
    EXPECT_STREQ(IssuerAndSerialNumber().get_type_name(), "SEQUENCE");
    EXPECT_STREQ(x509_certificates().get_type_name(), "SEQUENCEOF");
    EXPECT_STREQ(CertificateRevocationLists().get_type_name(), "SETOF");
    EXPECT_STREQ(DigestAlgorithmIdentifiers().get_type_name(), "SETOF");
}

}  // namespace
