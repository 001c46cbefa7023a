// Renewed certificates: which certificates count as renewals of a stored
// one, and what putting one in place changes.
#include "fixturefile.h"
#include "keydbfixture.h"
#include "trvkmreceive.h"

using namespace receipt;

namespace {

class Renewal : public KeyDbTest {
protected:
    void SetUp() override
    {
        KeyDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        insertRecord(data("root.der"), {}, "root", 1);
        insertRecord(data("other-root.der"), {}, "other root", 1);
        privateKey = fixture::readBytes(fixture::path("trvkmlib/md2des.epki"));
        // The key's records: a certificate alone, then two with the private
        // key, all from the same CA.
        insertRecord(data("leaf-same.der"), {}, "alone", 1);
        insertRecord(data("leaf-old.der"), privateKey, "leaf", 1 | 2 | 8);
        insertRecord(data("leaf-earlier-end.der"), privateKey, "second", 1);
    }

    int renew(const Bytes& certificate)
    {
        return TRVKM_RenewCert(handle, certificate.data(), unsigned(certificate.size()));
    }

    int isRenewal(const Bytes& certificate, TRVKM_BOOL& result)
    {
        result = 7;
        return TRVKM_CheckCertAsRenewal(handle, certificate.data(), unsigned(certificate.size()), &result);
    }

    Bytes privateKey;
};

TEST_F(Renewal, LaterStartAndEndOfTheSameKeyAndIssuer)
{
    const struct {
        const char* file;
        TRVKM_BOOL renewal;
    } cases[] = {
        {"leaf-later.der", 1},
        {"leaf-same.der", 0},          // the same dates
        {"leaf-earlier-end.der", 0},   // starts later, ends earlier
        {"leaf-other-issuer.der", 0},  // later dates, another CA
        {"stranger-later.der", 0},     // later dates, another key
        {"leaf-old.der", 0},           // itself
    };
    for (const auto& c : cases) {
        TRVKM_BOOL result = 7;
        EXPECT_EQ(isRenewal(data(c.file), result), 0) << c.file;
        EXPECT_EQ(result, c.renewal) << c.file;
    }
}

TEST_F(Renewal, TheFirstRecordWithAPrivateKeyTakesTheCertificate)
{
    const std::vector<Row> before = rows();
    const Bytes later = data("leaf-later.der");
    ASSERT_EQ(renew(later), 0);
    std::vector<Row> expected = before;
    for (Row& row : expected)
        if (row.label == "leaf")
            row.certificate = later;  // key, label, flags and record ID stay
    EXPECT_EQ(rows(), expected);
}

TEST_F(Renewal, NothingChangesWithoutAValidMatchingCertificate)
{
    const std::vector<Row> before = rows();
    // Badly signed: refused on validation.
    EXPECT_EQ(renew(data("leaf-bad-signature.der")), TRVKM_ERR_VALIDATION_KEY_SIGNATURE);
    // Valid, but no record of that key, or of that key from that CA.
    EXPECT_EQ(renew(data("stranger-later.der")), 0);
    EXPECT_EQ(renew(data("leaf-other-issuer.der")), 0);
    EXPECT_EQ(rows(), before);
    const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(renew(junk), TRVKM_ERR_ASN);
    EXPECT_EQ(TRVKM_RenewCert(0, junk.data(), 5), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(TRVKM_RenewCert(handle, nullptr, 5), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_RenewCert(handle, junk.data(), 0), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_RenewCert(handle + 1000, junk.data(), 5), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(rows(), before);
}

TEST_F(Renewal, CheckArguments)
{
    const Bytes later = data("leaf-later.der");
    TRVKM_BOOL result = 7;
    EXPECT_EQ(TRVKM_CheckCertAsRenewal(0, later.data(), unsigned(later.size()), &result),
              TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(TRVKM_CheckCertAsRenewal(handle, nullptr, unsigned(later.size()), &result), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_CheckCertAsRenewal(handle, later.data(), 0, &result), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_CheckCertAsRenewal(handle, later.data(), unsigned(later.size()), nullptr),
              TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_CheckCertAsRenewal(handle + 1000, later.data(), unsigned(later.size()), &result),
              TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(result, 7);
    // Bytes that are not a certificate: an ASN.1 code, no renewal.
    const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(isRenewal(junk, result), TRVKM_ERR_ASN);
    EXPECT_EQ(result, 0);
}

}  // namespace
