// Certificates out of PKCS #7 messages made by openssl crl2pkcs7 and
// openssl cms: issuers first, each once, also when issuer names form a
// cycle.
#include "validatetest.h"

#include "trvkmrecords.h"

#include <algorithm>
#include <vector>

using namespace kmvalidate;

namespace {

struct Extracted {
    int code = -1;
    std::vector<Bytes> certificates;
    bool listNull = true;
};

Extracted extract(const Bytes& message)
{
    Extracted result;
    // An exactly sized copy: a read past it is a heap overflow.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[std::max<size_t>(message.size(), 1)]);
    std::copy(message.begin(), message.end(), exact.get());
    TRVKM_CertItemList* list = reinterpret_cast<TRVKM_CertItemList*>(1);
    result.code = TRVKM_ExtractCertListFromPKCS7Data(exact.get(), static_cast<unsigned int>(message.size()), &list);
    result.listNull = list == nullptr;
    for (const TRVKM_CertItemList* node = result.code == 0 ? list : nullptr; node != nullptr; node = node->next)
        result.certificates.emplace_back(node->certItem->certBER, node->certItem->certBER + node->certItem->certBERLen);
    if (result.code == 0)
        TRVKM_FreeCertItemList(list);
    return result;
}

class ExtractCertList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TRVKM_Init(), 0); }
};

TEST_F(ExtractCertList, ChainComesOutRootIntermediateLeaf)
{
    // openssl crl2pkcs7 -certfile leaf -certfile root -certfile inter
    const Extracted got = extract(data("p7-chain.der"));
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.certificates, (std::vector<Bytes>{data("root.der"), data("inter.der"), data("leaf.der")}));
}

TEST_F(ExtractCertList, NameCycleEndsWithEachCertificateOnce)
{
    // Cycle A and Cycle B name each other as issuers; the leaf is A's.
    const Extracted got = extract(data("p7-cycle.der"));
    ASSERT_EQ(got.code, 0);
    std::vector<Bytes> sorted = got.certificates;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Bytes> expected = {data("cycleleaf.der"), data("cyclea.der"), data("cycleb.der")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(ExtractCertList, NoCertificatesGiveNoList)
{
    const Extracted got = extract(data("p7-empty.der"));
    EXPECT_EQ(got.code, 0);
    EXPECT_TRUE(got.listNull);
}

TEST_F(ExtractCertList, WhatIsNotSignedDataIsRefused)
{
    // openssl cms -encrypt: enveloped data.
    Extracted got = extract(data("p7-enveloped.der"));
    EXPECT_EQ(got.code, TRVKM_ERR_UNKNOWN);
    EXPECT_TRUE(got.listNull);
    // A certificate is no PKCS #7 message either.
    got = extract(data("root.der"));
    EXPECT_NE(got.code, 0);
    EXPECT_TRUE(got.listNull);
}

TEST_F(ExtractCertList, CutMessagesAreRefusedWithoutAList)
{
    const Bytes whole = data("p7-chain.der");
    for (size_t keep : {size_t(0), size_t(1), size_t(20), whole.size() / 2, whole.size() - 1}) {
        const Extracted got = extract(Bytes(whole.begin(), whole.begin() + long(keep)));
        EXPECT_TRUE(got.code == TRVKM_ERR_ASN || got.code == TRVKM_ERR_ASN_PARAMETER) << keep << ": " << got.code;
        EXPECT_TRUE(got.listNull) << keep;
    }
}

TEST_F(ExtractCertList, ArgumentsAreChecked)
{
    const Bytes message = data("p7-chain.der");
    TRVKM_CertItemList* list = nullptr;
    EXPECT_EQ(TRVKM_ExtractCertListFromPKCS7Data(nullptr, 10, &list), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_ExtractCertListFromPKCS7Data(message.data(), static_cast<unsigned int>(message.size()), nullptr),
              TRVKM_ERR_NULL_PARAMETER);
}

}  // namespace
