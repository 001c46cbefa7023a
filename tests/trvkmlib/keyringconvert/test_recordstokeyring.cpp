// Records to a key ring: the element of each record, their order, the
// built-in public keys, and a key ring refused whole when one record
// cannot become an element.
#include "kyrconverttest.h"

#include <algorithm>
#include <filesystem>

using namespace kyrtest;

namespace {

// Differs from the fixtures' password, so a key left under that one can be told apart; the refusal
// test below depends on it.
const char* const kRing = "the ring password";

class RecordsToKeyRing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        // The key ring's writer takes keys under its own password.
        Records fixtures;
        fillRecords(fixtures);
        // The target and its password come first, then the source. Each private key is opened with
        // the fixture password and wrapped again under kRing; the fixtures themselves are dropped
        // when SetUp ends.
        ASSERT_EQ(KMCMS_UpdateKeysWithPasswd(records.keys, kRing, fixtures.keys, fixturePassword().c_str()), 0);
        ASSERT_EQ(
            KMCMS_UpdateKeypairsWithPasswd(records.keyPairs, kRing, fixtures.keyPairs, fixturePassword().c_str()), 0);
        // CRLs carry no private key, so they are made anew without any rewrapping.
        for (unsigned int i = 0; i < fixtures.crls.size(); ++i)
            records.crls.push_back(crlRecord(i == 0 ? "crl one" : "crl two", i == 0 ? "crl1.der" : "crl2.der"));
    }

    trvtest::ScratchDir dir;
    Records records;
};

// Searches for the identifier's bytes anywhere in the encoding rather than parsing it, so a match
// says no more than that they occur.
bool underMD2AndDES(const Bytes& epki)
{
    const Bytes oid = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, 0x01};
    return std::search(epki.begin(), epki.end(), oid.begin(), oid.end()) != epki.end();
}

TEST_F(RecordsToKeyRing, EveryRecordBecomesItsElement)
{
    const std::string path = dir.file("out.kyr");
    // The records go to a file and are read back with the same password, so the checks below cover
    // the writer and the reader together.
    ASSERT_EQ(WEBDB_WriteX509RecordsToKyrFile(path.c_str(), kRing, 1906502400L, records.keys, records.keyPairs,
                                              records.crls),
              0);
    KeyRing ring;
    ASSERT_EQ(ring.read(path, kRing), 0);
    EXPECT_EQ(ring.head.expiry, 1906502400);
    const std::vector<const _WEBDB*> elements = ring.elements();
    unsigned int count = 0;
    const WEBDB_BuiltInPublicKey* builtIn = WEBDB_GetBuiltInPublicKeys(&count);
    // Has to stop the test when it fails: builtIn[0] to builtIn[2] are indexed below.
    ASSERT_EQ(count, 3u);

    // Requests, keys, CRLs, each from the last record to the first, then
    // the built-in public keys.
    std::vector<std::string> labels;
    for (const _WEBDB* element : elements)
        labels.push_back(labelOf(element));
    // This order fixes the positions used further down: 0 is the request, 1 to 4 the keys, 5 and 6
    // the CRLs, 7 to 9 the built-in keys. A new fixture record shifts them.
    const std::vector<std::string> expected = {"pending",   "other root", "test ca",       "self key",
                                               "user key",  "crl two",    "crl one",       builtIn[0].label,
                                               builtIn[1].label, builtIn[2].label};
    ASSERT_EQ(labels, expected);

    const _WEBDB* request = elements[0];
    EXPECT_TRUE(webdb_isReqKeyEntry(request));
    CertificationRequest parsed;
    decode(data("req.der"), parsed);
    EXPECT_EQ(blockOf(request, WEBDB_SUBJECT), derOf(parsed.certificationRequestInfo.subject));
    // The expected value is taken out by openssl, so the library's own encoding is not checked
    // against itself.
    EXPECT_EQ(blockOf(request, WEBDB_PUBLIC_KEY), opensslPublicKey(data("req.der"), "req"));
    // Compared after unwrapping, because SetUp wrapped the key anew and no fixture file holds
    // those wrapped bytes.
    EXPECT_EQ(unwrapped(blockOf(request, WEBDB_PRIVATE_KEY), kRing), data("req.p8"));
    EXPECT_EQ(request->flags, 0);

    for (const KeyRow& row : keyRows()) {
        // Found by label, so the rows need not follow the reversed order of the elements.
        const auto at = std::find(labels.begin(), labels.end(), row.label);
        ASSERT_NE(at, labels.end());
        const _WEBDB* element = elements[size_t(at - labels.begin())];
        SCOPED_TRACE(row.label);
        EXPECT_EQ(blockOf(element, WEBDB_CERTIFICATES), data(row.certificate));
        EXPECT_EQ(blockOf(element, WEBDB_PUBLIC_KEY), opensslPublicKey(data(row.certificate), "x509"));
        x509_certificate certificate;
        decode(data(row.certificate), certificate);
        EXPECT_EQ(blockOf(element, WEBDB_SUBJECT), derOf(certificate.tbsCertificate.subject));
        // The whole flags value is compared, so a bit other than the trusted one would fail here
        // too.
        EXPECT_EQ(element->flags, row.trusted ? WEBDB_FLAG_TRUSTED : 0);
        EXPECT_TRUE(blockOf(element, WEBDB_OPAQUE).empty());
        EXPECT_TRUE(blockOf(element, WEBDB_CRL).empty());
        const Bytes key = blockOf(element, WEBDB_PRIVATE_KEY);
        // An empty file name marks a row without a private key; its element must then count as a
        // pure certificate entry.
        if (*row.clear == 0) {
            EXPECT_TRUE(key.empty());
            EXPECT_TRUE(webdb_isPureCertEntry(element));
        } else {
            EXPECT_EQ(unwrapped(key, kRing), data(row.clear));
            EXPECT_TRUE(underMD2AndDES(key));
        }
    }
    // The later record comes first: "crl two" is at 5 and "crl one" at 6.
    EXPECT_EQ(blockOf(elements[5], WEBDB_CRL), data("crl2.der"));
    EXPECT_EQ(blockOf(elements[6], WEBDB_CRL), data("crl1.der"));
    EXPECT_EQ(elements[6]->flags, 0);
    for (unsigned int i = 0; i < 3; ++i) {
        // The offset 7 is one request, four keys and two CRLs.
        const _WEBDB* element = elements[7 + i];
        EXPECT_EQ(element->flags, WEBDB_FLAG_TRUSTED);
        EXPECT_EQ(blockOf(element, WEBDB_SUBJECT),
                  Bytes(builtIn[i].subject, builtIn[i].subject + builtIn[i].subjectLength));
        EXPECT_EQ(blockOf(element, WEBDB_PUBLIC_KEY),
                  Bytes(builtIn[i].publicKey, builtIn[i].publicKey + builtIn[i].publicKeyLength));
        // A built-in element consists of label, subject and public key; the remaining blocks stay
        // empty.
        for (unsigned int block : {WEBDB_OPAQUE, WEBDB_PRIVATE_KEY, WEBDB_CERTIFICATES, WEBDB_CRL})
            EXPECT_TRUE(blockOf(element, block).empty());
    }
}

// All the writes aim at one path, so the check at the end covers each of them. The expiry 1L << 32
// is 4294967296, one more than 32 bits can hold, and relies on a 64-bit long.
TEST_F(RecordsToKeyRing, ARecordThatCannotBecomeAnElementWritesNothing)
{
    const std::string path = dir.file("out.kyr");
    EXPECT_EQ(WEBDB_WriteX509RecordsToKyrFile(nullptr, kRing, 0, records.keys, records.keyPairs, records.crls),
              TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(WEBDB_WriteX509RecordsToKyrFile(path.c_str(), nullptr, 0, records.keys, records.keyPairs,
                                              records.crls),
              TRVKM_ERR_NULL_PARAMETER);
    // This function returns the key ring itself, so a refusal shows as a null pointer and not as a
    // code.
    EXPECT_EQ(WEBDB_GetKyrData(nullptr, 0, records.keys, records.keyPairs, records.crls), nullptr);
    // An expiry past the format's 32 bits.
    EXPECT_EQ(WEBDB_WriteX509RecordsToKyrFile(path.c_str(), kRing, 1L << 32, records.keys, records.keyPairs,
                                              records.crls),
              TRVKM_ERR_KDB2KYR);
    // A key (the fixtures' own, under another password) the ring's password
    // does not open.
    records.keys.push_back(keyRecord("foreign", "self.der", "self.epki", false, false));
    // One key that does not open is enough: the good records beside it must not reach the disk
    // either.
    EXPECT_EQ(WEBDB_WriteX509RecordsToKyrFile(path.c_str(), kRing, 0, records.keys, records.keyPairs,
                                              records.crls),
              TRVKM_ERR_KDB2KYR);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Each refused call lacks one part of an otherwise complete set: a pointer, a length or the label.
// The last call passes them all.
TEST(PublicKeyElement, NeedsEveryPart)
{
    // An empty DER sequence, the shortest that is well formed, serves as both subject and public
    // key.
    const unsigned char bytes[] = {0x30, 0x00};
    EXPECT_EQ(WEBDB_ConvertPublicKeyToWebdb(nullptr, 2, bytes, 2, "x", 1), nullptr);
    EXPECT_EQ(WEBDB_ConvertPublicKeyToWebdb(bytes, 0, bytes, 2, "x", 1), nullptr);
    EXPECT_EQ(WEBDB_ConvertPublicKeyToWebdb(bytes, 2, nullptr, 2, "x", 1), nullptr);
    EXPECT_EQ(WEBDB_ConvertPublicKeyToWebdb(bytes, 2, bytes, 0, "x", 1), nullptr);
    EXPECT_EQ(WEBDB_ConvertPublicKeyToWebdb(bytes, 2, bytes, 2, nullptr, 1), nullptr);
    // Where char is signed, char(0x81) is -127. The flags must still read back as 0x81 (129), so
    // the value may not be sign-extended on its way into the element.
    _WEBDB* element = WEBDB_ConvertPublicKeyToWebdb(bytes, 2, bytes, 2, "x", char(0x81));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(blockOf(element, WEBDB_LABEL), textBlock("x"));
    EXPECT_EQ(element->flags, 0x81);
    // The element was never put in a list, so the test has to free it.
    webdb_freewebdb(element);
}

}  // namespace
