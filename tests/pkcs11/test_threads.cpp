// One-shot signatures on many threads through the algorithm objects of two
// handles of one slot, while other threads look items up on the same
// slot's session: every call succeeds and every signature is the one
// openssl verifies.  Built under ThreadSanitizer by scripts/tsan.sh.
#include "pkcs11test.h"
#include "trvkryalgorithmfactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pkcs11test;

namespace {

// Both thread counts are even, so t % 2 gives each of the two handles four signers and two lookup
// threads. A clean run makes 8 * 12 = 96 signatures and 4 * 12 = 48 lookups.
const int kSignerThreads = 8;
const int kLookupThreads = 4;
const int kRounds = 12;

TEST(SlotThreads, OneShotSignaturesAndLookupsShareTheSlot)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    const std::string id = hsm.keyPair("key1");
    hsm.certificate("key1", id, "/CN=key1");
    hsm.selfSigned("other", "", "/CN=other");

    std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    std::unique_ptr<SlotManager> copies[2] = {tokenSlot(*manager), tokenSlot(*manager)};
    // Only the first handle logs in, yet the private key is fetched through the second, so the
    // test also relies on both handles sharing the token's login state.
    copies[0]->login(pin(trvtest::SoftHSM2::kUserPin));
    asn_UTF8String keyLabel;
    setText(keyLabel, "key1");
    std::unique_ptr<TRVKeyItem> key(copies[1]->getItem(TRVSlotManager::KeyUniqueIndex(), keyLabel));
    ASSERT_NE(key, nullptr);
    std::unique_ptr<TRVKRYAlgorithmFactory> factories[2] = {
        std::unique_ptr<TRVKRYAlgorithmFactory>(copies[0]->getTRVKRYAlgorithmFactory()),
        std::unique_ptr<TRVKRYAlgorithmFactory>(copies[1]->getTRVKRYAlgorithmFactory())};
    const Bytes data = {'t', 'o', ' ', 'b', 'e', ' ', 's', 'i', 'g', 'n', 'e', 'd'};
    const r_buffer_t view(data.data(), data.size());
    // Made before any thread starts. RSA signatures with PKCS #1 v1.5 padding are deterministic,
    // so every later signature of the same data must equal this one byte for byte.
    const TRVBuffer expected =
        std::unique_ptr<TRVKRYSignatureAlgorithm>(factories[0]->make_SHA1WithRSA_SignatureAlgorithm(key->getKey()))
            ->signData(view);

    std::atomic<int> failures(0);
    std::atomic<int> pairs(0);
    std::atomic<int> signatures(0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference, which holds only because the threads are joined before these locals go away.
    for (int t = 0; t < kSignerThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                // Each thread has its own signer, but four threads share each factory.
                std::unique_ptr<TRVKRYSignatureAlgorithm> signer(
                    factories[t % 2]->make_SHA1WithRSA_SignatureAlgorithm(key->getKey()));
                // An exception ends this thread's remaining rounds and counts as one failure; a
                // signature that merely differs shows up only as a total below 96.
                for (int round = 0; round < kRounds; ++round)
                    signatures += signer->signData(view) == expected ? 1 : 0;
            } catch (const TRVException&) {
                ++failures;
            }
        });
    for (int t = 0; t < kLookupThreads; ++t)
        threads.emplace_back([&, t] {
            SlotManager& slot = *copies[t % 2];
            asn_UTF8String label;
            setText(label, "other");
            for (int round = 0; round < kRounds; ++round) {
                // The try is inside the loop, so a failed lookup costs one round and the thread
                // carries on.
                try {
                    std::unique_ptr<TRVKeyCertItemContainer> found(slot.getItems(TRVSlotManager::KEY_CERT_ALL, label));
                    pairs += static_cast<int>(found->size());
                    std::unique_ptr<TRVCertItem> other(slot.getItem(TRVSlotManager::CERT_LABEL, label));
                    failures += other == nullptr ? 1 : 0;
                } catch (const TRVException&) {
                    ++failures;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    // One pair is expected from each lookup.
    EXPECT_EQ(pairs.load(), kLookupThreads * kRounds);
    EXPECT_EQ(signatures.load(), kSignerThreads * kRounds);
    const std::string files[] = {hsm.dir().file("pub.der"), hsm.dir().file("data"), hsm.dir().file("sig")};
    writeFile(files[0], hsm.publicKey("key1"));
    writeFile(files[1], data);
    // One openssl check covers all the signatures, since the count above shows that each equals
    // this one.
    writeFile(files[2], bytesOf(expected));
    EXPECT_EQ(run({"openssl", "dgst", "-sha1", "-verify", files[0], "-keyform", "DER", "-signature", files[2],
                   files[1]}),
              0);
}

}  // namespace
