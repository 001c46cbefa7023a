// The RSA public key helper against openssl's own SubjectPublicKeyInfo of
// the same key.
#include "scratchdir.h"
#include "softhsm2token.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvsubjectpublickeyinfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Builds RSA public keys from a modulus and an exponent and compares the encoding with the file
// openssl writes for the same key. The finished structure is then read back through a second
// object, which shows how the modulus is stored. A modulus whose top bit is set gains a leading
// zero byte, and getModulus() returns it with or without that byte. The small helpers convert
// between byte vectors, TRVBuffer and hex text.
typedef std::vector<unsigned char> Bytes;

Bytes bytesOf(const TRVBuffer& buffer)
{
    return Bytes(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

TRVBuffer bufferOf(const Bytes& bytes)
{
    return TRVBuffer(static_cast<unsigned int>(bytes.size()), bytes.data());
}

Bytes fromHex(const std::string& hex)
{
    Bytes bytes;
    // Takes two digits at a time, so "0A1B" gives 0x0a and 0x1b. An odd last digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string run(const std::vector<std::string>& argv)
{
    int status = -1;
    const std::string out = trvtest::runTool(argv, status);
    EXPECT_EQ(status, 0);
    return out;
}

TEST(TRVSubjectPublicKeyInfo, BuildsWhatOpensslWritesAndReadsItBack)
{
    trvtest::ScratchDir dir;
    const std::string key = dir.file("key.pem");
    const std::string spki = dir.file("spki.der");
    run({"openssl", "genrsa", "-out", key, "1024"});
    run({"openssl", "rsa", "-in", key, "-pubout", "-outform", "DER", "-out", spki});
    std::string modulusText = run({"openssl", "rsa", "-in", key, "-modulus", "-noout"});
    // openssl prints "Modulus=" and then the digits. The 256 after the sign are 128 bytes, or 1024
    // bits, and the cut also drops the line end.
    modulusText = modulusText.substr(modulusText.find('=') + 1, 256);
    const Bytes modulus = fromHex(modulusText);
    ASSERT_EQ(modulus.size(), 128u);
    ASSERT_GE(modulus[0], 0x80);   // a 1024-bit modulus has its top bit set

    TRVSubjectPublicKeyInfo built;
    built.setModulus(bufferOf(modulus));
    built.setPublicExponent(bufferOf({0x01, 0x00, 0x01}));
    built.setAlgorithm(TRVASNOID::VALUE_RSA, 7);
    std::ifstream in(spki, std::ios::binary);
    const Bytes expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytesOf(built.getDER()), expected);

    // The cast selects the constructor from the base class, so the modulus has to come out of the
    // encoded key and not from a copy of the helper.
    const TRVSubjectPublicKeyInfo read(static_cast<const SubjectPublicKeyInfo&>(built));
    EXPECT_EQ(bytesOf(read.getModulus(true)), modulus);
    Bytes padded = modulus;
    padded.insert(padded.begin(), 0);
    // As stored it has 129 bytes: the 128 of the modulus behind a zero that keeps the ASN.1
    // INTEGER positive.
    EXPECT_EQ(bytesOf(read.getModulus(false)), padded);
}

TEST(TRVSubjectPublicKeyInfo, ModulusOfRSAKeysOnly)
{
    struct {
        Bytes given;
        Bytes stored;
    } cases[] = {
        {{0x7f, 0x01}, {0x7f, 0x01}},
        {{0x80, 0x01}, {0x00, 0x80, 0x01}},
        {{0x00, 0x00}, {0x00, 0x00}},
    };
    // 0x7f has its top bit clear and is stored as given, 0x80 gets a zero in front, and zeros
    // already present are kept.
    for (const auto& c : cases) {
        TRVSubjectPublicKeyInfo key;
        key.setModulus(bufferOf(c.given));
        key.setPublicExponent(bufferOf({0x03}));
        key.setAlgorithm(TRVASNOID::VALUE_RSA, 7);
        key.getDER();
        const TRVSubjectPublicKeyInfo read(static_cast<const SubjectPublicKeyInfo&>(key));
        EXPECT_EQ(bytesOf(read.getModulus(false)), c.stored);
    }
    TRVSubjectPublicKeyInfo zero;
    zero.setModulus(bufferOf({0x00, 0x00}));
    zero.setAlgorithm(TRVASNOID::VALUE_RSA, 7);
    // Removing leading zeros from a modulus of zeros leaves nothing, not a single zero byte.
    EXPECT_EQ(zero.getModulus(true).getLength(), 0u);

    TRVSubjectPublicKeyInfo dsa;
    dsa.setModulus(bufferOf({0x05}));
    dsa.setAlgorithm(TRVASNOID::VALUE_DSA, 6);
    // The modulus was set, but the algorithm is not RSA, so an empty buffer comes back and no
    // exception is raised.
    EXPECT_EQ(dsa.getModulus(true).getLength(), 0u);
}

}  // namespace
