// The certificate-block splitter over every DER length form, and the
// placeholder public keys a written key ring carries.
#include "asn_x500name.h"
#include "commandrunner.h"
#include "keyringtest.h"
#include "trvasncertificatecontainer.h"
#include "trvasnutility.h"
#include "trvkmguard.h"

using namespace keyringtest;

namespace {

// Encodes a decoded certificate back to DER, so the split test can join the results and compare
// them with the block it fed in; a lost, changed or reordered certificate then shows as a
// difference.
Bytes derOf(const x509_certificate& certificate)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(certificate);
    return Bytes(der.getValue(), der.getValue() + der.getLength());
}

// The parts of a row are joined in order into one block. A refused row expects a count of 0 even
// where its first part is a good certificate.
struct Split {
    const char* name;
    std::vector<std::string> parts;  // fixture names, or hex bytes starting with "="
    int result;                      // through the library's error mapping
    unsigned int count;
};

// The first character picks the source: "=30" is the single byte 0x30, "-keyring/huge.der" is that
// fixture cut by one byte, so its outer length claims one byte more than is left, and other text
// names a whole fixture.
Bytes part(const std::string& source)
{
    if (source[0] == '=')
        return fixture::fromHex(source.substr(1));
    if (source[0] == '-') {  // a fixture less its last byte
        Bytes bytes = data(source.substr(1));
        bytes.pop_back();
        return bytes;
    }
    return data(source);
}

TEST(KeyRingCertificateBlock, SplitsEveryLengthFormAndRefusesWhatRunsPastTheBlock)
{
    // The second byte of a DER certificate starts its length: 0x81, 0x82 and 0x83 mean one, two
    // and three length bytes follow. A fixture remade at another size could change form and leave
    // a form untested, so this stops the test first.
    ASSERT_EQ(data("keyring/small.der")[1], 0x81);
    ASSERT_EQ(data("cert.der")[1], 0x82);
    ASSERT_EQ(data("keyring/huge.der")[1], 0x83);
    // Two refusals are told apart: 119 when a length is unreadable or reaches past the block, this
    // one when the piece fits but is no certificate. In 3084 0000 0002 0500 the length is 2 and
    // two bytes follow, so only decoding fails.
    const int asn = TRVKM_ERR_ASN;
    const std::vector<Split> table = {
        {"0x81 length", {"keyring/small.der"}, 0, 1},
        {"0x82 length", {"cert.der"}, 0, 1},
        {"0x83 length", {"keyring/huge.der"}, 0, 1},
        {"three forms back to back", {"keyring/small.der", "cert.der", "keyring/huge.der"}, 0, 3},
        {"two certificates", {"keyring/other.der", "cert.der"}, 0, 2},
        {"last certificate past the block", {"cert.der", "-keyring/other.der"}, 119, 0},
        {"only certificate past the block", {"-keyring/huge.der"}, 119, 0},
        {"tag without a length", {"cert.der", "=30"}, 119, 0},
        {"truncated 0x82 length field", {"=3082 01"}, 119, 0},
        {"truncated 0x84 length field", {"=3084 0000 01"}, 119, 0},
        {"0x84 length past the block", {"=3084 ffff ffff 00"}, 119, 0},
        {"0x84 length within the block", {"=3084 0000 0002 0500"}, asn, 0},
        {"0x85 long form", {"=3085 0000 0000 01 00"}, 119, 0},
        {"0xff long form", {"=30ff"}, 119, 0},
        {"0x80 counts as length 0", {"=3080"}, asn, 0},
        {"short form past the block", {"=3005 0000"}, 119, 0},
        {"a certificate and one that does not decode", {"cert.der", "=0400"}, asn, 0},
    };
    for (const Split& row : table) {
        SCOPED_TRACE(row.name);
        Bytes block;
        for (const std::string& source : row.parts) {
            const Bytes bytes = part(source);
            block.insert(block.end(), bytes.begin(), bytes.end());
        }
        TRVASNCertificateContainer certificates(OWNERSHIP_OWNED);
        EXPECT_EQ(KMCMS_Guarded([&] {
                      return WEBDB_ConvertWebdbToAsnCerts(certificates, unsigned(block.size()), block.data());
                  }),
                  row.result);
        // Checked on refusals too: a certificate split off before the bad piece must not stay in
        // the container.
        ASSERT_EQ(certificates.size(), row.count);
        if (row.result == 0) {
            Bytes again;
            for (unsigned int i = 0; i < certificates.size(); ++i) {
                const Bytes der = derOf(*certificates[i]);
                again.insert(again.end(), der.begin(), der.end());
            }
            EXPECT_EQ(again, block);
        }
    }
    // A length of 0 with a valid pointer and a length of 1 with a null pointer are both refused as
    // parameters, not as a bad block.
    TRVASNCertificateContainer none(OWNERSHIP_OWNED);
    const unsigned char byte = 0x30;
    EXPECT_EQ(KMCMS_Guarded([&] { return WEBDB_ConvertWebdbToAsnCerts(none, 0, &byte); }), TRVKM_ERR_PARAMETER);
    EXPECT_EQ(KMCMS_Guarded([&] { return WEBDB_ConvertWebdbToAsnCerts(none, 1, nullptr); }), TRVKM_ERR_PARAMETER);
}

TEST(KeyRingPlaceholders, ThreeRsaKeysLabelledByRole)
{
    unsigned int count = 0;
    const WEBDB_BuiltInPublicKey* keys = WEBDB_GetBuiltInPublicKeys(&count);
    // Fatal, because the loop below indexes the three roles with this count.
    ASSERT_EQ(count, 3u);
    const char* const roles[] = {"Test Certification Authority", "Low Assurance Certification Authority",
                                 "Persona Certification Authority"};
    for (unsigned int i = 0; i < count; ++i) {
        SCOPED_TRACE(roles[i]);
        EXPECT_STREQ(keys[i].label, roles[i]);
        const Bytes subject(keys[i].subject, keys[i].subject + keys[i].subjectLength);
        // asn1parse prints the strings inside the DER name, so finding the role there shows that
        // the encoded subject agrees with the label.
        const CommandResult name = runCommand({TRV_OPENSSL_COMMAND, "asn1parse", "-inform", "DER"}, subject);
        ASSERT_EQ(name.status, 0);
        EXPECT_NE(std::string(name.out.begin(), name.out.end()).find(roles[i]), std::string::npos);
        const Bytes spki(keys[i].publicKey, keys[i].publicKey + keys[i].publicKeyLength);
        const CommandResult key = runCommand(
            {TRV_OPENSSL_COMMAND, "pkey", "-pubin", "-inform", "DER", "-noout", "-text"}, spki);
        ASSERT_EQ(key.status, 0);
        EXPECT_NE(std::string(key.out.begin(), key.out.end()).find("Public-Key: (2048 bit)"), std::string::npos);
        // Comparing each key with the earlier ones covers every pair: the third is held against
        // the first and second.
        for (unsigned int j = 0; j < i; ++j)
            EXPECT_NE(spki, Bytes(keys[j].publicKey, keys[j].publicKey + keys[j].publicKeyLength));
    }
}

}  // namespace
