// The writer: private keys re-encrypted to a new password, refusals that
// leave the previous key ring and no temporary file behind, and a write
// killed at every step that leaves the previous key ring readable.
#include "childprocess.h"
#include "encryptedprivatekeyinfo.h"
#include "keyringtest.h"
#include "trvkmkeyringformat.h"
#include "privatekeyinfo.h"
#include "trvasnutility.h"
#include "trvkmguard.h"
#include "trvkryutility.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace keyringtest;

namespace {

// The DER of the private key under the password, or empty.
Bytes unwrapped(const _WEBDB* element, const char* pw)
{
    Bytes result;
    KMCMS_Guarded([&] {
        EncryptedPrivateKeyInfo stored;
        TRVASNUtility::setDEREncoding(
            r_buffer_t(element->data[WEBDB_PRIVATE_KEY], element->length[WEBDB_PRIVATE_KEY]), stored);
        PrivateKeyInfo clear(ASN_SENSITIVE);
        KMCMS_GetPrivateKeyInfo(stored, TRVKRYUtility::getPasswordAsBuffer(pw), clear);
        const TRVBuffer der = TRVASNUtility::getDEREncoding(clear);
        result.assign(der.getValue(), der.getValue() + der.getLength());
        return 0;
    });
    return result;
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class KeyRingWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        target = dir.file("ring.kyr");
        std::filesystem::copy_file(ringPath("golden.kyr"), target);
        std::filesystem::permissions(target, std::filesystem::perms(0644));
        previous = fileBytes(target);
    }
    // The target is the golden key ring still, and nothing else is left.
    void expectUntouched()
    {
        EXPECT_EQ(fileBytes(target), previous);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string> {"ring.kyr"});
    }
    trvtest::ScratchDir dir;
    std::string target;
    Bytes previous;
    const std::string old = password("golden");
};

TEST_F(KeyRingWrite, ReencryptsPrivateKeysAndTheHeadTakesTheNewPassword)
{
    Head ring;
    ASSERT_EQ(ring.read(target, old.c_str()), 0);
    const char* const fresh = "a new key-ring password";
    ASSERT_EQ(webdb_write(target.c_str(), fresh, &ring.head), 0);
    EXPECT_STREQ(ring.head.password, fresh);
    EXPECT_EQ(modeOf(target), 0600);
    const Bytes key = data("key.p8");
    for (const char* next : {fresh, "and another one"}) {
        SCOPED_TRACE(next);
        // The head holds what was written, so writing it again works.
        ASSERT_EQ(webdb_write(target.c_str(), next, &ring.head), 0);
        Head again;
        ASSERT_EQ(again.read(target, next), 0);
        size_t keys = 0;
        for (const _WEBDB* element : again.elements()) {
            if (element->data[WEBDB_PRIVATE_KEY] == nullptr)
                continue;
            ++keys;
            EXPECT_NE(blockOf(element, WEBDB_PRIVATE_KEY), data("md2des.epki"));
            EXPECT_EQ(unwrapped(element, next), key);
            EXPECT_TRUE(unwrapped(element, old.c_str()).empty());
        }
        EXPECT_EQ(keys, 2u);
        for (const _WEBDB* element : ring.elements()) {
            if (element->data[WEBDB_PRIVATE_KEY] != nullptr) {
                EXPECT_EQ(unwrapped(element, next), key);
            }
        }
    }
    Head refused;
    EXPECT_EQ(refused.read(target, old.c_str()), 19);
}

TEST_F(KeyRingWrite, FailedWritesLeaveThePreviousKeyRingAndTheHead)
{
    {
        // Keys that do not open with the head's password.
        Head ring;
        ASSERT_EQ(ring.read(target, old.c_str()), 0);
        TRVKM_Free(ring.head.password);
        ring.head.password = TRVKM_Strdup("not the keys' password");
        const Bytes before = blockOf(ring.elements()[0], WEBDB_PRIVATE_KEY);
        EXPECT_EQ(webdb_write(target.c_str(), "new", &ring.head), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
        EXPECT_STREQ(ring.head.password, "not the keys' password");
        EXPECT_EQ(blockOf(ring.elements()[0], WEBDB_PRIVATE_KEY), before);
        expectUntouched();
    }
    {
        // A body over 8000 bytes cannot be written; 8000 can.
        Head ring;
        ASSERT_EQ(webdb_append_element(&ring.head.list, makeElement({textBlock("big"), {}, Bytes(7996, 1)})), 0);
        const std::string fits = dir.file("fits.kyr");
        EXPECT_EQ(webdb_write(fits.c_str(), old.c_str(), &ring.head), 0);
        EXPECT_EQ(fileBytes(fits).size(), 16u + 16 + 8000 + 32);
        std::filesystem::remove(fits);
        ASSERT_EQ(webdb_append_element(&ring.head.list, makeElement({textBlock("big"), {}, Bytes(7997, 1)})), 0);
        EXPECT_EQ(webdb_write(target.c_str(), old.c_str(), &ring.head), TRVKM_ERR_FILE_WRITE);
        expectUntouched();
    }
    for (const std::string& folder : {dir.file("none"), target}) {
        // A folder that does not exist, or is a file: nothing to create the
        // key ring in.
        Head ring;
        EXPECT_EQ(webdb_write((folder + "/ring.kyr").c_str(), old.c_str(), &ring.head), TRVKM_ERR_FILE_OPEN_TO_WRITE);
        expectUntouched();
    }
}

// fillout and fillin meet in the element buffer; fillin re-encrypts too.
TEST_F(KeyRingWrite, ElementBufferRoundTripWithReencryption)
{
    Head ring;
    ASSERT_EQ(ring.read(target, old.c_str()), 0);
    _WEBDB* source = ring.elements()[0];
    KMKeyRing::Buffer buffer;
    buffer.get()->limit = sizeof buffer.get()->data;
    ASSERT_EQ(webdb_fillout(source, buffer.get(), nullptr, nullptr), 0);
    _webdb_block_header header;
    std::memcpy(&header, buffer.get()->data, sizeof header);
    const unsigned int assembled = buffer.get()->position;
    std::memmove(buffer.get()->data, buffer.get()->data + sizeof header, assembled - sizeof header);
    buffer.get()->limit = assembled - unsigned(sizeof header);
    buffer.get()->position = 0;
    Element filled(static_cast<_WEBDB*>(TRVKM_Calloc(1, sizeof(_WEBDB))));
    char fresh[] = "fresh";
    char own[32];
    std::snprintf(own, sizeof own, "%s", old.c_str());
    ASSERT_EQ(webdb_fillin(filled.element, &header, buffer.get(), fresh, own), 0);
    for (unsigned int block = 0; block < WEBDB_BLOCKS; ++block) {
        if (block != WEBDB_PRIVATE_KEY) {
            EXPECT_EQ(blockOf(filled.element, block), blockOf(source, block)) << block;
        }
    }
    EXPECT_EQ(unwrapped(filled.element, fresh), data("key.p8"));

    // A byte left over after block 6 is refused.
    buffer.get()->limit = assembled - unsigned(sizeof header) + 1;
    buffer.get()->position = 0;
    Element extra(static_cast<_WEBDB*>(TRVKM_Calloc(1, sizeof(_WEBDB))));
    EXPECT_EQ(webdb_fillin(extra.element, &header, buffer.get(), nullptr, own), TRVKM_ERR_IO);
}

// The child's hook: stop dead at the chosen step.
unsigned int s_killAt = 0;
unsigned int s_steps = 0;

void countOrKill(const char*)
{
    if (++s_steps == s_killAt)
        kill(getpid(), SIGKILL);
}

TEST_F(KeyRingWrite, KilledAtEveryStepLeavesThePreviousKeyRing)
{
    Head ring;
    ASSERT_EQ(ring.read(ringPath("nopassword.kyr"), nullptr), 0);
    ASSERT_EQ(webdb_append_element(&ring.head.list, makeElement({textBlock("second"), {}, {}, {}, {}, data("cert.der")})),
              0);
    const char* const pw = "the next password";
    auto writeNew = [&] { return webdb_write(target.c_str(), pw, &ring.head); };

    // The steps of a whole write, counted in a child that is not stopped.
    const int steps = trvtest::runInChild([&] {
        s_killAt = 0;
        s_steps = 0;
        WebdbWriteStep::setHook(countOrKill);
        const int rc = writeNew();
        return rc == 0 ? int(s_steps) : 255;
    });
    ASSERT_EQ(steps, 7);  // create, header, two elements, end marker, trailer, rename
    std::filesystem::copy_file(ringPath("golden.kyr"), target, std::filesystem::copy_options::overwrite_existing);

    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(trvtest::runInChild([&] {
                      s_killAt = unsigned(step);
                      s_steps = 0;
                      WebdbWriteStep::setHook(countOrKill);
                      writeNew();
                      return 0;
                  }),
                  -1);
        EXPECT_EQ(fileBytes(target), previous);
        Head still;
        EXPECT_EQ(still.read(target, old.c_str()), 0);
        EXPECT_EQ(still.elements().size(), 5u);
        // A killed writer leaves at most its private temporary file.
        for (const std::string& name : filesIn(dir.path())) {
            if (name != "ring.kyr") {
                EXPECT_EQ(modeOf(dir.file(name)), 0600);
                std::filesystem::remove(dir.file(name));
            }
        }
    }
    ASSERT_EQ(writeNew(), 0);
    Head written;
    EXPECT_EQ(written.read(target, pw), 0);
    EXPECT_EQ(written.elements().size(), 2u);
}

// Each read and write has a running digest of its own: threads that read
// and write key rings at once all succeed.
TEST_F(KeyRingWrite, ConcurrentReadsAndWritesKeepTheirOwnDigests)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            const std::string own = dir.file("thread" + std::to_string(t) + ".kyr");
            const std::string pw = "thread password " + std::to_string(t);
            for (int round = 0; round < 10; ++round) {
                Head golden;
                failures[t] += golden.read(target, old.c_str()) != 0;
                Head ring;
                ring.head.expiry = int32_t(round);
                webdb_append_element(&ring.head.list, makeElement({textBlock(pw), {}, Bytes(size_t(100 + round), 7)}));
                failures[t] += webdb_write(own.c_str(), pw.c_str(), &ring.head) != 0;
                Head back;
                failures[t] += back.read(own, pw.c_str()) != 0 || back.head.expiry != round;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
