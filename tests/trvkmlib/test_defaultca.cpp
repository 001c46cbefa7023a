// The built-in root certificates: the very bytes of the published roots, in
// insertion order under their labels.
#include "commandrunner.h"
#include "trvkmdefaultca.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs openssl on the bytes through standard input and returns the digest as 64 lower-case hex
// digits.
std::string sha256Of(const unsigned char* der, unsigned int length)
{
    const CommandResult run = runCommand(openssl({"dgst", "-sha256", "-r"}), Bytes(der, der + length));
    EXPECT_EQ(run.status, 0);
    // With -r the digest comes first on the line, followed by a file marker. 32 bytes make 64
    // digits, so the cut leaves just the digest.
    return std::string(run.out.begin(), run.out.end()).substr(0, 64);
}

// Compares number, label and digest of each entry, so a single changed byte in a certificate shows
// up.
TEST(DefaultCACerts, PublishedRootsInOrder)
{
    // The digests the collection of the published roots lists for them.
    const struct {
        // The numbers are not simply index plus one: 5 is left out, so the fifth entry has order
        // 6.
        unsigned int order;
        const char* label;
        const char* sha256;
    } expected[] = {
        {1, "Verisign Class 3 Public Primary Certification Authority",
         "6872586219c349d85aaa4586a14451f2451ae3b6092dbb1effb0147c33bf0fd4"},
        {2, "Verisign Class 2 Public Primary Certification Authority",
         "7803a2389c92335d92119305fbda99d6f90f0e84b628934f69d2ab9acc8568be"},
        {3, "Verisign Class 1 Public Primary Certification Authority",
         "13b84abaeca3de8c719a067de8cf185f65dc19e03ebd92c20bd38c75097be113"},
        {4, "RSA Secure Server Certification Authority",
         "2930bd09a07126bdc17288d4f2ad84645ec948607907a97b5ed0b0b05879ef69"},
        {6, "Thawte Server CA", "b4410b73e2e6eaca47fbc42f8fa4018af4381dc54cfaa84450461eed09454de9"},
        {7, "Thawte Premium Server CA", "ab7036365c7154aa29c2c29f5d4191163b162a2225011357d56d07ffa7bc1f72"},
        {8, "Thawte Personal Basic CA", "2f1062f8bf84e7eb83a0f64c98d891fbe2c811b17ffac0bce1a6dc9c7c3dcbb7"},
        {9, "Thawte Personal Freemail CA", "57014f3cbe1782aa9b7921c5e3a95afd26d5727d9475d0142e6b6d27798133c0"},
        {10, "Thawte Personal Premium CA", "ba7f1136389075b8e86c53c095fa14f5c83b6b017a0244ed7637114620d3a3b1"},
    };
    unsigned int count = 0;
    const KMCMSDefaultCACert* table = KMCMS_GetDefaultCACerts(&count);
    // Must be fatal, since the loop indexes both tables by count and would run past the end of the
    // shorter one.
    ASSERT_EQ(count, sizeof expected / sizeof expected[0]);
    for (unsigned int i = 0; i < count; ++i) {
        // Adds the label to any failure message inside the loop, as the index alone says little.
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(table[i].order, expected[i].order);
        EXPECT_STREQ(table[i].label, expected[i].label);
        EXPECT_EQ(sha256Of(table[i].der, table[i].length), expected[i].sha256);
    }
}

}  // namespace
