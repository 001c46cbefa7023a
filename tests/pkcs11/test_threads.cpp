// Lookups on many threads through two copies of one slot, while other
// threads sign one-shot on the same slot's session as a token operation
// does (the slot mutex from C_SignInit to C_Sign): every call succeeds.
// Built under ThreadSanitizer by scripts/tsan.sh.
#include "pkcs11client.h"
#include "pkcs11test.h"
#include "softhsm2token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace pkcs11test;

namespace {

const int kLookupThreads = 8;
const int kSignerThreads = 2;
const int kRounds = 15;

// The slot's private key of the id, found on the slot's session.
CK_OBJECT_HANDLE privateKey(SlotManager& slot, const std::vector<unsigned char>& id)
{
    TRVMutexLocker lock(&slot.getMutex());
    PKCS11AttributeTemplate search;
    search.addAttribute(CKA_CLASS, static_cast<CK_ULONG>(CKO_PRIVATE_KEY));
    search.addAttribute(CKA_ID, id.data(), static_cast<unsigned int>(id.size()));
    PKCS11HandleList handles;
    slot.getClient()->findObjects(slot.getSessionHandle(), search, handles);
    return handles.size() == 1 ? handles[0] : 0;
}

// One signature, the slot mutex held throughout and the client's mutex
// around each Cryptoki call.
bool signOnce(SlotManager& slot, CK_OBJECT_HANDLE key)
{
    TRVMutexLocker slotLock(&slot.getMutex());
    PKCS11Client& client = *slot.getClient();
    CK_MECHANISM mechanism = {CKM_SHA256_RSA_PKCS, nullptr, 0};
    unsigned char data[] = "to be signed";
    unsigned char signature[128];
    CK_ULONG length = sizeof signature;
    CK_RV rv;
    {
        TRVMutexLocker lock(&client.getMutex());
        rv = client.getFunctionList()->C_SignInit(slot.getSessionHandle(), &mechanism, key);
    }
    if (rv != CKR_OK)
        return false;
    // Long enough for a lookup that takes no slot mutex to fall between the
    // two calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    TRVMutexLocker lock(&client.getMutex());
    rv = client.getFunctionList()->C_Sign(slot.getSessionHandle(), data, sizeof data, signature, &length);
    return rv == CKR_OK && length == sizeof signature;
}

TEST(SlotThreads, LookupsAndOneShotSignaturesShareTheSlot)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    const std::string id = hsm.keyPair("key1");
    hsm.certificate("key1", id, "/CN=key1");
    hsm.selfSigned("other", "", "/CN=other");

    std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    std::unique_ptr<SlotManager> copies[2] = {tokenSlot(*manager), tokenSlot(*manager)};
    copies[0]->login(pin(trvtest::SoftHSM2::kUserPin));
    std::vector<unsigned char> idBytes;
    for (size_t i = 0; i + 1 < id.size(); i += 2)
        idBytes.push_back(static_cast<unsigned char>(std::stoul(id.substr(i, 2), nullptr, 16)));
    const CK_OBJECT_HANDLE key = privateKey(*copies[1], idBytes);
    ASSERT_NE(key, 0u);

    std::atomic<int> failures(0);
    std::atomic<int> pairs(0);
    std::atomic<int> signatures(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kLookupThreads; ++t)
        threads.emplace_back([&, t] {
            SlotManager& slot = *copies[t % 2];
            asn_UTF8String label;
            label.set_value(reinterpret_cast<const unsigned char*>("other"), 5);
            for (int round = 0; round < kRounds; ++round) {
                try {
                    std::unique_ptr<TRVKeyCertItemContainer> found(slot.getItems(TRVSlotManager::KEY_CERT_ALL, label));
                    pairs += static_cast<int>(found->size());
                    std::unique_ptr<TRVCertItem> other(slot.getItem(TRVSlotManager::CERT_LABEL, label));
                    if (other == nullptr)
                        ++failures;
                } catch (const TRVException&) {
                    ++failures;
                }
            }
        });
    for (int t = 0; t < kSignerThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3 * kRounds; ++round)
                signatures += signOnce(*copies[t % 2], key) ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pairs.load(), kLookupThreads * kRounds);
    EXPECT_EQ(signatures.load(), kSignerThreads * 3 * kRounds);
}

}  // namespace
