// The PKCS #11 plug-in as the core loads it for connectPKCS11: managers of
// SoftHSM2 that agree with pkcs11-tool, one client per loaded library
// whatever the name, the factory's checks, no pair for items without an
// identifier, and a token attached to a composite factory after software.
#include "fakecryptoki/fakecryptoki.h"
#include "scratchdir.h"
#include "softhsm2token.h"
#include "trverrorcodes.h"
#include "trvkrycompositealgorithmfactory.h"
#include "trvkryutility.h"
#include "trvlibrarymanager.h"
#include "trvpkcs11connectinfo.h"
#include "trvpkcs11exception.h"
#include "trvpkcs11manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

std::unique_ptr<TRVPKCS11Manager> connect(const std::string& library)
{
    return std::unique_ptr<TRVPKCS11Manager>(TRVPKCS11Manager::connectPKCS11(library.c_str()));
}

std::string trimmed(const TRVString& text)
{
    const std::string s = text.c_str();
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

TEST(ConnectPKCS11SoftHSM2, ManagerAgreesWithTheTools)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    std::unique_ptr<TRVPKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    EXPECT_EQ(trimmed(manager->getManufacturer()), hsm.shownInfo("Manufacturer"));
    EXPECT_EQ(manager->getManufacturer().length(), 32u);
    // pkcs11-tool shows the description with the library version after it.
    EXPECT_EQ(trimmed(manager->getLibraryDescription()) + " (ver 2.6)", hsm.shownInfo("Library"));
    EXPECT_EQ(manager->getSlotCount(), static_cast<unsigned int>(hsm.listedSlots().size()));
    EXPECT_EQ(manager->getSlotCount(), 2u);
    EXPECT_TRUE(manager->isKindOf("PKCS11Manager"));
}

// The second manager of a path, and the managers of the symlink and of its
// target, use the first one's library as it stands: deleting the first
// finalises nothing under them.
TEST(ConnectPKCS11SoftHSM2, ManagersOfOneLibraryShareItsClient)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    const std::string names[] = {trvtest::SoftHSM2::kModule, trvtest::SoftHSM2::kModule,
                                 trvtest::SoftHSM2::moduleTarget()};
    for (int later = 1; later < 3; ++later) {
        SCOPED_TRACE(names[later]);
        std::unique_ptr<TRVPKCS11Manager> first = connect(names[0]);
        std::unique_ptr<TRVPKCS11Manager> second = connect(names[later]);
        first.reset();
        std::vector<unsigned long> slots;
        second->getSlotList(slots);
        ASSERT_EQ(slots.size(), 2u);
        std::unique_ptr<TRVSlotManager> slot(second->getSlotManager(slots[0], 0));
        EXPECT_TRUE(slot->isLogInRequired());
        EXPECT_EQ(trimmed(slot->getLabel()), "alpha");
    }
}

TEST(ConnectPKCS11Fake, OneClientPerLoadedLibrary)
{
    trvtest::FakeCryptoki fake;
    ASSERT_TRUE(fake.loaded());
    trvtest::ScratchDir dir;
    const std::string link = dir.file("libvendor.so");
    std::filesystem::create_symlink(trvtest::FakeCryptoki::path(), link);
    {
        std::unique_ptr<TRVPKCS11Manager> managers[] = {connect(fake.path()), connect(fake.path()), connect(link)};
        std::unique_ptr<TRVPKCS11Manager> copy(managers[2]->duplicate());
        EXPECT_EQ(fake->calls["C_Initialize"], 1);
        EXPECT_EQ(std::string(copy->getDllName().c_str()), link);
    }
    EXPECT_EQ(fake->calls["C_Finalize"], 1);
}

// A connect info that is not one, as some other plug-in's argument might be.
class NotConnectInfo : public TRVPKCS11ConnectInfo {
public:
    bool isKindOf(const TRVString&) const override { return false; }
};

TEST(ConnectPKCS11Fake, FactoryChecksItsArgument)
{
    const TRVLibraryFunction factory = TRVLibraryManager::loadLibrary("trvpkcs11", "trvtoken.dll");
    ASSERT_NE(factory, nullptr);
    NotConnectInfo other;
    other.setDLLName(trvtest::FakeCryptoki::path());
    const struct {
        void* args;
        const char* message;
    } cases[] = {{nullptr, "args cannot be NULL"}, {&other, "args is invalid"}};
    for (const auto& c : cases) {
        try {
            factory(c.args);
            ADD_FAILURE() << "made a manager";
        } catch (const TRVPKCS11Exception& e) {
            EXPECT_EQ(e.getError(), TRV_ERR_INVALID_ARGUMENT);
            EXPECT_EQ(std::string(e.getMessage().c_str()), c.message);
        }
    }
}

// SoftHSM2 gives objects made without an id an empty CKA_ID, and a search
// for an empty CKA_ID finds them: a certificate without an id must not pair
// with an unrelated private key that has none either.
TEST(ConnectPKCS11SoftHSM2, ItemsWithoutAnIdFormNoPair)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    hsm.tool({"--login", "--pin", trvtest::SoftHSM2::kUserPin, "--keypairgen", "--key-type", "rsa:1024", "--label",
              "loose"});
    hsm.selfSigned("stranger", "", "/CN=stranger");
    const std::string id = hsm.keyPair("key1");
    hsm.certificate("key1", id, "/CN=key1");

    std::unique_ptr<TRVPKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    std::vector<unsigned long> slots;
    manager->getSlotList(slots);
    std::unique_ptr<TRVSlotManager> slot(manager->getSlotManager(slots.at(0), 0));
    const TRVBuffer pin(static_cast<unsigned int>(std::strlen(trvtest::SoftHSM2::kUserPin)),
                     reinterpret_cast<const unsigned char*>(trvtest::SoftHSM2::kUserPin));
    slot->login(pin);
    const asn_UTF8String none;
    std::unique_ptr<TRVKeyCertItemContainer> pairs(slot->getItems(TRVSlotManager::KEY_CERT_ALL, none));
    ASSERT_EQ(pairs->size(), 1u);
    asn_UTF8String label;
    (*pairs)[0]->getLabel(label);
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    label.get_value(bytes, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "key1");
}

// With software attached first, digests, random data and verification come
// from software, a signature with a token key from the token; the
// signature verifies in software and with openssl.
TEST(ConnectPKCS11SoftHSM2, CompositeAsksTheTokenOnlyForItsKeys)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    hsm.keyPair("key1");
    const TRVBuffer pin(static_cast<unsigned int>(std::strlen(trvtest::SoftHSM2::kUserPin)),
                     reinterpret_cast<const unsigned char*>(trvtest::SoftHSM2::kUserPin));
    std::unique_ptr<TRVPKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    std::vector<unsigned long> slots;
    manager->getSlotList(slots);
    TRVKRYCompositeAlgorithmFactory composite;
    composite.attachImpl(TRVKRYAttachInfo::SOFTWARE());
    composite.attachImpl(TRVKRYAttachInfo::PKCS11(trvtest::SoftHSM2::kModule, slots.at(0), pin));

    std::unique_ptr<TRVSlotManager> slot(manager->getSlotManager(slots.at(0), 0));
    slot->login(pin);
    const asn_UTF8String none;
    std::unique_ptr<TRVKeyItemContainer> keys(slot->getItems(TRVSlotManager::KeyMultiIndex(), none));
    ASSERT_EQ(keys->size(), 2u);
    const TRVKRYKey privateKey = (*keys)[0]->getKey();
    const TRVKRYKey publicKey = (*keys)[1]->getKey();
    ASSERT_EQ(privateKey.getFormat(), TRVKRYKey::FORMAT_PKCS11);

    const auto nameOf = [](TRVKRYAlgorithm* algorithm) {
        const std::unique_ptr<TRVKRYAlgorithm> owned(algorithm);
        return std::string(owned != nullptr ? owned->getInstanceName().c_str() : "");
    };
    EXPECT_EQ(nameOf(composite.make_SHA1_DigestAlgorithm()), "SoftwareKRYDigestAlgorithm");
    EXPECT_EQ(nameOf(composite.make_Default_RandomDataGenAlgorithm(nullptr)), "SoftwareKRYRandomDataGenAlgorithm");
    EXPECT_EQ(nameOf(composite.make_SHA1WithRSA_SignatureAlgorithm(privateKey)), "PKCS11KRYSignatureAlgorithm");
    EXPECT_EQ(nameOf(composite.make_SHA1WithRSA_VerificationAlgorithm(publicKey)), "SoftwareKRYVerificationAlgorithm");

    const unsigned char data[] = "through the composite";
    const r_buffer_t view(data, sizeof data);
    const TRVBuffer signature = TRVKRYUtility::signData_SHA1WithRSA(privateKey, view, &composite);
    EXPECT_TRUE(TRVKRYUtility::verifyData_SHA1WithRSA(publicKey, view, signature.get(), &composite));
    const std::string files[] = {hsm.dir().file("c.pub.der"), hsm.dir().file("c.data"), hsm.dir().file("c.sig")};
    std::ofstream(files[0], std::ios::binary)
        .write(reinterpret_cast<const char*>(publicKey.getKeyBlob().getValue()), publicKey.getKeyBlob().getLength());
    std::ofstream(files[1], std::ios::binary).write(reinterpret_cast<const char*>(data), sizeof data);
    std::ofstream(files[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(signature.getValue()), signature.getLength());
    int status = -1;
    trvtest::runTool({"openssl", "dgst", "-sha1", "-verify", files[0], "-keyform", "DER", "-signature", files[2],
                      files[1]},
                     status);
    EXPECT_EQ(status, 0);
}

}  // namespace
