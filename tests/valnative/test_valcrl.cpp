// One CRL's own checks (openssl ca lists, chain-verify fixtures): the
// issuer's key identifier and key, the dates against a given time, the
// entry for the certificate and the issuing distribution point.
#include "trverrorcodes.h"
#include "trvkryutility.h"
#include "trvvalcert.h"
#include "trvvalcrl.h"
#include "valtest.h"

using namespace valtest;

namespace {

std::unique_ptr<TRVValCRL> crl(const std::string& name)
{
    const auto blocks = fixture::readPem(fixture::path("valnative/" + name), "X509 CRL");
    EXPECT_EQ(blocks.size(), 1u) << name;
    auto list = std::make_unique<CertificateList>();
    EXPECT_EQ(decode(*list, blocks.at(0)), 0) << name;
    return std::make_unique<TRVValCRL>(list.release());
}

TRVValCert wrapped(const std::string& name)
{
    return TRVValCert(certificate(name).release(), 1);
}

const int64_t k2019 = 1546300800;   // 2019-01-01, before thisUpdate (2020-01-01)
const int64_t k2021 = 1609459200;   // 2021-01-01
const int64_t k2051 = 2556144000;   // 2051-01-01, after nextUpdate (2050-01-01)

TEST(ValCRL, IssuerKeyIdentifierAndSignature)
{
    const auto list = crl("crl-ca-revoked.pem");
    const TRVKRYAlgorithmFactory* factory = TRVKRYUtility::getDefaultAlgorithmFactory();
    EXPECT_EQ(list->validateNameChaining(wrapped("ca.pem")), 0);
    EXPECT_EQ(list->validateSignature(wrapped("ca.pem"), factory), 0);
    // Same name, another key: its subject key identifier differs.
    EXPECT_EQ(list->validateNameChaining(wrapped("ca-otherkey.pem")), TRVVAL_ERR_NAME_CHAINING_FAILED);
    EXPECT_EQ(list->validateSignature(wrapped("ca-otherkey.pem"), factory), TRVVAL_ERR_SIGNATURE_MISMATCH);
    EXPECT_EQ(list->validateInnerOuterSignatureAlgorithm(), 0);
    EXPECT_EQ(list->validateVersion(), 0);
}

TEST(ValCRL, DatesAndEntries)
{
    const auto list = crl("crl-ca-revoked.pem");
    EXPECT_EQ(list->validateValidityTimeFrameAt(k2019), TRVVAL_ERR_CRL_NOT_YET_VALID);
    EXPECT_EQ(list->validateValidityTimeFrameAt(k2021), 0);
    EXPECT_EQ(list->validateValidityTimeFrameAt(k2051), TRVVAL_ERR_CRL_EXPIRED);
    EXPECT_EQ(crl("crl-ca-expired.pem")->validateValidityTimeFrameAt(k2051), TRVVAL_ERR_CRL_EXPIRED);
    // Revoked when the fixtures were made: not yet in 2021.
    EXPECT_EQ(list->validateCertificateListedAt(wrapped("leaf-cdp.pem"), k2051), 0);
    EXPECT_EQ(list->validateCertificateListedAt(wrapped("leaf-cdp.pem"), k2021), TRVVAL_ERR_CERT_NOT_IN_CHAIN);
    EXPECT_EQ(list->validateCertificateListedAt(wrapped("leaf-cdp-uri.pem"), k2051), TRVVAL_ERR_CERT_NOT_IN_CHAIN);
    EXPECT_EQ(crl("crl-ca-empty.pem")->validateCertificateListedAt(wrapped("leaf-cdp.pem"), k2051), TRVVAL_ERR_CERT_NOT_IN_CHAIN);
}

TEST(ValCRL, IssuingDistributionPointNamesTheEntryAsked)
{
    const auto ca = certificate("ca.pem");
    const auto root = certificate("root.pem");
    EXPECT_EQ(crl("crl-ca-revoked.pem")->validateExtensions(ca->tbsCertificate.subject), 0);
    EXPECT_EQ(crl("crl-ca-revoked.pem")->validateExtensions(root->tbsCertificate.subject), TRVVAL_ERR_DIST_PTS_DONT_MATCH);
    EXPECT_EQ(crl("crl-ca-otheridp.pem")->validateExtensions(ca->tbsCertificate.subject), TRVVAL_ERR_DIST_PTS_DONT_MATCH);
    // Without the extension any name will do.
    EXPECT_EQ(crl("crl-ca-empty.pem")->validateExtensions(root->tbsCertificate.subject), 0);
}

}  // namespace
