// Reading and writing key rings against golden files of an outside
// writer (make-keyrings.sh): contents, byte-for-byte write-back, the
// corruptions a reader must refuse, and openssl's MD5 over what we write.
#include "commandrunner.h"
#include "keyringtest.h"

#include <functional>

using namespace keyringtest;

namespace {

// Gives each test its own scratch folder and an initialised library. A fatal failure in SetUp
// keeps the test body from running.
class KeyRingFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
    }
    trvtest::ScratchDir dir;
};

TEST_F(KeyRingFormat, ReadsEveryKindOfElementOfTheGoldenKeyRing)
{
    const std::string pw = password("golden");
    Head ring;
    ASSERT_EQ(ring.read(ringPath("golden.kyr"), pw.c_str()), 0);
    EXPECT_STREQ(ring.head.password, pw.c_str());
    EXPECT_EQ(ring.head.expiry, int32_t(0x65432100));
    const std::vector<_WEBDB*> e = ring.elements();
    // Fatal, because the checks below index e[0] to e[4] directly.
    ASSERT_EQ(e.size(), 5u);

    EXPECT_EQ(blockOf(e[0], WEBDB_LABEL), textBlock("server key"));
    EXPECT_EQ(blockOf(e[0], WEBDB_PRIVATE_KEY), data("md2des.epki"));
    EXPECT_EQ(blockOf(e[0], WEBDB_CERTIFICATES), data("cert.der"));
    EXPECT_EQ(e[0]->flags, 0);
    // Certificates lie back to back in one block with nothing between them, so the expected bytes
    // must be joined in the file's order.
    Bytes two = data("keyring/other.der");
    const Bytes cert = data("cert.der");
    two.insert(two.end(), cert.begin(), cert.end());
    EXPECT_EQ(blockOf(e[1], WEBDB_CERTIFICATES), two);
    EXPECT_EQ(e[1]->flags, WEBDB_FLAG_TRUSTED);
    EXPECT_EQ(blockOf(e[2], WEBDB_PRIVATE_KEY), data("md2des.epki"));
    EXPECT_EQ(blockOf(e[3], WEBDB_CRL), data("keyring/crl.der"));
    EXPECT_EQ(blockOf(e[3], WEBDB_SUBJECT), Bytes());
    Bytes opaque;
    for (unsigned char b = 1; b <= 40; ++b)
        opaque.push_back(b);
    EXPECT_EQ(blockOf(e[4], WEBDB_OPAQUE), opaque);
    EXPECT_EQ(e[4]->flags, 0x82);
    // The CRL element, e[3], has no subject; the other four carry the same one.
    for (const _WEBDB* element : e) {
        if (element != e[3]) {
            EXPECT_EQ(blockOf(element, WEBDB_SUBJECT), blockOf(e[0], WEBDB_SUBJECT));
        }
    }

    // The kinds: key and certificate, certificate only, request key, CRL,
    // public key only.
    const int kinds[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    // Each of the first four elements answers to exactly one kind and the last to none, so a test
    // that is too broad fails as surely as one that misses.
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(webdb_isKeyCertEntry(e[i]), kinds[i][0]) << i;
        EXPECT_EQ(webdb_isPureCertEntry(e[i]), kinds[i][1]) << i;
        EXPECT_EQ(webdb_isReqKeyEntry(e[i]), kinds[i][2]) << i;
        EXPECT_EQ(webdb_isCRLEntry(e[i]), kinds[i][3]) << i;
    }
    EXPECT_EQ(webdb_isKeyCertEntry(nullptr) + webdb_isPureCertEntry(nullptr) + webdb_isReqKeyEntry(nullptr) +
                  webdb_isCRLEntry(nullptr),
              0);
    EXPECT_EQ(webdb_qpasswdexpire(&ring.head), int32_t(0x65432100));
}

struct WriteBack {
    const char* name;
    bool withPassword;
    int result;
};

// KeyRingFormat already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GoldenWriteBack : public KeyRingFormat, public ::testing::WithParamInterface<WriteBack> {};

// Read and written again under the same password, a key ring comes out
// as the outside writer made it.
TEST_P(GoldenWriteBack, IsByteForByteEqual)
{
    const WriteBack& row = GetParam();
    const std::string pw = row.withPassword ? password(row.name) : std::string();
    // Null, not an empty string, stands for a ring without a password.
    const char* given = row.withPassword ? pw.c_str() : nullptr;
    const std::string source = ringPath(std::string(row.name) + ".kyr");
    Head ring;
    ASSERT_EQ(ring.read(source, given), 0);
    const std::string target = dir.file("copy.kyr");
    // Writing under the password of the read lets private keys go out as they came in; a new
    // password would encrypt them again and the bytes would differ. The check is not fatal, so the
    // file is still compared for the empty ring, which answers 120.
    EXPECT_EQ(webdb_write(target.c_str(), given, &ring.head), row.result);
    EXPECT_EQ(fileBytes(target), fixture::readBytes(source));
    EXPECT_EQ(modeOf(target), 0600);
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenWriteBack,
                         ::testing::Values(WriteBack {"golden", true, 0}, WriteBack {"empty", true, 120},
                                           WriteBack {"nopassword", false, 0}, WriteBack {"body8000", true, 0}),
                         [](const ::testing::TestParamInfo<WriteBack>& info) {
                             return fixture::testName(info.param.name);
                         });

struct Corruption {
    const char* name;
    const char* file;
    // Left null in rows where only the password or the choice of file causes the refusal.
    std::function<void(Bytes&)> change;
    const char* password;  // "golden" for the file's own
    int result;
};

// Compared by address, not by content: a row must use kOwn itself, since a separate "golden"
// literal may be passed on as the password text.
const char* const kOwn = "golden";

void truncate(Bytes& bytes, size_t size)
{
    bytes.resize(size);
}

TEST_F(KeyRingFormat, RefusesEveryCorruption)
{
    // The header takes 16 bytes and each block header 16 more, so the first body starts at 32.
    // Offset element + 16 + 20 is 52, byte 20 of that body, past the 11 bytes of its label.
    const size_t element = WEBDB_HEADER_SIZE;  // the first block header
    // The code depends on which check trips first. A changed expiry lies under the header's
    // verifier and so looks like a wrong password, 19, while a flipped body byte is caught only by
    // the trailer, 119. Cuts at 24 and 40 fall 8 bytes into the first block header and 8 bytes
    // into the first body, which answer 119 and 66.
    const std::vector<Corruption> table = {
        {"version 1.2, checked before the password", "golden", [](Bytes& b) { b[3] = 2; }, "wrong", 119},
        {"version 2.1", "golden", [](Bytes& b) { b[2] = 2; }, kOwn, 119},
        {"magic", "golden", [](Bytes& b) { b[1] = 'h'; }, kOwn, 119},
        {"wrong password", "golden", nullptr, "not the password", 19},
        {"no password for a protected ring", "golden", nullptr, nullptr, 19},
        {"expiry changed", "golden", [](Bytes& b) { b[7] ^= 1; }, kOwn, 19},
        {"flipped body byte", "golden", [=](Bytes& b) { b[element + 16 + 20] ^= 0x40; }, kOwn, 119},
        {"flipped trailer byte", "golden", [](Bytes& b) { b.back() ^= 1; }, kOwn, 119},
        {"header cut short", "golden", [](Bytes& b) { truncate(b, 10); }, kOwn, 66},
        {"ends after the header", "golden", [](Bytes& b) { truncate(b, 16); }, kOwn, 119},
        {"ends inside a block header", "golden", [](Bytes& b) { truncate(b, 24); }, kOwn, 119},
        {"ends inside a body", "golden", [](Bytes& b) { truncate(b, 40); }, kOwn, 66},
        {"no trailer", "golden", [](Bytes& b) { truncate(b, b.size() - 16); }, kOwn, 119},
        {"trailer cut short", "golden", [](Bytes& b) { truncate(b, b.size() - 1); }, kOwn, 119},
        {"trailer zeroed", "golden", [](Bytes& b) { std::fill(b.end() - 16, b.end(), 0); }, kOwn, 119},
        {"body of 8001 bytes", "body8001", nullptr, kOwn, 66},
        {"a password for an unprotected ring", "nopassword", nullptr, "x", 19},
        {"empty file", "golden", [](Bytes& b) { b.clear(); }, kOwn, 66},
    };
    for (const Corruption& row : table) {
        SCOPED_TRACE(row.name);
        Bytes bytes = fixture::readBytes(ringPath(std::string(row.file) + ".kyr"));
        if (row.change)
            row.change(bytes);
        const std::string path = dir.file("corrupt.kyr");
        writeFile(path, bytes);
        // The unprotected ring's row passes "x", so the golden password looked up for it goes
        // unused.
        const std::string own = password(row.file == std::string("nopassword") ? "golden" : row.file);
        const char* pw = row.password == kOwn ? own.c_str() : row.password;
        Head ring;
        EXPECT_EQ(ring.read(path, pw), row.result);
        // A refusal must leave the head empty even when it comes late: without the trailer, the
        // elements have all gone by before the failure is known.
        EXPECT_EQ(ring.head.list, nullptr);
        EXPECT_EQ(ring.head.password, nullptr);
        EXPECT_EQ(ring.head.expiry, 0);
    }
    Head ring;
    EXPECT_EQ(ring.read(dir.file("missing.kyr"), "x"), 19);
    EXPECT_EQ(webdb_read(dir.file("x").c_str(), "x", nullptr), 58);
    EXPECT_EQ(webdb_write(dir.file("x").c_str(), "x", nullptr), 58);
}

TEST_F(KeyRingFormat, EmptyListWritesACompleteKeyRingAndAnswers120)
{
    Head ring;
    // The expiry is part of the header and of both digests, so another value would break the
    // comparison with the golden file.
    ring.head.expiry = 0;
    const std::string pw = password("empty");
    const std::string path = dir.file("empty.kyr");
    ASSERT_EQ(webdb_write(path.c_str(), pw.c_str(), &ring.head), 120);
    EXPECT_EQ(fileBytes(path), fixture::readBytes(ringPath("empty.kyr")));
    // 16 bytes of header, 16 zero bytes as end marker and 16 of MD5.
    EXPECT_EQ(fileBytes(path).size(), 48u);
    Head again;
    EXPECT_EQ(again.read(path, pw.c_str()), 0);
    EXPECT_EQ(again.head.list, nullptr);
}

TEST_F(KeyRingFormat, NullPasswordReadsOnlyWithoutPassword)
{
    Head ring;
    ASSERT_EQ(webdb_append_element(&ring.head.list, makeElement({textBlock("plain"), {}, {}, {}, {}, data("cert.der")})),
              0);
    // A negative value checks the sign: -5 is stored as ff ff ff fb and must not come back as a
    // large positive number.
    ring.head.expiry = -5;
    const std::string path = dir.file("plain.kyr");
    ASSERT_EQ(webdb_write(path.c_str(), nullptr, &ring.head), 0);
    EXPECT_EQ(ring.head.password, nullptr);
    Head plain;
    EXPECT_EQ(plain.read(path, nullptr), 0);
    EXPECT_EQ(plain.head.expiry, -5);
    ASSERT_EQ(plain.elements().size(), 1u);
    EXPECT_EQ(blockOf(plain.elements()[0], WEBDB_CERTIFICATES), data("cert.der"));
    // A password given for an unprotected ring is refused, not ignored.
    for (const char* other : {"x", "key pass 1", " "}) {
        Head refused;
        EXPECT_EQ(refused.read(path, other), 19) << other;
    }
}

// Python's own writer of the format: n elements, each a label "e<i>" alone.
const char* const kManyElements = R"(
import hashlib, struct, sys
path, count, pw = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
head = b'7H' + bytes([1, 1]) + struct.pack('>i', 0)
head += hashlib.md5(pw + head).digest()[:8]
parts = [head]
for i in range(count):
    label = b'e%d\0' % i
    parts.append(struct.pack('>7HBB', len(label), 0, 0, 0, 0, 0, 0, 0, 0) + label)
body = b''.join(parts) + bytes(16)
open(path, 'wb').write(body + hashlib.md5(pw + body).digest())
)";

// The reader keeps the end of its list.  Appending by walking the list took
// 12 s for 80,000 elements; the 500,000 here (a file of 12 MB) would take
// about eight minutes that way, past the test's time limit.
TEST_F(KeyRingFormat, ReadsHalfAMillionElementsInOnePass)
{
    const unsigned int count = 500000;
    const std::string path = dir.file("many.kyr");
    // The count goes to the script as an argument. Each element is a 16-byte block header and its
    // label with a zero, so "e0" takes 19 bytes.
    ASSERT_EQ(runCommand({"/usr/bin/python3", "-c", kManyElements, path, std::to_string(count), "many"}).status, 0);
    Head ring;
    ASSERT_EQ(ring.read(path, "many"), 0);
    const std::vector<_WEBDB*> elements = ring.elements();
    ASSERT_EQ(elements.size(), count);
    // The first and last labels together with the count show that the list keeps the order of the
    // file.
    EXPECT_STREQ(reinterpret_cast<const char*>(elements.front()->data[WEBDB_LABEL]), "e0");
    EXPECT_STREQ(reinterpret_cast<const char*>(elements.back()->data[WEBDB_LABEL]), "e499999");
}

// Verifier and trailer of what we write, by openssl's MD5.
TEST_F(KeyRingFormat, VerifierAndTrailerAreOpensslMd5)
{
    const std::string pw = "a password of ours";
    Head ring;
    ASSERT_EQ(webdb_append_element(&ring.head.list,
                                   makeElement({textBlock("one"), {}, {}, {}, {}, data("cert.der")}, 1)),
              0);
    // Four different bytes make the byte order visible in the header check at the end.
    ring.head.expiry = 0x01020304;
    const std::string path = dir.file("ours.kyr");
    ASSERT_EQ(webdb_write(path.c_str(), pw.c_str(), &ring.head), 0);
    const Bytes file = fileBytes(path);
    ASSERT_GT(file.size(), 48u);
    // Digests the password followed by the first count bytes of the file. It returns a value, so
    // it can use only the non-fatal EXPECT_EQ; the callers check the digest itself.
    auto md5 = [&](size_t count) {
        Bytes input(pw.begin(), pw.end());
        input.insert(input.end(), file.begin(), file.begin() + long(count));
        const CommandResult digest = runCommand({TRV_OPENSSL_COMMAND, "dgst", "-md5", "-binary"}, input);
        EXPECT_EQ(digest.status, 0);
        return digest.out;
    };
    // The verifier covers the password and the 8 bytes before it, and only the first 8 of the 16
    // digest bytes are stored.
    const Bytes verifier = md5(8);
    ASSERT_EQ(verifier.size(), 16u);
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 16), Bytes(verifier.begin(), verifier.begin() + 8));
    // The trailer covers everything before it, the verifier and the end marker included.
    EXPECT_EQ(Bytes(file.end() - 16, file.end()), md5(file.size() - 16));
    // The two magic bytes "7H", version 1.1, then the expiry with its highest byte first.
    const Bytes start = {0x37, 0x48, 1, 1, 1, 2, 3, 4};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), start);
}

}  // namespace
