/*
 * Checks TRVKRYKey and TRVKRYKeyPair: what dump() prints, when key bytes are copied or shared, and
 * whether they are cleared before their memory is freed. A key built from a view copies the bytes,
 * while copies of a key and buffers taken from it share one block. The release tests create a
 * RecordingMemory before any key, let the last holder go, and then search the freed blocks for the
 * known byte runs. For public and none keys they expect to find the bytes, which also shows that
 * the search works.
 */
#include "recordingmemory.h"
#include "trvasnexception.h"
#include "trvkrykey.h"
#include "trvkrykeypair.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The same length as s_other but different bytes, so each can be searched for in freed memory on
// its own.
const Bytes s_secret = {'p', 'r', 'i', 'v', 'a', 't', 'e', '-', 'k', 'e', 'y', '-', '0', '1', '2', '3'};
const Bytes s_other = {'o', 't', 'h', 'e', 'r', '-', 'k', 'e', 'y', '-', 'b', 'y', 't', 'e', 's', '!'};

// Borrows the vector's bytes without copying. A temporary vector is enough for a constructor or
// setter call, since it lives to the end of that full expression.
r_buffer_t view(const Bytes& bytes)
{
    return r_buffer_t(bytes.data(), bytes.size());
}

Bytes bytesOf(const TRVBuffer& buffer)
{
    return Bytes(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

// Algorithm and format stay fixed; the type varies because it decides whether the bytes are wiped.
TRVKRYKey keyOf(TRVKRYKey::Type type, const Bytes& bytes = s_secret)
{
    return TRVKRYKey(type, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER, view(bytes));
}

std::string dumped(const TRVKRYKey& key)
{
    std::ostringstream out;
    key.dump(out);
    return out.str();
}

// Builds the expected text up to the KeyRecord heading, where the dump of a key without a token
// record ends. The arguments follow the printed order: algorithm, format, type.
std::string dumpText(const char* algorithm, const char* format, const char* type)
{
    return std::string("TRVKRYKey\n Algorithm: ") + algorithm + "\n Format   : " + format + "\n Type     : " + type +
           "\n KeyRecord: ";
}

struct DumpCase
{
    // Plain numbers, so that a case can also carry values for which the enums have no name. Rows
    // give the type first, unlike dumpText().
    unsigned type, algorithm, format;
    std::string text;
};

TEST(TRVKRYKeyDump, NamesEachValueAndNothingOutsideTheRange)
{
    // The last two rows use values without a name: the labels are still printed, with nothing
    // after them. Format 4 is missing from the rows because dump() decodes a record for
    // FORMAT_PKCS11, which the token tests cover.
    const DumpCase cases[] = {
        {0, 0, 0, dumpText("ALGORITHM_NONE", "FORMAT_NONE", "TYPE_NONE")},
        {1, 1, 2, dumpText("ALGORITHM_RSA", "FORMAT_ASNSUBJECTPUBLICKEYINFO_DER", "TYPE_PUBLIC")},
        {2, 2, 3, dumpText("ALGORITHM_DSA", "FORMAT_ASNPRIVATEKEYINFO_DER", "TYPE_PRIVATE")},
        {3, 3, 1, dumpText("ALGORITHM_DES", "FORMAT_CLEAR_BUFFER", "TYPE_SECRET")},
        {3, 4, 1, dumpText("ALGORITHM_DES2KEY", "FORMAT_CLEAR_BUFFER", "TYPE_SECRET")},
        {3, 5, 1, dumpText("ALGORITHM_DES3KEY", "FORMAT_CLEAR_BUFFER", "TYPE_SECRET")},
        {3, 6, 1, dumpText("ALGORITHM_RC2", "FORMAT_CLEAR_BUFFER", "TYPE_SECRET")},
        {3, 7, 1, dumpText("ALGORITHM_RC4", "FORMAT_CLEAR_BUFFER", "TYPE_SECRET")},
        {4, 8, 5, dumpText("", "", "")},
        {9, 255, 255, dumpText("", "", "")},
    };
    for (const DumpCase& c : cases) {
        TRVKRYKey key;
        key.setType(static_cast<TRVKRYKey::Type>(c.type));
        key.setAlgorithm(static_cast<TRVKRYKey::Algorithm>(c.algorithm));
        key.setFormat(static_cast<TRVKRYKey::Format>(c.format));
        key.setKeyBlob(view(s_secret));
        EXPECT_EQ(dumped(key), c.text) << c.type << " " << c.algorithm << " " << c.format;
        // The setter keeps even an unnamed value as it is: type 9 reads back as 9.
        EXPECT_EQ(key.getType(), c.type);
    }
}

// SEQUENCE { OCTET STRING 01..14, PrintableString "TOKEN1" }
Bytes tokenKeyRecord()
{
    // 0x30 opens the SEQUENCE and 0x1e gives its 30 content bytes: 2 + 20 for the OCTET STRING and
    // 2 + 6 for the label. Changing the label or the id means changing these lengths too.
    Bytes der = {0x30, 0x1e, 0x04, 0x14};
    for (unsigned char b = 1; b <= 0x14; ++b)
        der.push_back(b);
    const Bytes label = {0x13, 0x06, 'T', 'O', 'K', 'E', 'N', '1'};
    der.insert(der.end(), label.begin(), label.end());
    return der;
}

TEST(TRVKRYKeyDump, TokenKeyShowsItsRecord)
{
    TRVKRYKey key(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_PKCS11, view(tokenKeyRecord()));
    EXPECT_EQ(dumped(key), dumpText("ALGORITHM_RSA", "FORMAT_PKCS11", "TYPE_PRIVATE") +
                               "\n  TokenLabel: TOKEN1\n  ObjectId:   0x0102030405060708090a0b0c0d0e0f1011121314");
}

TEST(TRVKRYKeyDump, BrokenTokenRecordRaisesAfterTheHeadings)
{
    Bytes broken = tokenKeyRecord();
    // The SEQUENCE now claims 127 content bytes where only 30 follow, so decoding has to fail.
    broken[1] = 0x7f;
    TRVKRYKey key(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_PKCS11, view(broken));
    // The stream is held here, not in dumped(), so that the text written before the exception can
    // still be read.
    std::ostringstream out;
    EXPECT_THROW(key.dump(out), TRVASNException);
    EXPECT_EQ(out.str(), dumpText("ALGORITHM_RSA", "FORMAT_PKCS11", "TYPE_PRIVATE"));
}

TEST(TRVKRYKeyDump, NeverShowsKeyBytes)
{
    TRVKRYKey key(TRVKRYKey::TYPE_SECRET, TRVKRYKey::ALGORITHM_DES, TRVKRYKey::FORMAT_CLEAR_BUFFER, view(s_secret));
    std::string text = dumped(key);
    // The secret is readable ASCII, so raw output would show up as this text, and a hex form in
    // the style of ObjectId would bring a 0x.
    EXPECT_EQ(text.find("private-key"), std::string::npos);
    EXPECT_EQ(text.find("0x"), std::string::npos);
}

TEST(TRVKRYKey, DefaultKeyIsEmptyAndNone)
{
    TRVKRYKey key;
    EXPECT_EQ(key.getType(), TRVKRYKey::TYPE_NONE);
    EXPECT_EQ(key.getAlgorithm(), TRVKRYKey::ALGORITHM_NONE);
    EXPECT_EQ(key.getFormat(), TRVKRYKey::FORMAT_NONE);
    EXPECT_EQ(key.getKeyBlob().getLength(), 0u);
}

TEST(TRVKRYKey, CopiesAndAssignmentsShareTheBytes)
{
    TRVKRYKey key = keyOf(TRVKRYKey::TYPE_PRIVATE);
    TRVKRYKey copy(key);
    TRVKRYKey assigned;
    assigned = key;
    EXPECT_EQ(copy.getKeyBlob().getValue(), key.getKeyBlob().getValue());
    EXPECT_EQ(assigned.getKeyBlob().getValue(), key.getKeyBlob().getValue());
    EXPECT_EQ(assigned.getType(), TRVKRYKey::TYPE_PRIVATE);
    EXPECT_EQ(assigned.getAlgorithm(), TRVKRYKey::ALGORITHM_RSA);
    EXPECT_EQ(assigned.getFormat(), TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER);

    // New bytes for one holder leave the others as they were.
    copy.setKeyBlob(view(s_other));
    EXPECT_EQ(bytesOf(copy.getKeyBlob()), s_other);
    EXPECT_EQ(bytesOf(key.getKeyBlob()), s_secret);

    TRVBuffer shared = key.getKeyBlob();
    // Given a TRVBuffer, setKeyBlob() shares the block; given a view, as above, it copies the
    // bytes.
    copy.setKeyBlob(shared);
    EXPECT_EQ(copy.getKeyBlob().getValue(), key.getKeyBlob().getValue());
}

TEST(TRVKRYKey, GivenBytesAreCopied)
{
    Bytes source = s_secret;
    TRVKRYKey key = keyOf(TRVKRYKey::TYPE_PUBLIC, source);
    EXPECT_NE(key.getKeyBlob().getValue(), source.data());
    source[0] = 'X';
    EXPECT_EQ(bytesOf(key.getKeyBlob()), s_secret);
}

TEST(TRVKRYKey, EmptyViewKeepsTheBlob)
{
    TRVKRYKey empty(TRVKRYKey::TYPE_SECRET, TRVKRYKey::ALGORITHM_RC4, TRVKRYKey::FORMAT_CLEAR_BUFFER, r_buffer_t());
    EXPECT_EQ(empty.getKeyBlob().getLength(), 0u);

    TRVKRYKey key = keyOf(TRVKRYKey::TYPE_PUBLIC);
    // Three forms of an empty view: null with no length, a real pointer with length 0, and null
    // with length 5. In each case the call is ignored and the old bytes stay.
    key.setKeyBlob(r_buffer_t());
    key.setKeyBlob(r_buffer_t(s_other.data(), 0));
    key.setKeyBlob(r_buffer_t(nullptr, 5));
    EXPECT_EQ(bytesOf(key.getKeyBlob()), s_secret);
}

TEST(TRVKRYKey, SelfAssignmentChangesNothing)
{
    TRVKRYKey key = keyOf(TRVKRYKey::TYPE_SECRET);
    const unsigned char* bytes = key.getKeyBlob().getValue();
    TRVKRYKey& same = key;
    // key is the only holder of its bytes, so an assignment that released them before taking them
    // back would lose them.
    key = same;
    EXPECT_EQ(key.getKeyBlob().getValue(), bytes);
    EXPECT_EQ(key.getType(), TRVKRYKey::TYPE_SECRET);
}

// Which key bytes reach the allocator unwiped.
struct ReleaseCase
{
    const char* name;
    TRVKRYKey::Type type;
    // Whether the bytes must be gone from the block by the time it is freed.
    bool wiped;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const ReleaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class TRVKRYKeyRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(TRVKRYKeyRelease, LastHolderWipesPrivateAndSecretBytes)
{
    trvtest::RecordingMemory memory;
    {
        TRVKRYKey key = keyOf(GetParam().type);
        {
            TRVKRYKey copy(key);
        }
        // A copy going first wipes nothing yet: the key still reads its bytes.
        EXPECT_EQ(bytesOf(key.getKeyBlob()), s_secret);
        EXPECT_FALSE(memory.freedHolding(s_secret));
    }
    EXPECT_EQ(memory.liveCount(), 0u);
    // Tested both ways: private and secret bytes must not be found, public and none bytes must be.
    EXPECT_EQ(memory.freedHolding(s_secret), !GetParam().wiped);
}

TEST_P(TRVKRYKeyRelease, AssigningOverAKeyWipesWhatItGivesUp)
{
    trvtest::RecordingMemory memory;
    TRVKRYKey key = keyOf(GetParam().type);
    // The wipe must follow the type held before the assignment, as the key is TYPE_PUBLIC
    // afterwards. The check runs while key is still alive, so its destructor cannot have done the
    // work.
    key = keyOf(TRVKRYKey::TYPE_PUBLIC, s_other);
    EXPECT_EQ(memory.freedHolding(s_secret), !GetParam().wiped);
}

TEST_P(TRVKRYKeyRelease, NewBytesWipeTheOldOnes)
{
    trvtest::RecordingMemory memory;
    {
        TRVKRYKey key = keyOf(GetParam().type);
        key.setKeyBlob(view(s_other));
        TRVKRYKey other = keyOf(GetParam().type, s_other);
        // Takes the TRVBuffer overload, while the call on key above takes the view overload; both
        // must wipe what they replace.
        other.setKeyBlob(TRVBuffer());
    }
    EXPECT_EQ(memory.freedHolding(s_secret), !GetParam().wiped);
    EXPECT_EQ(memory.freedHolding(s_other), !GetParam().wiped);
}

// The lambda turns each name into a test name suffix, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Types, TRVKRYKeyRelease,
                         ::testing::Values(ReleaseCase{"private", TRVKRYKey::TYPE_PRIVATE, true},
                                           ReleaseCase{"secret", TRVKRYKey::TYPE_SECRET, true},
                                           ReleaseCase{"public", TRVKRYKey::TYPE_PUBLIC, false},
                                           ReleaseCase{"none", TRVKRYKey::TYPE_NONE, false}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

// Runs once, without a parameter. The TEST_P cases are registered under Types/TRVKRYKeyRelease, so
// sharing the suite name causes no clash.
TEST(TRVKRYKeyRelease, PlainBufferHolderKeepsReadingUntilItLetsGo)
{
    trvtest::RecordingMemory memory;
    {
        TRVBuffer holder;
        {
            TRVKRYKey key = keyOf(TRVKRYKey::TYPE_SECRET);
            // The holder is a plain buffer that knows no key type, yet the bytes must be wiped
            // when it lets go last. They must also stay readable after the key is gone, so the key
            // may not clear them itself.
            holder = key.getKeyBlob();
        }
        EXPECT_EQ(bytesOf(holder), s_secret);
        EXPECT_FALSE(memory.freedHolding(s_secret));
    }
    EXPECT_EQ(memory.liveCount(), 0u);
    EXPECT_FALSE(memory.freedHolding(s_secret));
}

TEST(TRVKRYKeyRelease, TypeAtDestructionDecides)
{
    trvtest::RecordingMemory memory;
    {
        TRVKRYKey key = keyOf(TRVKRYKey::TYPE_PRIVATE);
        // The type at construction does not count: a private key relabelled as public gives its
        // bytes back unwiped.
        key.setType(TRVKRYKey::TYPE_PUBLIC);
    }
    EXPECT_TRUE(memory.freedHolding(s_secret));
}

TEST(TRVKRYKeyPair, HoldsCopiesThatShareBytes)
{
    TRVKRYKey pub = keyOf(TRVKRYKey::TYPE_PUBLIC, s_other);
    TRVKRYKey priv = keyOf(TRVKRYKey::TYPE_PRIVATE);
    TRVKRYKeyPair pair(pub, priv);
    EXPECT_EQ(pair.getPublicKey().getKeyBlob().getValue(), pub.getKeyBlob().getValue());
    EXPECT_EQ(pair.getPrivateKey().getKeyBlob().getValue(), priv.getKeyBlob().getValue());

    // The pair has its own key objects, so new bytes and a new type for priv do not reach it,
    // although both shared one block until now.
    priv.setKeyBlob(view(s_other));
    priv.setType(TRVKRYKey::TYPE_SECRET);
    EXPECT_EQ(pair.getPrivateKey().getType(), TRVKRYKey::TYPE_PRIVATE);
    EXPECT_EQ(bytesOf(pair.getPrivateKey().getKeyBlob()), s_secret);

    TRVKRYKeyPair copy(pair);
    TRVKRYKeyPair assigned;
    assigned = pair;
    for (const TRVKRYKeyPair* p : {&copy, &assigned}) {
        EXPECT_EQ(p->getPublicKey().getType(), TRVKRYKey::TYPE_PUBLIC);
        EXPECT_EQ(p->getPrivateKey().getKeyBlob().getValue(), pair.getPrivateKey().getKeyBlob().getValue());
    }
    TRVKRYKeyPair empty;
    EXPECT_EQ(empty.getPublicKey().getType(), TRVKRYKey::TYPE_NONE);
    EXPECT_EQ(empty.getPrivateKey().getKeyBlob().getLength(), 0u);
}

TEST(TRVKRYKeyPair, ReleasingThePairWipesThePrivateKeyOnly)
{
    trvtest::RecordingMemory memory;
    {
        // Both temporary keys die at the end of this statement while the pair still shares their
        // bytes, which leaves the pair as the last holder.
        TRVKRYKeyPair pair(keyOf(TRVKRYKey::TYPE_PUBLIC, s_other), keyOf(TRVKRYKey::TYPE_PRIVATE));
    }
    EXPECT_FALSE(memory.freedHolding(s_secret));
    EXPECT_TRUE(memory.freedHolding(s_other));
}

} // namespace
