// Signatures over data and certificates against openssl: openssl dgst
// -sign output and -verify, openssl req -x509 self-signed certificates (RSA
// and DSA) and a leaf issued by a CA (tests/data/kryutility).
#include "asn_bitstring.h"
#include "commandrunner.h"
#include "privatekeyinfo.h"
#include "subjectpublickeyinfo.h"
#include "scratchdir.h"
#include "toolboxtest.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvkryexception.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace toolboxtest;
using U = TRVKRYUtility;

namespace {

// Sets the identifier alone and leaves the parameters as they were, so a fresh AlgorithmIdentifier
// ends up with none. N comes from the array, which keeps the arc count right.
template <size_t N>
void setAlgorithm(AlgorithmIdentifier& algorithm, const TRVASNOID::arc_t (&arcs)[N])
{
    ASSERT_EQ(algorithm.algorithm.set_value(arcs, N), 0);
}

// SHA-256 with RSA from PKCS #1: a real algorithm that the toolbox's table doesn't hold, used
// where a refusal is expected.
const TRVASNOID::arc_t kSHA256WithRSA[] = {1, 2, 840, 113549, 1, 1, 11};

// Gives each test a matching RSA key pair, decoded afresh, and the data that openssl signed.
class ToolboxSignatures : public ::testing::Test {
protected:
    void SetUp() override
    {
        decode(fixtureBytes("rsa-1024.p8"), privateKey_);
        decode(fixtureBytes("rsa-1024.spki"), publicKey_);
    }

    PrivateKeyInfo privateKey_{ASN_SENSITIVE};
    SubjectPublicKeyInfo publicKey_;
    const Bytes data_ = fixtureBytes("signed.txt");
};

TEST_F(ToolboxSignatures, SignaturesAreOpensslsAndVerify)
{
    const struct {
        const char* digest;
        // The arrays become plain pointers in this table and lose their length, so the call below
        // passes 7 by hand. A row whose identifier has another number of arcs would need its own
        // count.
        const TRVASNOID::arc_t* arcs;
    } rows[] = {{"sha1", TRVASNOID::VALUE_SHA1WithRSASignature}, {"md5", TRVASNOID::VALUE_MD5WithRSASignature}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.digest);
        AlgorithmIdentifier algorithm;
        ASSERT_EQ(algorithm.algorithm.set_value(r.arcs, 7), 0);
        asn_bitstring signature;
        // RSA signatures with PKCS #1 v1.5 padding have no random part, so the result can be
        // compared with openssl's byte for byte.
        U::signData(privateKey_, algorithm, view(data_), signature, nullptr);
        const Bytes expected = fixtureBytes(std::string("signed.") + r.digest + ".sig");
        const unsigned char* value = nullptr;
        unsigned long bits = 0;
        ASSERT_EQ(signature.get_value(value, bits), 0);
        // The length of a bit string is in bits: 1024 for this key, or 128 bytes, hence the
        // division by 8 below.
        EXPECT_EQ(bits, 1024u);
        EXPECT_EQ(Bytes(value, value + bits / 8), expected);

        asn_bitstring theirs;
        U::convertBitString(view(expected), theirs);
        EXPECT_TRUE(U::verifyData(publicKey_, algorithm, view(data_), theirs, nullptr));
        // Flips one bit in the first, middle and last byte, 0, 64 and 127 of 128. Each round
        // starts from a new copy, so just one bit is wrong at a time.
        for (size_t at : {size_t(0), expected.size() / 2, expected.size() - 1}) {
            Bytes flipped = expected;
            flipped[at] ^= 0x01;
            U::convertBitString(view(flipped), theirs);
            // Starts as true so that a call that throws, and so never assigns it, fails the second
            // check too.
            bool verified = true;
            // A signature that doesn't match is an ordinary answer of false. Exceptions are kept
            // for keys and algorithms that can't be used.
            EXPECT_NO_THROW(verified = U::verifyData(publicKey_, algorithm, view(data_), theirs, nullptr));
            EXPECT_FALSE(verified) << "byte " << at;
        }
    }
}

TEST_F(ToolboxSignatures, AlgorithmsOutsideTheTableAreRefused)
{
    AlgorithmIdentifier sha256;
    setAlgorithm(sha256, kSHA256WithRSA);
    asn_bitstring signature;
    EXPECT_EQ(raisedCode([&] { U::signData(privateKey_, sha256, view(data_), signature, nullptr); }),
              TRVKRY_ERR_INVALID_ALGORITHM);
    const unsigned char* value = nullptr;
    unsigned long bits = 0;
    // Reading a bit string that was never set returns non-zero, which shows that signData refused
    // the algorithm before it touched its output.
    EXPECT_NE(signature.get_value(value, bits), 0) << "the output was written";

    // A key that is neither RSA nor DSA is reported first.
    SubjectPublicKeyInfo ec;
    decode(fixtureBytes("dsa-1024.spki"), ec);
    const TRVASNOID::arc_t ecPublicKey[] = {1, 2, 840, 10045, 2, 1};
    setAlgorithm(ec.algorithm, ecPublicKey);
    // Key and signature algorithm are both unusable here. The message names the key, so the key is
    // looked at first.
    EXPECT_EQ(raisedMessage([&] { U::verifyData(ec, sha256, view(data_), signature, nullptr); }),
              "asnKey contains invalid key algorithm");
}

// One verification object checks one key's signatures one after another,
// a refused signature not spoiling the next; outside the table it raises.
TEST_F(ToolboxSignatures, AVerificationObjectChecksManySignatures)
{
    AlgorithmIdentifier sha1;
    setAlgorithm(sha1, TRVASNOID::VALUE_SHA1WithRSASignature);
    const TRVKRYKey key = U::convertPublicKey(publicKey_);
    // The caller owns the returned object and has to delete it, which the unique_ptr does on any
    // way out of the test.
    const std::unique_ptr<TRVKRYVerificationAlgorithm> verifier(U::newVerificationAlgorithm(key, sha1, nullptr));
    ASSERT_NE(verifier, nullptr);
    const Bytes good = fixtureBytes("signed.sha1.sig");
    Bytes flipped = good;
    flipped[flipped.size() / 2] ^= 0x01;
    const Bytes other = text("other data");
    // The order matters: a good signature, two refused ones, then the good one again. The last
    // call would fail if digest or key state were carried over from a refusal.
    EXPECT_TRUE(verifier->verifyData(view(data_), view(good)));
    EXPECT_FALSE(verifier->verifyData(view(data_), view(flipped)));
    EXPECT_FALSE(verifier->verifyData(view(other), view(good)));
    EXPECT_TRUE(verifier->verifyData(view(data_), view(good)));

    AlgorithmIdentifier sha256;
    setAlgorithm(sha256, kSHA256WithRSA);
    // The call is expected to raise. The delete is there so that nothing leaks should it return an
    // object instead.
    EXPECT_EQ(raisedCode([&] { delete U::newVerificationAlgorithm(key, sha256, nullptr); }),
              TRVKRY_ERR_INVALID_ALGORITHM);
}

// The provider reads DSA keys under the X9.57 identifier openssl writes.
TEST_F(ToolboxSignatures, DSASignaturesRoundTrip)
{
    // The keys are built straight from the fixture DER without the conversion functions, so the
    // provider gets the encoding exactly as openssl wrote it.
    const TRVKRYKey privateKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_DSA,
                               TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER, view(fixtureBytes("dsa-1024.p8")));
    const TRVKRYKey publicKey(TRVKRYKey::TYPE_PUBLIC, TRVKRYKey::ALGORITHM_DSA,
                              TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, view(fixtureBytes("dsa-1024.spki")));
    // DSA uses a number of its own for each signature, so there is no fixed value to compare with;
    // the signature is checked by verifying it.
    const TRVBuffer signature = U::signData_SHA1WithDSA(privateKey, view(data_), nullptr);
    EXPECT_TRUE(U::verifyData_SHA1WithDSA(publicKey, view(data_), signature.get(), nullptr));
    const Bytes other = text("other data");
    EXPECT_FALSE(U::verifyData_SHA1WithDSA(publicKey, view(other), signature.get(), nullptr));
}

// openssl's DSA key under its X9.57 identifiers and under the OIW key
// identifier: a signature through the toolbox verifies with openssl dgst.
TEST_F(ToolboxSignatures, DSASignaturesVerifyInOpenssl)
{
    trvtest::ScratchDir dir;
    const std::string message = dir.file("signed.txt"), sig = dir.file("dsa.sig");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before openssl opens it. Binary mode keeps line ends from being translated, which would
    // change the signed bytes.
    std::ofstream(message, std::ios::binary) << std::string(data_.begin(), data_.end());
    AlgorithmIdentifier dsaWithSHA1;
    setAlgorithm(dsaWithSHA1, TRVASNOID::VALUE_SHA1WithDSASignature);
    const TRVASNOID::arc_t oiwDSA[] = {1, 3, 14, 3, 2, 12};
    for (const bool oiw : {false, true}) {
        SCOPED_TRACE(oiw ? "OIW" : "X9.57");
        PrivateKeyInfo key(ASN_SENSITIVE);
        decode(fixtureBytes("dsa-1024.p8"), key);
        if (oiw)
            setAlgorithm(key.privateKeyAlgorithm, oiwDSA);
        asn_bitstring signature;
        U::signData(key, dsaWithSHA1, view(data_), signature, nullptr);
        const TRVBuffer value = U::convertBitString(signature);
        // Opening the file truncates it, so the second round doesn't leave bytes of the first
        // signature behind.
        std::ofstream(sig, std::ios::binary) << std::string(value.getValue(), value.getValue() + value.getLength());
        // openssl gets the untouched public key in both rounds. The identifier only names the
        // algorithm, so a signature made under the OIW one must still match it.
        const CommandResult check = runCommand(openssl({"dgst", "-sha1", "-keyform", "DER", "-verify",
                                                        fixture::path("kryutility/dsa-1024.spki"), "-signature", sig,
                                                        message}));
        EXPECT_EQ(check.status, 0) << std::string(check.out.begin(), check.out.end());
        SubjectPublicKeyInfo publicKey;
        decode(fixtureBytes("dsa-1024.spki"), publicKey);
        EXPECT_TRUE(U::verifyData(publicKey, dsaWithSHA1, view(data_), signature, nullptr));
    }
}

// A q of other than 160 bits is declined on every path: signing, verifying
// and the self-signed check give the same answer.
TEST_F(ToolboxSignatures, DSAKeysOfAnotherSubprimeAreDeclined)
{
    PrivateKeyInfo key(ASN_SENSITIVE);
    // This key has a subprime of 224 bits, where SHA-1 gives a digest of 160.
    decode(fixtureBytes("dsa-2048-224.p8"), key);
    AlgorithmIdentifier dsaWithSHA1;
    setAlgorithm(dsaWithSHA1, TRVASNOID::VALUE_SHA1WithDSASignature);
    asn_bitstring signature;
    EXPECT_EQ(raisedCode([&] { U::signData(key, dsaWithSHA1, view(data_), signature, nullptr); }),
              TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
    x509_certificate certificate;
    decode(fixtureBytes("self-dsa-q224.der"), certificate);
    // A certificate signature covers the DER of its tbsCertificate, so that part is encoded again
    // to get the signed bytes.
    const TRVBuffer signedPart = TRVASNUtility::getDEREncoding(certificate.tbsCertificate);
    EXPECT_EQ(raisedCode([&] {
                  U::verifyData(certificate.tbsCertificate.subjectPublicKeyInfo, certificate.signatureAlgorithm,
                                signedPart.get(), certificate.signature, nullptr);
              }),
              TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
    // The same certificate makes verifyData raise, but isSelfSigned answers false, so its callers
    // can't tell a declined key from a wrong signature.
    EXPECT_FALSE(U::isSelfSigned(certificate, nullptr));
}

class ToolboxCertificates : public ::testing::Test {
protected:
    static void read(const char* name, x509_certificate& certificate) { decode(fixtureBytes(name), certificate); }
};

TEST_F(ToolboxCertificates, SelfSignedByOpenssl)
{
    for (const char* name : {"self-sha1.der", "self-md5.der", "ca.der", "self-dsa.der"}) {
        x509_certificate certificate;
        read(name, certificate);
        EXPECT_TRUE(U::isSelfSigned(certificate, nullptr)) << name;
        // A null factory and the default factory passed explicitly must give the same answer.
        EXPECT_TRUE(U::isSelfSigned(certificate, U::getDefaultAlgorithmFactory())) << name;
    }
}

TEST_F(ToolboxCertificates, LeafIsSignedByItsCAOnly)
{
    x509_certificate leaf, ca, other;
    read("leaf.der", leaf);
    read("ca.der", ca);
    read("self-sha1.der", other);
    EXPECT_TRUE(U::isSignedBy(leaf, ca, nullptr));
    EXPECT_FALSE(U::isSelfSigned(leaf, nullptr));
    // The other certificate is itself valid, but its key didn't sign the leaf. The next line swaps
    // the roles: the leaf's key didn't sign the CA either.
    EXPECT_FALSE(U::isSignedBy(leaf, other, nullptr));
    EXPECT_FALSE(U::isSignedBy(ca, leaf, nullptr));
}

TEST_F(ToolboxCertificates, SHA256CertificateIsRefusedWithoutRaisingFromIsSignedBy)
{
    x509_certificate certificate;
    read("self-sha256.der", certificate);
    const TRVBuffer signedPart = TRVASNUtility::getDEREncoding(certificate.tbsCertificate);
    // verifyData reports the unknown algorithm by raising, while isSignedBy below turns the same
    // case into false.
    EXPECT_EQ(raisedCode([&] {
                  U::verifyData(certificate.tbsCertificate.subjectPublicKeyInfo, certificate.signatureAlgorithm,
                                signedPart.get(), certificate.signature, nullptr);
              }),
              TRVKRY_ERR_INVALID_ALGORITHM);
    // Starts as true, so the check after it can't pass just because the call failed to assign a
    // result.
    bool signedBy = true;
    EXPECT_NO_THROW(signedBy = U::isSignedBy(certificate, certificate, nullptr));
    EXPECT_FALSE(signedBy);
    EXPECT_FALSE(U::isSelfSigned(certificate, nullptr));
}

TEST_F(ToolboxCertificates, OnlyTheOuterAlgorithmOIDCounts)
{
    x509_certificate certificate;
    read("self-sha1.der", certificate);
    const TRVBuffer signedPart = TRVASNUtility::getDEREncoding(certificate.tbsCertificate);
    // Parameters absent instead of NULL: the same answer.
    AlgorithmIdentifier bare;
    setAlgorithm(bare, TRVASNOID::VALUE_SHA1WithRSASignature);
    EXPECT_TRUE(U::verifyData(certificate.tbsCertificate.subjectPublicKeyInfo, bare, signedPart.get(),
                              certificate.signature, nullptr));
    // Another outer OID is what is checked, whatever the inner one says.
    setAlgorithm(certificate.signatureAlgorithm, TRVASNOID::VALUE_MD5WithRSASignature);
    // The key, the signature and the signed part, with its inner SHA-1 identifier, are unchanged.
    // Checked as MD5, the signature no longer fits.
    EXPECT_FALSE(U::isSelfSigned(certificate, nullptr));
}

// A signature remembered as verified answers only for the same key,
// algorithm, signature and signed bytes: a change to any of them is checked
// afresh and fails.
TEST_F(ToolboxCertificates, ARememberedSignatureAnswersOnlyForItsOwnBytes)
{
    x509_certificate original, other;
    read("self-sha1.der", original);
    read("ca.der", other);
    // This has to come first: it gets the signature verified, and so remembered, before the
    // changed copies below are tried. An ASSERT is used because they would prove nothing without
    // it.
    ASSERT_TRUE(U::isSelfSigned(original, nullptr));
    Bytes flipped = fixtureBytes("self-sha1.der");
    // The signature value is the last field of a certificate, so the final byte belongs to it and
    // the flipped copy still decodes.
    flipped.back() ^= 0x01;
    x509_certificate badSignature, otherSerial, otherAlgorithm;
    decode(flipped, badSignature);
    read("self-sha1.der", otherSerial);
    // A new serial number changes the signed bytes while key, algorithm and signature remain as
    // they were.
    ASSERT_EQ(otherSerial.tbsCertificate.serialNumber.set_value(424242L), 0);
    read("self-sha1.der", otherAlgorithm);
    setAlgorithm(otherAlgorithm.signatureAlgorithm, TRVASNOID::VALUE_MD5WithRSASignature);
    // Each row differs from the verified original in one respect only, so an answer that ignored
    // that part would come back true. The last row keeps the certificate and changes only the
    // issuer whose key is used.
    const struct {
        const char* change;
        const x509_certificate& certificate;
        const x509_certificate& issuer;
    } rows[] = {{"signature", badSignature, badSignature},
                {"signed bytes", otherSerial, otherSerial},
                {"algorithm", otherAlgorithm, otherAlgorithm},
                {"issuer key", original, other}};
    for (const auto& row : rows)
        EXPECT_FALSE(U::isSignedBy(row.certificate, row.issuer, nullptr)) << row.change;
    // The refusals must not have disturbed the answer for the original.
    EXPECT_TRUE(U::isSelfSigned(original, nullptr));
}

// Many threads check certificates at once, each its own decoded copies:
// the remembered signatures and the provider's kept keys are shared.
TEST(SignatureCacheThreads, ManyThreadsGetTheSingleThreadAnswers)
{
    // True and false answers are mixed, and the leaf appears with both its right and a wrong
    // issuer, so a result remembered for one pair and given to another would be counted.
    const struct {
        const char* certificate;
        const char* issuer;
        bool signedBy;
    } rows[] = {{"self-sha1.der", "self-sha1.der", true},
                {"leaf.der", "ca.der", true},
                {"leaf.der", "self-sha1.der", false},
                {"ca.der", "ca.der", true},
                {"self-md5.der", "self-md5.der", true},
                {"ca.der", "leaf.der", false}};
    // Threads add to an atomic counter, and the one check is made after they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Eight threads each go through the 6 rows 10 times, 480 checks in total.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round)
                for (const auto& row : rows) {
                    // Certificates are decoded anew for each check, so no ASN.1 object is used by
                    // two threads and only the toolbox's own shared state is put under load.
                    x509_certificate certificate, issuer;
                    decode(fixtureBytes(row.certificate), certificate);
                    decode(fixtureBytes(row.issuer), issuer);
                    if (U::isSignedBy(certificate, issuer, nullptr) != row.signedBy)
                        ++wrong;
                }
        });
    // The threads hold references to the local table and counter, so they must be joined before
    // these go out of scope. Destroying a thread that is still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
