// Random data and RSA key pairs from the token: key pairs made on SoftHSM2
// as pkcs11-tool and openssl see them, failures that leave no key behind,
// and the random functions' corners on the fake library.
#include "fakecryptoki/fakecryptoki.h"
#include "pkcs11krypublickeygenalgorithm.h"
#include "pkcs11test.h"
#include "trverrorcodes.h"
#include "trvkryalgorithmfactory.h"
#include "trvpkcs11asnkeyrecord.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>

using namespace pkcs11test;

namespace {

// A text of blanks alone gives an empty string. One holding only a line end does too: for "\n",
// begin is 0 and end is npos, so the length end - begin + 1 wraps round to 0.
std::string trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    const size_t end = text.find_last_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// The objects pkcs11-tool lists after login: per object its first line
// ("Private Key Object; RSA") and its fields ("ID", "Usage", "Access").
struct ListedObject {
    // Keeps the whole trimmed first line, type suffix included, so callers compare only its
    // beginning.
    std::string kind;
    std::map<std::string, std::string> fields;
};

// Lines ahead of the first object line are skipped, since there is no object yet to take their
// fields. A field name that comes twice within one object keeps its last value.
std::vector<ListedObject> listedObjects(trvtest::SoftHSM2& hsm)
{
    std::istringstream listing(hsm.tool({"--login", "--pin", trvtest::SoftHSM2::kUserPin, "--list-objects"}));
    std::vector<ListedObject> objects;
    std::string line;
    while (std::getline(listing, line)) {
        // Only the first colon splits a line, so a value may hold colons itself. "  Usage:
        // decrypt, sign" becomes the field "Usage" with the value "decrypt, sign".
        const size_t colon = line.find(':');
        // The label is printed raw: its 20 binary bytes may hold a newline,
        // and the rest of it then starts a line of its own.
        if (line.find(" Object; ") != std::string::npos)
            objects.push_back({trimmed(line), {}});
        else if (!objects.empty() && line.compare(0, 2, "  ") == 0 && colon != std::string::npos)
            objects.back().fields[trimmed(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }
    return objects;
}

// Two lower-case digits per byte, high half first: 0x5A gives "5a". The case matters because the
// result is compared as text with what openssl and pkcs11-tool print.
std::string hexOf(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// SetUp only prepares the token. Each test calls open() itself, so that it can choose between the
// real module and the fake library in front of it.
class KeyGenTest : public ::testing::Test {
protected:
    void SetUp() override { hsm.initToken("alpha"); }

    void open(const std::string& path = trvtest::SoftHSM2::kModule)
    {
        // The old slot goes first, before the assignment to manager drops the manager it was made
        // from.
        slot.reset();
        manager = connect(path);
        slot = tokenSlot(*manager, 1);
    }

    // The modulus and exponent openssl reads from the token's public key.
    std::string opensslText(const std::string& idHex)
    {
        const std::string der = hsm.dir().file(idHex + ".pub.der");
        hsm.tool({"--read-object", "--type", "pubkey", "--id", idHex, "-o", der});
        std::string text;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a failure the caller still gets whatever text was printed.
        EXPECT_EQ(run({"openssl", "rsa", "-pubin", "-inform", "DER", "-in", der, "-modulus", "-text", "-noout"},
                      &text),
                  0);
        return text;
    }

    // Hashes with the openssl tool, so the expected identifier does not come from the code under
    // test. With -r the digest is printed first, then a space and the file name, hence the cut at
    // the first space.
    std::string sha1Hex(const Bytes& bytes)
    {
        const std::string file = hsm.dir().file("digest.in");
        writeFile(file, bytes);
        std::string out;
        run({"openssl", "dgst", "-sha1", "-r", file}, &out);
        return out.substr(0, out.find(' '));
    }

    // The "object=" part of each URL that p11tool lists, percent-decoded.
    std::vector<Bytes> urlLabels()
    {
        // p11tool takes the PIN from this variable instead of asking for it at a prompt.
        const trvtest::EnvSetting pinSetting("GNUTLS_PIN", trvtest::SoftHSM2::kUserPin);
        std::string listing;
        EXPECT_EQ(run({"p11tool", "--provider", trvtest::SoftHSM2::kModule, "--login", "--list-all",
                       "pkcs11:token=alpha"},
                      &listing),
                  0);
        std::vector<Bytes> labels;
        for (size_t at = listing.find(";object="); at != std::string::npos; at = listing.find(";object=", at + 1)) {
            Bytes label;
            // ";object=" is 8 characters long, so the label starts at at + 8. It runs to the next
            // attribute, the end of the line or the end of the listing.
            for (size_t i = at + 8; i < listing.size() && listing[i] != ';' && listing[i] != '\n'; ++i) {
                if (listing[i] == '%') {
                    // "%5A" becomes the single byte 0x5A. The step of 2 skips the digits, and the
                    // loop's own increment then passes the last of the three characters.
                    label.push_back(static_cast<unsigned char>(std::stoul(listing.substr(i + 1, 2), nullptr, 16)));
                    i += 2;
                } else {
                    label.push_back(static_cast<unsigned char>(listing[i]));
                }
            }
            labels.push_back(label);
        }
        return labels;
    }

    // Members are destroyed in reverse order: the slot, then the manager, and the token last.
    trvtest::SoftHSM2 hsm;
    std::unique_ptr<PKCS11Manager> manager;
    std::unique_ptr<SlotManager> slot;
};

// Both keys carry as CKA_ID and CKA_LABEL the SHA-1 of the modulus that
// openssl reads from the public key; the public key may not encrypt,
// verify or wrap, the private one is sensitive; the exponent is 65537.
TEST_F(KeyGenTest, KeyPairsAsTheToolsSeeThem)
{
    open();
    EXPECT_EQ(raisedBy([&] { delete slot->generateRSAKeyPair(1024); }).message, "Login is required to create keys");
    slot->login(pin(trvtest::SoftHSM2::kUserPin));
    std::unique_ptr<TRVKeyItem> item(slot->generateRSAKeyPair(1024));
    ASSERT_NE(item, nullptr);
    const TRVKRYKey key = item->getKey();
    EXPECT_EQ(key.getType(), TRVKRYKey::TYPE_PRIVATE);
    EXPECT_EQ(key.getFormat(), TRVKRYKey::FORMAT_PKCS11);
    // The blob of a FORMAT_PKCS11 key is a record that names the token and the object on it, not
    // key material.
    const TRVPKCS11ASNKeyRecord record(key.getKeyBlob());
    EXPECT_EQ(record.getTokenLabel().compare(slot->getLabel()), 0);
    const std::string id = hexOf(bytesOf(record.getObjectId()));

    const std::string text = opensslText(id);
    const size_t modulus = text.find("Modulus=");
    ASSERT_NE(modulus, std::string::npos);
    // The value starts after the 8 characters of "Modulus=" and ends with its line. For a 1024-bit
    // key that is 256 hex digits, so the hash below covers 128 bytes.
    const std::string modulusHex = text.substr(modulus + 8, text.find('\n', modulus) - modulus - 8);
    EXPECT_EQ(id, sha1Hex(fromHex(modulusHex)));
    EXPECT_NE(text.find("Exponent: 65537 (0x10001)"), std::string::npos);
    EXPECT_NE(text.find("Public-Key: (1024 bit)"), std::string::npos);

    const std::vector<ListedObject> objects = listedObjects(hsm);
    ASSERT_EQ(objects.size(), 2u);
    for (const ListedObject& object : objects) {
        SCOPED_TRACE(object.kind);
        EXPECT_EQ(object.fields.at("ID"), id);
        // 18 is the length of "Private Key Object". The type that follows it in the line is left
        // out of the comparison.
        const bool isPrivate = object.kind.compare(0, 18, "Private Key Object") == 0;
        EXPECT_EQ(object.fields.at("Usage"), isPrivate ? "decrypt, sign, unwrap" : "none");
        if (isPrivate) {
            // Only the first word is checked, as the tool may list further access flags after it.
            EXPECT_EQ(object.fields.at("Access").compare(0, 9, "sensitive"), 0);
        }
    }
    // The label is the identifier's 20 bytes, not their text: GnuTLS's
    // p11tool shows both keys' labels percent-encoded in their URLs.
    const std::vector<Bytes> labels = urlLabels();
    ASSERT_EQ(labels.size(), 2u);
    for (const Bytes& label : labels)
        EXPECT_EQ(hexOf(label), id);
}

// A failure while the pair gets its identifier, or while it is read back,
// destroys both new objects before it is raised.
TEST_F(KeyGenTest, FailuresLeaveNoNewKey)
{
    // The fake forwards to SoftHSM2, so real objects are created and a single function can be made
    // to fail on the way.
    trvtest::FakeCryptoki fake;
    ASSERT_TRUE(fake.loaded());
    const struct {
        const char* name;
        const char* function;
        // Return values in call order: {CKR_OK, CKR_DEVICE_ERROR} lets the first call pass and
        // fails the second.
        std::deque<CK_RV> answers;
        int code;
    } cases[] = {
        {"modulus unreadable", "C_GetAttributeValue", {CKR_DEVICE_ERROR}, TRVPKCS11_ERR_OBJECTFUNCTION_FAILED},
        {"private key keeps no identifier", "C_SetAttributeValue", {CKR_OK, CKR_DEVICE_ERROR},
         TRVPKCS11_ERR_OBJECTFUNCTION_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        slot.reset();
        manager.reset();
        fake.reset();
        fake->forwardTo = trvtest::SoftHSM2::kModule;
        open(fake.path());
        slot->login(pin(trvtest::SoftHSM2::kUserPin));
        // Set only after the login, so that the calls made while opening the slot and logging in
        // cannot use up the answers.
        fake->answers[c.function] = c.answers;
        EXPECT_EQ(raisedBy([&] { delete slot->generateRSAKeyPair(1024); }).code, c.code);
        EXPECT_EQ(fake->calls["C_DestroyObject"], 2);
        // Both are fixture members and would outlive the local fake after the last case, so they
        // are released while its library is still there.
        slot.reset();
        manager.reset();
        // The tool reads the token through the real module, which confirms the removal
        // independently of the fake's call count.
        EXPECT_TRUE(listedObjects(hsm).empty());
    }
}

// No login and no earlier call on the slot: drawing random bytes has to work from that state.
TEST_F(KeyGenTest, FreshSlotDrawsRandomBytes)
{
    open();
    std::unique_ptr<TRVKRYAlgorithmFactory> factory(slot->getTRVKRYAlgorithmFactory());
    std::unique_ptr<TRVKRYRandomDataGenAlgorithm> random(factory->make_Default_RandomDataGenAlgorithm(nullptr));
    const TRVBuffer first = random->generateRandomData(32);
    const TRVBuffer second = random->generateRandomData(32);
    EXPECT_EQ(first.getLength(), 32u);
    EXPECT_EQ(second.getLength(), 32u);
    // Two equal draws of 32 random bytes are too unlikely to make this check unstable.
    EXPECT_NE(first, second);
    EXPECT_EQ(random->generateRandomData(0).getLength(), 0u);
}

// Runs on the fake alone, without a SoftHSM2 token, so that calls, inputs and lengths can be
// counted exactly.
class FakeRandomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.loaded());
        manager = connect(fake.path());
        slot = tokenSlot(*manager);
        factory.reset(slot->getTRVKRYAlgorithmFactory());
    }

    trvtest::FakeCryptoki fake;
    std::unique_ptr<PKCS11Manager> manager;
    std::unique_ptr<SlotManager> slot;
    std::unique_ptr<TRVKRYAlgorithmFactory> factory;
};

TEST_F(FakeRandomTest, SeedsAndTokensWithoutAGenerator)
{
    const unsigned char seed[] = {1, 2, 3};
    const r_buffer_t seedView(seed, sizeof seed);
    std::unique_ptr<TRVKRYRandomDataGenAlgorithm> random(factory->make_Default_RandomDataGenAlgorithm(&seedView));
    // The seed reaches the token when the generator is made, before any data is drawn.
    EXPECT_EQ(fake->inputs["C_SeedRandom"], Bytes({1, 2, 3}));
    EXPECT_EQ(random->generateRandomData(0).getLength(), 0u);
    // A request for no bytes is answered without calling the token.
    EXPECT_EQ(fake->calls["C_GenerateRandom"], 0);
    EXPECT_EQ(random->generateRandomData(16).getLength(), 16u);
    // The braces make a list of one element, 16: the whole length is asked for in a single call.
    EXPECT_EQ(fake->randomLengths, std::vector<CK_ULONG>{16});

    fake->answers["C_SeedRandom"] = {CKR_RANDOM_SEED_NOT_SUPPORTED};
    // Stands without a guard because a token that takes no seed is no error here; an exception
    // would fail the test.
    random->updateSeed(seedView);
    fake->answers["C_GenerateRandom"] = {CKR_RANDOM_NO_RNG};
    const Raised none = raisedBy([&] { random->generateRandomData(8); });
    EXPECT_EQ(none.code, TRVPKCS11_ERR_RANDOMDATAGEN_FAILED);
    // The message gives the code in decimal: CKR_RANDOM_NO_RNG is 0x121, which is 256 + 32 + 1 =
    // 289.
    EXPECT_EQ(none.message, "C_GenerateRandom() returned error 289 -- (CKR_RANDOM_NO_RNG)");

    // Forgets the seeding calls made above, so the count below belongs to the unseeded generator
    // alone.
    fake->calls.clear();
    delete factory->make_Default_RandomDataGenAlgorithm(nullptr);
    EXPECT_EQ(fake->calls["C_SeedRandom"], 0);
}

TEST_F(FakeRandomTest, OnlyRSAKeyPairs)
{
    // Built directly, since the factory returns null for DSA key pairs. The constructor accepts
    // the algorithm, and the refusal comes from generateKeyPair(), before a session is opened.
    PKCS11KRYPublicKeyGenAlgorithm dsa(2, *slot, 1024);
    const Raised refused = raisedBy([&] { dsa.generateKeyPair(); });
    EXPECT_EQ(refused.code, TRV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(refused.message, "Algorithm is not supported");
    EXPECT_EQ(fake->calls["C_OpenSession"], 0);
    // The slot's own entry point refuses separately, with the same code but a message of its own.
    const Raised noDSA = raisedBy([&] { slot->generateDSAKeyPair(1024); });
    EXPECT_EQ(noDSA.code, TRV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(noDSA.message, "generateDSAKeyPair is not supported.");
    EXPECT_EQ(fake->calls["C_OpenSession"], 0);
}

}  // namespace
