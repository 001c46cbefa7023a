// Certificates a CA made: its own stored as a trusted root, and the one it
// signed (openssl x509 -req -CA) for one of the database's own requests
// received onto the request's private key.
#include "fixturefile.h"
#include "keydbfixture.h"
#include "trvasnkeypairrecord.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkmcms.h"
#include "trvkmdn.h"
#include "trvkmreceive.h"

#include <fstream>
#include <memory>

using namespace receipt;

namespace {

// The usual path is storeRoot(), request(), signedByRoot() and receive(). The root has to be
// stored before receive(), or the issued certificate has no chain.
class Receipt : public KeyDbTest {
protected:
    void storeRoot()
    {
        const Bytes root = data("root.der");
        ASSERT_EQ(TRVKM_StoreCACert(handle, root.data(), unsigned(root.size()), "root"), 0);
    }

    // A new request of the database (its DER).
    Bytes request(const std::string& label)
    {
        // The name's fields take non-const char pointers, so the texts live in local strings that
        // last until the call returns.
        TRVKM_DNItem subject = {};
        std::string commonName = "receipt " + label;
        std::string country = "US";
        subject.commonName = commonName.data();
        subject.countryName = country.data();
        unsigned char* der = nullptr;
        unsigned int length = 0;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // one. The call also leaves a pending request under the label.
        EXPECT_EQ(TRVKM_CreateNewCertReq(handle, label.c_str(), 1024, &subject, nullptr, &der, &length), 0);
        // The bytes are copied out first, as the buffer belongs to the library's allocator and
        // goes back through TRVKM_Free.
        Bytes result(der, der + length);
        TRVKM_Free(der);
        return result;
    }

    // The request signed by the fixture root with openssl.
    Bytes signedByRoot(const Bytes& request, int serial)
    {
        // The names are fixed, so each call overwrites the files of the one before.
        const std::string in = dir.file("req.der"), out = dir.file("cert.der");
        // The temporary stream closes at the end of the statement, so the request is completely on
        // disk before openssl reads it.
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(request.data()), request.size());
        const CommandResult run = runCommand(
            openssl({"x509", "-req", "-inform", "DER", "-in", in, "-CA", fixture::path("trvkmlib/receipt/root.pem"),
                     "-CAkey", fixture::path("trvkmlib/receipt/root.key.pem"), "-sha1", "-days", "365",
                     "-set_serial", std::to_string(serial), "-outform", "DER", "-out", out}),
            {}, true);
        EXPECT_EQ(run.status, 0) << std::string(run.out.begin(), run.out.end());
        return fixture::readBytes(out);
    }

    // The wrapped private key of the pending request of the label.
    Bytes pendingKey(const std::string& label)
    {
        std::unique_ptr<TRVASNKeyPairRecord> pending(KMCMS_GetKeyPairByLabel(manager(), label.c_str()));
        if (!pending)
            return {};
        // This is the encoding of the key still in its encrypted form, the same form that
        // Row::privateKey holds, so the two can be compared byte by byte.
        const TRVBuffer der = TRVASNUtility::getDEREncoding(pending->getKeyPair().privateKeyInfo);
        return Bytes(der.getValue(), der.getValue() + der.getLength());
    }

    // No label is passed: the library finds the pending request by the certificate's public key,
    // and the stored record gets the request's label.
    int receive(const Bytes& certificate, TRVKM_BOOL setAsDefault)
    {
        return TRVKM_ReceiveCert(handle, certificate.data(), unsigned(certificate.size()), setAsDefault);
    }

    static unsigned int defaults(const std::vector<Row>& rows)
    {
        unsigned int count = 0;
        // The flag adds 0 or 1.
        for (const Row& row : rows)
            count += row.isDefault;
        return count;
    }
};

TEST_F(Receipt, ACACertificateIsStoredOnceTrustedNotDefault)
{
    const Bytes root = data("root.der");
    storeRoot();
    const std::vector<Row> stored = rows();
    // One record in all, since none of the built-in roots is valid any more and a new database
    // starts empty.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].label, "root");
    EXPECT_TRUE(stored[0].trusted);
    EXPECT_FALSE(stored[0].isDefault);
    EXPECT_EQ(stored[0].flags, 1);
    EXPECT_EQ(stored[0].certificate, root);
    EXPECT_TRUE(stored[0].privateKey.empty());
    // Again, under its label or another: the database holds it already.
    EXPECT_EQ(TRVKM_StoreCACert(handle, root.data(), unsigned(root.size()), "root"),
              TRVKM_ERR_DATABASE_DUPLICATE_KEY);
    EXPECT_EQ(TRVKM_StoreCACert(handle, root.data(), unsigned(root.size()), "root again"),
              TRVKM_ERR_DATABASE_DUPLICATE_KEY);
    // The rows are compared whole, record ID included, so neither refusal may touch the stored
    // record.
    EXPECT_EQ(rows(), stored);
}

// openssl's DSA CA (1024-bit p, 160-bit q, dsaWithSHA1 and the key under
// the X9.57 identifiers) is self-signed, stored as a trust point and
// validates; one with a 224-bit q is none of these.
TEST_F(Receipt, AnOpensslDSACertificateIsATrustPoint)
{
    const Bytes dsa = fixture::readBytes(fixture::path("kryutility/self-dsa.der"));
    const Bytes q224 = fixture::readBytes(fixture::path("kryutility/self-dsa-q224.der"));
    TRVKM_BOOL selfSigned = 0;
    ASSERT_EQ(TRVKM_IsSelfSignedCert(dsa.data(), unsigned(dsa.size()), &selfSigned), 0);
    EXPECT_EQ(selfSigned, 1);
    ASSERT_EQ(TRVKM_StoreCACert(handle, dsa.data(), unsigned(dsa.size()), "dsa root"), 0);
    // In the chain format a big-endian length of three bytes precedes the certificate: 837 bytes,
    // 0x345, would give 00 03 45.
    Bytes chain = {static_cast<unsigned char>(dsa.size() >> 16), static_cast<unsigned char>(dsa.size() >> 8),
                   static_cast<unsigned char>(dsa.size())};
    chain.insert(chain.end(), dsa.begin(), dsa.end());
    TRVKM_BOOL valid = 0;
    EXPECT_EQ(TRVKM_ValidateCertChain(handle, chain.data(), unsigned(chain.size()), &valid), 0);
    EXPECT_EQ(valid, 1);

    // The key is declined as the provider declines it everywhere.
    EXPECT_EQ(TRVKM_IsSelfSignedCert(q224.data(), unsigned(q224.size()), &selfSigned),
              TRVKM_ERR_CRYPTO_UNSUPPORTED_ALGORITHM);
    // The call before left 1 here, so 0 shows that a failing call clears the result.
    EXPECT_EQ(selfSigned, 0);
    EXPECT_NE(TRVKM_StoreCACert(handle, q224.data(), unsigned(q224.size()), "q224 root"), 0);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(Receipt, TheIssuedCertificateTakesThePendingKey)
{
    storeRoot();
    const Bytes certificate = signedByRoot(request("mine"), 7);
    // Read before the certificate is received, because the pending record is gone afterwards.
    const Bytes wrapped = pendingKey("mine");
    // Without this check an empty key on both sides would pass the comparison below.
    ASSERT_FALSE(wrapped.empty());
    ASSERT_EQ(pendingRequests(), 1u);
    ASSERT_EQ(receive(certificate, 1), 0);
    EXPECT_EQ(pendingRequests(), 0u);
    // Kept in a variable because rowOf() returns a pointer into it.
    const std::vector<Row> stored = rows();
    const Row* mine = rowOf(stored, "mine");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->certificate, certificate);
    EXPECT_EQ(mine->privateKey, wrapped);
    EXPECT_TRUE(mine->trusted);
    EXPECT_TRUE(mine->isDefault);
    EXPECT_EQ(defaults(stored), 1u);
    // Received once: the request is gone.
    EXPECT_EQ(receive(certificate, 1), TRVKM_ERR_REQKEY_FOR_CERT_NULL);
}

TEST_F(Receipt, DefaultOnlyWhenAskedAndThenTheOnlyOne)
{
    storeRoot();
    // The steps build on each other in one database. The first leaves no default, the second and
    // third each take the flag from the record before, and the fourth, which doesn't ask, leaves
    // it with the third.
    const struct {
        const char* label;
        TRVKM_BOOL setAsDefault;
        const char* defaultAfter;
    } steps[] = {
        {"first", 0, nullptr},
        {"second", 1, "second"},
        {"third", 2, "third"},  // any non-zero value asks for it
        {"fourth", 0, "third"},
    };
    // Incremented before use, so the four certificates have the serial numbers 11 to 14.
    int serial = 10;
    for (const auto& step : steps) {
        ASSERT_EQ(receive(signedByRoot(request(step.label), ++serial), step.setAsDefault), 0) << step.label;
        const std::vector<Row> stored = rows();
        // No default is expected only after the first step; from then on there is exactly one.
        EXPECT_EQ(defaults(stored), step.defaultAfter != nullptr ? 1u : 0u) << step.label;
        if (step.defaultAfter != nullptr) {
            const Row* row = rowOf(stored, step.defaultAfter);
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(row->isDefault) << step.label;
        }
    }
}

TEST_F(Receipt, NothingChangesForAKeyWithoutARequest)
{
    storeRoot();
    // The request's bytes are not needed. It is there so that a pending request exists whose key
    // is not the stranger's.
    request("mine");
    const std::vector<Row> before = rows();
    EXPECT_EQ(receive(data("stranger-later.der"), 1), TRVKM_ERR_REQKEY_FOR_CERT_NULL);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(pendingRequests(), 1u);
}

TEST_F(Receipt, AFailedInsertionKeepsTheRequest)
{
    // No trusted root of the issuer in the database: no chain.
    const Bytes certificate = signedByRoot(request("mine"), 7);
    // Validation fails before anything is stored, and the pending request with its private key
    // stays for a later attempt.
    EXPECT_EQ(receive(certificate, 1), TRVKM_ERR_VALIDATION);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(pendingRequests(), 1u);
    // The request's label taken by a certificate stored meanwhile.
    storeRoot();
    // The same certificate validates now that the root is stored, so the next refusal can only
    // come from the label. The record goes in directly, without validation.
    insertRecord(data("leaf-old.der"), {}, "mine", 1);
    const std::vector<Row> before = rows();
    EXPECT_EQ(receive(certificate, 1), TRVKM_ERR_DATABASE_DUPLICATE_KEY);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(pendingRequests(), 1u);
}

TEST_F(Receipt, Arguments)
{
    const Bytes root = data("root.der");
    const unsigned int n = unsigned(root.size());
    EXPECT_EQ(TRVKM_StoreCACert(0, root.data(), n, "root"), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(TRVKM_StoreCACert(handle, root.data(), n, nullptr), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_StoreCACert(handle, nullptr, n, "root"), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_StoreCACert(handle, root.data(), 0, "root"), TRVKM_ERR_NULL_PARAMETER);
    // A handle that was not opened gives the same code as zero.
    EXPECT_EQ(TRVKM_StoreCACert(handle + 1000, root.data(), n, "root"), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(TRVKM_ReceiveCert(0, root.data(), n, 1), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(TRVKM_ReceiveCert(handle, nullptr, n, 1), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_ReceiveCert(handle, root.data(), 0, 1), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_ReceiveCert(handle + 1000, root.data(), n, 1), TRVKM_ERR_INVALID_DB_HANDLE);
    // A SEQUENCE of three bytes that holds the INTEGER 1: correct DER but no certificate, so it
    // passes the argument checks and fails in decoding.
    const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(TRVKM_StoreCACert(handle, junk.data(), unsigned(junk.size()), "junk"), TRVKM_ERR_ASN);
    EXPECT_EQ(TRVKM_ReceiveCert(handle, junk.data(), unsigned(junk.size()), 1), TRVKM_ERR_ASN);
    // None of the refused calls may have left a record behind.
    EXPECT_TRUE(rows().empty());
}

}  // namespace
