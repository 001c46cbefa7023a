// Lookups over objects that SoftHSM2's and OpenSC's tools put on a token:
// keys, certificates and their pairs by every index, checked against what
// the tools wrote and what openssl reads from it.
#include "issuerandserialnumber.h"
#include "pkcs11client.h"
#include "pkcs11test.h"
#include "softhsm2token.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvdbexception.h"
#include "trverrorcodes.h"
#include "trvpkcs11asnkeyrecord.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

using namespace pkcs11test;

namespace {

// The DER openssl makes of a SubjectPublicKeyInfo.
Bytes opensslPublicKey(const trvtest::ScratchDir& dir, const Bytes& der)
{
    const std::string in = dir.file("key.in.der");
    const std::string out = dir.file("key.out.der");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before openssl opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), der.size());
    int status = -1;
    trvtest::runTool({"openssl", "pkey", "-pubin", "-inform", "DER", "-in", in, "-outform", "DER", "-out", out},
                     status);
    EXPECT_EQ(status, 0);
    std::ifstream result(out, std::ios::binary);
    // Stream buffer iterators copy the bytes unchanged, where formatted reading would skip those
    // that look like white space. If openssl wrote no file the result is empty and the caller's
    // comparison fails.
    return Bytes(std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>());
}

// One token: a key pair "key1" with its certificate (CKA_ID the SHA-1 of the
// modulus on all three), a key pair "key2" without one, and a self-signed
// certificate "other" of a key that is not on the token, without an id.
class LookupTest : public ::testing::Test {
protected:
    // The tools write the objects before the manager connects. certificate() is given id1, which
    // ties the certificate to the first key pair.
    void SetUp() override
    {
        hsm.initToken("alpha");
        id1 = hsm.keyPair("key1");
        id2 = hsm.keyPair("key2");
        cert1 = hsm.certificate("key1", id1, "/CN=key1/O=Token Test");
        other = hsm.selfSigned("other", "", "/CN=other/O=Token Test");
        manager = connect(trvtest::SoftHSM2::kModule);
        // Type 1 asks for a read/write session, which the test that creates an object on the token
        // depends on.
        slot = tokenSlot(*manager, 1);
        // The parsed form supplies the subject, signature, public key and serial number that the
        // tests use as search keys.
        TRVASNUtility::setDEREncoding(r_buffer_t(cert1.data(), cert1.size()), certificate1);
    }

    // Tests call this themselves, as the fixture starts logged out and some checks depend on that.
    void login() { slot->login(pin(trvtest::SoftHSM2::kUserPin)); }

    trvtest::SoftHSM2 hsm;
    std::string id1, id2;
    Bytes cert1, other;
    x509_certificate certificate1;
    // Members are destroyed in reverse order, so the slot goes before the manager, and both go
    // before hsm.
    std::unique_ptr<PKCS11Manager> manager;
    std::unique_ptr<SlotManager> slot;
    // Passed with the indexes that ask for everything, where there is no value to look for.
    const asn_UTF8String none;
};

TEST_F(LookupTest, PublicKeysAreTheToolsKeysAndPrivateOnesNeedLogin)
{
    // The type of the index picks the overload, and so whether keys, certificates or pairs come
    // back. The caller owns the container.
    std::unique_ptr<TRVKeyItemContainer> keys(slot->getItems(TRVSlotManager::KeyMultiIndex(), none));
    // Without a login the two private keys are left out and no error is raised.
    ASSERT_EQ(keys->size(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        const TRVKRYKey key = (*keys)[i]->getKey();
        asn_UTF8String label;
        const std::string name = labelOf((*keys)[i]->getLabel(label));
        SCOPED_TRACE(name);
        EXPECT_EQ(key.getType(), TRVKRYKey::TYPE_PUBLIC);
        EXPECT_EQ(key.getAlgorithm(), TRVKRYKey::ALGORITHM_RSA);
        EXPECT_EQ(key.getFormat(), TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER);
        // Both sides are DER: the blob as the slot returns it, and the tool's public key as
        // openssl writes it again.
        EXPECT_EQ(bytesOf(key.getKeyBlob()), opensslPublicKey(hsm.dir(), hsm.publicKey(name)));
    }
    asn_UTF8String key1;
    setText(key1, "key1");
    std::unique_ptr<TRVKeyItem> found(slot->getItem(TRVSlotManager::KeyUniqueIndex(), key1));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getKey().getType(), TRVKRYKey::TYPE_PUBLIC);
    // A pair needs its private key, so unlike the key list above this raises an error and does not
    // return a shorter result.
    EXPECT_EQ(raisedBy([&] { slot->getItems(TRVSlotManager::KEY_CERT_ALL, none); }).code,
              TRVPKCS11_ERR_LOGIN_REQUIRED);
    const Raised counted = raisedBy([&] { slot->getItemCount(TRVSlotManager::KEY_CERT_ALL, none); });
    EXPECT_EQ(counted.code, TRVPKCS11_ERR_LOGIN_REQUIRED);
    EXPECT_EQ(counted.message, "Login is required to access private keys");

    login();
    keys.reset(slot->getItems(TRVSlotManager::KeyMultiIndex(), none));
    ASSERT_EQ(keys->size(), 4u);
    // Private keys come before public ones, which also decides the lookup by label below.
    EXPECT_EQ((*keys)[0]->getKey().getType(), TRVKRYKey::TYPE_PRIVATE);
    EXPECT_EQ((*keys)[1]->getKey().getType(), TRVKRYKey::TYPE_PRIVATE);
    EXPECT_EQ((*keys)[2]->getKey().getType(), TRVKRYKey::TYPE_PUBLIC);
    // The label "key1" is on both halves of the pair. The same call found the public key before
    // the login and finds the private one now.
    found.reset(slot->getItem(TRVSlotManager::KeyUniqueIndex(), key1));
    ASSERT_NE(found, nullptr);
    const TRVKRYKey key = found->getKey();
    EXPECT_EQ(key.getType(), TRVKRYKey::TYPE_PRIVATE);
    EXPECT_EQ(key.getFormat(), TRVKRYKey::FORMAT_PKCS11);
    // The blob of a private key in this format is a record that locates the object by its CKA_ID
    // and the padded token label.
    const TRVPKCS11ASNKeyRecord record(key.getKeyBlob());
    EXPECT_EQ(bytesOf(record.getObjectId()), fromHex(id1));
    EXPECT_EQ(std::string(record.getTokenLabel().c_str()), "alpha" + std::string(27, ' '));
    // The way back: the key alone is enough to find its item on the token again.
    std::unique_ptr<TRVKeyItem> again(slot->makeKeyItem(key));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getKey().getKeyBlob(), key.getKeyBlob());
}

TEST_F(LookupTest, CertificatesByEveryIndex)
{
    // In the token's order, which is not the order they were written in.
    std::unique_ptr<TRVCertItemContainer> all(slot->getItems(TRVSlotManager::CERT_ALL, none));
    ASSERT_EQ(all->size(), 2u);
    std::set<Bytes> values = {bytesOf((*all)[0]->getCertificateDER()), bytesOf((*all)[1]->getCertificateDER())};
    // Comparing sets ignores the order, yet the same certificate returned twice would leave one
    // element and fail.
    EXPECT_EQ(values, (std::set<Bytes>{cert1, other}));

    asn_UTF8String label;
    setText(label, "key1");
    IssuerAndSerialNumber issuerAndSerial;
    TRVASNUtility::getIssuerAndSerialNumber(certificate1.tbsCertificate.issuer,
                                            certificate1.tbsCertificate.serialNumber, issuerAndSerial);
    const struct {
        const char* name;
        TRVSlotManager::CertUniqueIndex index;
        // A reference, so that keys of different ASN.1 classes fit one table. The objects referred
        // to have to outlive the loop.
        const asn_object& key;
    } unique[] = {
        {"label", TRVSlotManager::CERT_LABEL, label},
        {"signature", TRVSlotManager::CERT_SIGNATURE, certificate1.signature},
        {"unsigned certificate", TRVSlotManager::CERT_UNSIGNED_CERTIFICATE, certificate1.tbsCertificate},
        {"issuer and serial number", TRVSlotManager::CERT_ISSUER_AND_SERIAL_NUMBER, issuerAndSerial},
    };
    for (const auto& c : unique) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TRVCertItem> item(slot->getItem(c.index, c.key));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(bytesOf(item->getCertificateDER()), cert1);
        asn_UTF8String itemLabel;
        EXPECT_EQ(labelOf(item->getLabel(itemLabel)), "key1");
    }
    // The label still reads "key1", which CERT_LABEL would match, so the null result is due to the
    // index value alone. Such an index raises nothing.
    EXPECT_EQ(slot->getItem(static_cast<TRVSlotManager::CertUniqueIndex>(4), label), nullptr);
    // "key" is only the beginning of "key1" and finds nothing: labels are compared whole.
    setText(label, "key");
    EXPECT_EQ(slot->getItem(TRVSlotManager::CERT_LABEL, label), nullptr);

    x509_certificate otherCertificate;
    TRVASNUtility::setDEREncoding(r_buffer_t(other.data(), other.size()), otherCertificate);
    std::unique_ptr<TRVCertItemContainer> bySubject(
        slot->getItems(TRVSlotManager::CERT_SUBJECT_NAME, otherCertificate.tbsCertificate.subject));
    ASSERT_EQ(bySubject->size(), 1u);
    EXPECT_EQ(bytesOf((*bySubject)[0]->getCertificateDER()), other);
    std::unique_ptr<TRVCertItemContainer> byKey(
        slot->getItems(TRVSlotManager::CERT_SUBJECT_PUBLIC_KEY_INFO, certificate1.tbsCertificate.subjectPublicKeyInfo));
    ASSERT_EQ(byKey->size(), 1u);
    EXPECT_EQ(bytesOf((*byKey)[0]->getCertificateDER()), cert1);
    EXPECT_EQ(slot->getItemCount(TRVSlotManager::CERT_ALL, none), 2u);

    // A label is given where the index wants a name. The class of the key is checked, and the
    // message ends with the class expected.
    const Raised wrongKey = raisedBy([&] { slot->getItems(TRVSlotManager::CERT_SUBJECT_NAME, label); });
    EXPECT_EQ(wrongKey.code, TRV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(wrongKey.message, "asnObj type does not match index type - asn_x500name");
}

// Pairs are a certificate and a private key with the same non-empty CKA_ID:
// the key pair without a certificate and the certificate without an id
// pair with nothing.
TEST_F(LookupTest, KeyCertificatePairsByIdentifier)
{
    // Pairs contain private keys, so each lookup here would raise an error without a login.
    login();
    std::unique_ptr<TRVKeyCertItemContainer> pairs(slot->getItems(TRVSlotManager::KEY_CERT_ALL, none));
    // Two private keys and two certificates make one pair, the one that shares id1.
    ASSERT_EQ(pairs->size(), 1u);
    const TRVKeyCertItem& pair = *(*pairs)[0];
    EXPECT_EQ(bytesOf(pair.getCertificateDER()), cert1);
    EXPECT_EQ(bytesOf(TRVPKCS11ASNKeyRecord(pair.getKey().getKeyBlob()).getObjectId()), fromHex(id1));
    asn_UTF8String label;
    EXPECT_EQ(labelOf(pair.getLabel(label)), "key1");

    setText(label, "key1");
    std::unique_ptr<TRVKeyCertItem> byLabel(slot->getItem(TRVSlotManager::KEY_CERT_LABEL, label));
    ASSERT_NE(byLabel, nullptr);
    EXPECT_EQ(bytesOf(byLabel->getCertificateDER()), cert1);
    // A certificate with this label exists, but it belongs to no pair, so a lookup among pairs
    // does not return it.
    setText(label, "other");
    EXPECT_EQ(slot->getItem(TRVSlotManager::KEY_CERT_LABEL, label), nullptr);
}

// A certificate object whose value is no certificate fails every certificate
// lookup that reaches it, MATCH_ANY among them.
TEST_F(LookupTest, DamagedCertificateObjectFailsCertificateLookups)
{
    // The login opens the session used for createObject(). It also lets the pair lookup get as far
    // as the certificates, where it would otherwise stop with a login error of another exception
    // class.
    login();
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    PKCS11AttributeTemplate object;
    object.addAttribute(CKA_CLASS, static_cast<CK_ULONG>(CKO_CERTIFICATE));
    object.addAttribute(CKA_CERTIFICATE_TYPE, static_cast<CK_ULONG>(CKC_X_509));
    object.addAttribute(CKA_TOKEN, static_cast<unsigned char>(1));
    object.addAttribute(CKA_LABEL, reinterpret_cast<const unsigned char*>("junk"), 4);
    // The subject is a real one, so the object differs from a proper certificate object in its
    // value and not in its attributes.
    object.addAttribute(CKA_SUBJECT, TRVASNUtility::getDEREncoding(certificate1.tbsCertificate.subject));
    object.addAttribute(CKA_VALUE, junk, sizeof junk);
    CK_OBJECT_HANDLE handle = 0;
    slot->getClient()->createObject(slot->getSessionHandle(), object, handle);

    asn_UTF8String label;
    setText(label, "junk");
    // Each lookup deletes what it returns, so nothing leaks should one succeed against
    // expectation.
    const std::function<void()> lookups[] = {
        [&] { delete slot->getItems(TRVSlotManager::CERT_ALL, none); },
        [&] { delete slot->getItems(TRVSlotManager::KEY_CERT_ALL, none); },
        [&] { delete slot->getItem(TRVSlotManager::CERT_LABEL, label); },
    };
    for (const auto& lookup : lookups) {
        // Only TRVASNException counts as the expected failure. An exception of another class
        // leaves the loop and fails the test.
        try {
            lookup();
            ADD_FAILURE() << "no failure";
        } catch (const TRVASNException&) {
        }
    }
    // Key lookups read no certificate.
    std::unique_ptr<TRVKeyItemContainer> keys(slot->getItems(TRVSlotManager::KeyMultiIndex(), none));
    // Both halves of both key pairs, as many as before the damaged object was added.
    EXPECT_EQ(keys->size(), 4u);
}

}  // namespace
