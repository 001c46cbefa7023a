// Cached session records: the byte form that crosses to an application's
// cache (the published lengths and offsets, round trips), the field cuts,
// and damaged byte forms refused without a read past them.
#include "sslsession.h"
#include "trvbase.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

const unsigned char kAddress[4] = {127, 0, 0, 1};
const unsigned char kSuite[2] = {0x00, 0x04};

Bytes counting(size_t n, unsigned char from)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(from + i);
    return b;
}

Bytes serialised(const SSLSession& s)
{
    Bytes out(s.getDataLen());
    EXPECT_EQ(s.writeBuffer(out.data(), out.size()), out.size());
    return out;
}

uint32_t native32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// A session with a 32-byte ID, a master key and the suite, and optionally a
// certificate and details.
std::unique_ptr<SSLSession> sample(uint32_t idLength, size_t certLength = 0, size_t infoLength = 0)
{
    const Bytes id = counting(idLength, 0x10), key = counting(48, 0x80);
    std::unique_ptr<SSLSession> s(new SSLSession(SSL_SESSION_V3, id.data(), idLength, kAddress, 0x01020304));
    s->setMasterKey(key.data(), key.size());
    const Bytes cert = counting(certLength, 0x30), info = counting(infoLength, 0x50);
    s->copyPeerCert(cert.data(), cert.size());
    s->copyPeerCertInfo(info.data(), info.size());
    s->setSelectCipher(kSuite);
    return s;
}

}  // namespace

TEST(SSLSessionRecord, ByteFormLengthsAndOffsets)
{
    const std::unique_ptr<SSLSession> s = sample(32);
    const Bytes form = serialised(*s);
    ASSERT_EQ(form.size(), 103u);
    EXPECT_EQ(native32(form, 0), 32u);
    EXPECT_EQ(toHex(Bytes(form.begin() + 4, form.begin() + 36)), toHex(counting(32, 0x10)));
    EXPECT_EQ(toHex(Bytes(form.begin() + 36, form.begin() + 40)), "7f000001");
    EXPECT_EQ(native32(form, 40), 0x01020304u);
    EXPECT_EQ(toHex(Bytes(form.begin() + 44, form.begin() + 92)), toHex(counting(48, 0x80)));
    EXPECT_EQ(native32(form, 92), 0u);
    EXPECT_EQ(native32(form, 96), 0u);
    EXPECT_EQ(toHex(Bytes(form.begin() + 100, form.end())), "000400");

    EXPECT_EQ(sample(16, 500)->getDataLen(), 587u);
    SSLSession incomplete(SSL_SESSION_V3, counting(32, 1).data(), 32, kAddress, 5);
    EXPECT_EQ(incomplete.getDataLen(), 0u) << "no suite recorded";
    unsigned char room[200];
    EXPECT_EQ(incomplete.writeBuffer(room, sizeof room), 0u);
    EXPECT_EQ(s->writeBuffer(room, 102), 0u) << "a buffer too small is not written";
}

TEST(SSLSessionRecord, ReadBackGivesTheSameBytes)
{
    for (const auto& s : {sample(32), sample(16, 500, 34), sample(0, 1, 0)}) {
        const Bytes form = serialised(*s);
        SSLSession back(SSL_SESSION_V3);
        ASSERT_EQ(back.readBuffer(form.data(), form.size()), form.size());
        EXPECT_EQ(back.isComplete(), 1);
        EXPECT_EQ(serialised(back), form);
        const SSLSession copy(back);
        EXPECT_EQ(serialised(copy), form);
        EXPECT_EQ(copy.next, nullptr);
    }
}

TEST(SSLSessionRecord, FieldCuts)
{
    SSLSession s(SSL_SESSION_V3);
    const Bytes id = counting(40, 1), key = counting(50, 2), arg = counting(8, 3);
    s.setSessionID(id.data(), id.size());
    EXPECT_EQ(s.getSessionIDLen(), 32u);
    EXPECT_EQ(toHex(s.getSessionID(), 32), toHex(Bytes(id.begin(), id.begin() + 32)));
    s.setSessionID(nullptr, 12);
    EXPECT_EQ(s.getSessionIDLen(), 0u);
    EXPECT_EQ(s.getSessionID(), nullptr);
    s.setMasterKey(key.data(), key.size());
    EXPECT_EQ(toHex(s.getMasterKey(), 48), toHex(Bytes(key.begin(), key.begin() + 48)));
    // The SSL 2.0 key argument lies at bytes 36 to 43 of the key data.
    s.setKeyArg(arg.data(), 3);
    EXPECT_EQ(toHex(s.getKeyArg(), 8), "0304050000000000");
    EXPECT_EQ(toHex(s.getMasterKey() + 36, 8), "0304050000000000");
}

// Bytes from an application's cache: every cut of a good form, an ID over
// 32 bytes and a certificate running past the end are refused, and the
// session keeps what it had.  Each form lies in a block of its own size.
TEST(SSLSessionRecord, DamagedFormsAreRefused)
{
    const Bytes good = serialised(*sample(32, 20, 10));
    auto readExact = [](const Bytes& form) {
        std::unique_ptr<unsigned char[]> exact(new unsigned char[form.size() + 1]);
        std::copy(form.begin(), form.end(), exact.get());
        SSLSession s(SSL_SESSION_V3);
        const uint32_t read = s.readBuffer(exact.get(), static_cast<uint32_t>(form.size()));
        EXPECT_EQ(read == 0, s.isComplete() == 0);
        EXPECT_EQ(read == 0, s.getSessionIDLen() == 0);
        return read;
    };
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(readExact(Bytes(good.begin(), good.begin() + cut)), 0u) << cut;
    Bytes longId = good;
    longId[0] = 33;
    EXPECT_EQ(readExact(longId), 0u);
    Bytes overrun = good;
    overrun[92] = 0xFF;  // the certificate announces more bytes than there are
    EXPECT_EQ(readExact(overrun), 0u);
    EXPECT_EQ(readExact(good), good.size());
}
