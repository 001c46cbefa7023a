// Passwords as sensitive buffers: the plain and the two-byte (PKCS #12)
// form, and no copy of the password left in memory given back.
#include "recordingmemory.h"
#include "toolboxtest.h"
#include "trvkryutility.h"

using namespace toolboxtest;

namespace {

TEST(ToolboxPasswords, PlainAndVirtualForms)
{
    const Bytes prefix = {0x01, 0x02};
    const struct {
        const char* password;
        Bytes prefix;
        const char* plain;
        const char* virtualForm;
    } cases[] = {
        {"", {}, "", "0000"},
        {"abc", {}, "616263", "0061006200630000"},
        {"ab", {}, "6162", "006100620000"},
        {"ab", prefix, "6162", "0102006100620000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(fixture::toHex(bytes(TRVKRYUtility::getPasswordAsBuffer(c.password))), c.plain);
        EXPECT_EQ(fixture::toHex(bytes(TRVKRYUtility::getVirtualPassword(c.password, view(c.prefix)))),
                  c.virtualForm);
    }
    EXPECT_EQ(raisedCode([] { TRVKRYUtility::getPasswordAsBuffer(nullptr); }), TRV_ERR_INVALID_ARGUMENT);
}

// Every block the buffers gave back was wiped: neither form of the password
// is found in freed memory, while an ordinary buffer's bytes are.
TEST(ToolboxPasswords, NoCopyOutlivesItsBuffer)
{
    const char password[] = "correct horse battery";
    const Bytes plain = text(password);
    Bytes unicode;
    for (unsigned char c : plain)
        unicode.insert(unicode.end(), {0x00, c});
    const Bytes ordinary = text("an ordinary buffer's bytes");
    const Bytes prefix = {0x7f};
    trvtest::RecordingMemory memory;
    {
        const TRVBuffer p = TRVKRYUtility::getPasswordAsBuffer(password);
        const TRVBuffer v = TRVKRYUtility::getVirtualPassword(password, view(prefix));
        EXPECT_EQ(bytes(p), plain);
        EXPECT_EQ(v.getLength(), 1 + unicode.size() + 2);
        const TRVBuffer control(view(ordinary));
    }
    EXPECT_EQ(memory.liveCount(), 0u);
    EXPECT_TRUE(memory.freedHolding(ordinary)) << "the recorder saw no buffer go";
    EXPECT_FALSE(memory.freedHolding(plain));
    EXPECT_FALSE(memory.freedHolding(unicode));
}

}  // namespace
