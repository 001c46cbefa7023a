// Key records, the key vector and the temporary RSA keys, over keys the
// key-management library and an openssl CA made.
#include "keycontextfixture.h"
#include "sslkeyvector.h"
#include "sslfixtures.h"
#include "trvkeycertitem.h"
#include "trvasnutility.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace ssltest {
namespace {

DER bytesOf(const unsigned char* data, unsigned int length)
{
    return DER(data, data + length);
}

std::vector<std::string> subjectsOf(const TRVKeyRecord& record)
{
    std::vector<std::string> subjects;
    for (const trv_string_list* node = record.getChainSubjects(); node != nullptr; node = node->next)
        subjects.push_back(node->string);
    return subjects;
}

DER listForm(const std::vector<DER>& certificates)
{
    DER list;
    for (const DER& der : certificates) {
        list.push_back(static_cast<unsigned char>(der.size() >> 16));
        list.push_back(static_cast<unsigned char>(der.size() >> 8));
        list.push_back(static_cast<unsigned char>(der.size()));
        list.insert(list.end(), der.begin(), der.end());
    }
    return list;
}

// openssl's form of a date this many days from now.
std::string dateIn(int days)
{
    const time_t then = time(nullptr) + days * 86400L;
    struct tm parts;
    gmtime_r(&then, &parts);
    char text[16];
    strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &parts);
    return text;
}

// The password check holds for any length on any key size; a password of
// more than the modulus bytes less 11 could not be checked by an RSA block.
TEST_F(KeyContextTest, PasswordsOfAnyLengthOnSmallKeys)
{
    for (const unsigned int bits : {512u, 1024u}) {
        for (const size_t length : {1u, 53u, 117u, 128u}) {
            const std::string password(length, static_cast<char>('a' + length % 26));
            SCOPED_TRACE(std::to_string(bits) + " bits, password of " + std::to_string(length));
            const std::string name = "pw" + std::to_string(bits) + "-" + std::to_string(length) + ".kdb";
            KeyDbFixture db(dir.file(name), password);
            db.addSelfSigned("own", bits, true, "Own");
            std::unique_ptr<TRVContext> context = contextOf(db);
            const TRVKeyRecord* record = context->GetKeyByLabel("own");
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->getInitError(), 0);
            EXPECT_EQ(record->getKeySizeInBits(), static_cast<int>(bits));
            EXPECT_EQ(record->getIsPasswordValid(password.c_str()), 1);
            EXPECT_EQ(record->getIsPasswordValid((password + "x").c_str()), 0);
            EXPECT_EQ(record->getIsPasswordValid(password.substr(0, length - 1).c_str()), 0);
            EXPECT_EQ(record->getIsPasswordValid(""), 0);
            EXPECT_EQ(record->getIsPasswordValid(nullptr), 0);
        }
    }
}

// The chain in Certificate-message form and its subjects: a received key's
// runs from its certificate up to the root, a self-signed key's is itself
// and has no CA window.
TEST_F(KeyContextTest, ChainsOfIssuedAndSelfSignedKeys)
{
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("chains.kdb");
    const DER issued = db->addIssued("issued", 512, ca(), false, "Issued");
    db->addSelfSigned("self", 512, false, "Self");
    std::unique_ptr<TRVContext> context = contextOf(*db);

    const TRVKeyRecord& leaf = *context->GetKeyByLabel("issued");
    ASSERT_EQ(leaf.getInitError(), 0);
    EXPECT_EQ(bytesOf(leaf.getCertChain(), leaf.getCertChainLength()),
              listForm({issued, ca().intermediate.certificate, ca().root.certificate}));
    EXPECT_EQ(subjectsOf(leaf), (std::vector<std::string>{std::string(leaf.getSubjectDN()),
                                                           "CN=Fixture Intermediate CA,O=Fixture Trust,C=US",
                                                           "CN=Fixture Root CA,O=Fixture Trust,C=US"}));
    EXPECT_NE(leaf.getCANotBefore(), 0);
    EXPECT_NE(leaf.getCANotAfter(), 0);

    const TRVKeyRecord& self = *context->GetKeyByLabel("self");
    ASSERT_EQ(self.getInitError(), 0);
    EXPECT_EQ(self.getCANotBefore(), 0);
    EXPECT_EQ(self.getCANotAfter(), 0);
    EXPECT_EQ(subjectsOf(self).size(), 1u);
    const unsigned char* chain = self.getCertChain();
    ASSERT_GE(self.getCertChainLength(), 3u);
    EXPECT_EQ((chain[0] << 16 | chain[1] << 8 | chain[2]) + 3u, self.getCertChainLength());
}

// Validity at a given moment: both bounds inclusive, the own period and
// the CA window each able to end it.
TEST_F(KeyContextTest, ValidityOfOwnAndCACertificates)
{
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("validity.kdb");
    const OpensslKey shortLived = ca().issueLeaf("short", "/CN=Short", "20200101000000Z", dateIn(365));
    const OpensslKey longLived = ca().issueLeaf("long", "/CN=Long", "20200101000000Z", "20600101000000Z");
    db->addKey("short", shortLived, false, false);
    db->addKey("long", longLived, false, false);
    std::unique_ptr<TRVContext> context = contextOf(*db);
    const TRVKeyRecord& lasting = *context->GetKeyByLabel("long");
    const TRVKeyRecord& ending = *context->GetKeyByLabel("short");
    ASSERT_EQ(lasting.getInitError(), 0);
    ASSERT_EQ(ending.getInitError(), 0);
    // The short one ends with the CA window still open, the long one
    // outlives it and starts before it.
    ASSERT_LT(ending.getNotAfter(), ending.getCANotAfter());
    ASSERT_GT(lasting.getNotAfter(), lasting.getCANotAfter());
    ASSERT_LT(lasting.getNotBefore(), lasting.getCANotBefore());

    struct Case {
        const char* name;
        const TRVKeyRecord& record;
        long now;
        int valid;
        const char* traced;
    };
    const Case cases[] = {
        {"own period ends this second", ending, ending.getNotAfter(), 1, nullptr},
        {"own period over, CA window open", ending, ending.getNotAfter() + 1, 0, "certificate expired."},
        {"own period not begun", ending, ending.getNotBefore() - 1, 0, "certificate expired."},
        {"CA window over, own period open", lasting, lasting.getCANotAfter() + 1, 0, "CA certificate expired."},
        {"CA window not begun", lasting, lasting.getCANotBefore() - 1, 0, "CA certificate expired."},
        {"CA window ends this second", lasting, lasting.getCANotAfter(), 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        EXPECT_EQ(c.record.getIsMyCertValid(c.now), c.valid);
        if (c.traced != nullptr) {
            EXPECT_TRUE(trace.holds(c.traced));
        }
    }
    EXPECT_EQ(lasting.getIsMyCertValid(), 1);
}

// A token key: its chain is built the same way, and it has no password.
TEST_F(KeyContextTest, TokenKeyRecords)
{
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("token.kdb");
    std::unique_ptr<TRVContext> context = contextOf(*db);
    const OpensslKey leaf = ca().issueLeaf("onToken", "/CN=On Token");
    static const unsigned char reference[] = {0x30, 0x07, 0x04, 0x01, 0x01, 0x13, 0x02, 'T', '1'};
    const TRVKRYKey tokenKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_PKCS11,
                             r_buffer_t(reference, sizeof reference));
    asn_UTF8String label;
    ASSERT_EQ(label.set_value(reinterpret_cast<const unsigned char*>("onToken"), 7), 0);
    TRVKeyCertItem item(tokenKey, TRVBuffer(static_cast<unsigned int>(leaf.certificate.size()), leaf.certificate.data()),
                        label);
    TRVKeyRecord record(item);
    record.init_pkcs11(context->validatorManager.get(), &context->algorithmFactory, "T1:onToken");
    ASSERT_EQ(record.getInitError(), 0);
    EXPECT_STREQ(record.getLabel(), "T1:onToken");
    EXPECT_EQ(record.getKeySizeInBits(), 1024);
    EXPECT_FALSE(record.isSoftware());
    EXPECT_EQ(subjectsOf(record).size(), 3u);
    EXPECT_EQ(record.getIsPasswordValid("pw"), 0);
}

TEST(KeyVector, GrowsByWholeStepsAndOwnsItsRecords)
{
    TRVKeyVector vector(20, 10);
    for (int i = 0; i < 25; ++i)
        *vector.at(i) = new TRVKeyRecord(static_cast<TRVASNKeyRecord*>(nullptr));
    EXPECT_EQ(vector.getCapacity(), 30);
    EXPECT_NE(vector.get(24), nullptr);
    EXPECT_EQ(vector.get(25), nullptr);
    EXPECT_EQ(vector.get(30), nullptr);
    EXPECT_EQ(vector.get(-1), nullptr);
}

// The public half as a ServerKeyExchange carries it: a 512-bit modulus is
// 64 bytes (its INTEGER's sign byte dropped), then the exponent 65537.
TEST(TemporaryKeyPair, PublicParamsOfA512BitKey)
{
    for (int i = 0; i < 4; ++i) {
        TRVRSATempKeyPair pair(nullptr, 512);
        const TRVBuffer& params = pair.getPublicParams();
        ASSERT_EQ(params.getLength(), 2u + 64u + 2u + 3u);
        const unsigned char* p = params.getValue();
        EXPECT_EQ(p[0] << 8 | p[1], 64);
        EXPECT_GE(p[2], 0x80);
        EXPECT_EQ(bytesOf(p + 66, 5), (DER{0x00, 0x03, 0x01, 0x00, 0x01}));
        EXPECT_EQ(pair.getPrivateKey()->getType(), TRVKRYKey::TYPE_PRIVATE);
    }
}

// Connections on many threads ask for the temporary key and its
// predecessor while the hour turns over: each sees a whole pair, and the
// turn makes one new key, not one per thread.
TEST(TemporaryKeyThreads, RenewalUnderManyConnections)
{
    std::atomic<long> now {5000};
    TRVRSATempKeyRing ring(nullptr, 512, [&] { return now.load(); });
    const std::shared_ptr<TRVRSATempKeyPair> first = ring.current();
    std::atomic<int> incomplete {0};
    std::vector<std::thread> connections;
    std::mutex seenLock;
    // The hour may turn before any thread has asked.
    std::set<const TRVRSATempKeyPair*> seen {first.get()};
    for (int t = 0; t < 8; ++t) {
        connections.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const std::shared_ptr<TRVRSATempKeyPair> pair = ring.current();
                const auto inUse = ring.inUse();
                if (pair == nullptr || inUse.first == nullptr || pair->getPublicParams().getLength() == 0)
                    ++incomplete;
                std::lock_guard<std::mutex> hold(seenLock);
                seen.insert(pair.get());
            }
        });
    }
    now += TRVRSATempKeyRing::kLifetime;
    for (std::thread& connection : connections)
        connection.join();
    EXPECT_EQ(incomplete.load(), 0);
    seen.insert(ring.current().get());
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(ring.inUse().second, first);
}

}  // namespace
}  // namespace ssltest
