// Interface records from certificates, requests and keys, checked against
// openssl x509 -serial -dates -ext and openssl's DER; Free functions over
// fully built records (run under ASan in the sanitizer build).
#include "kmtest.h"
#include "certificationrequest.h"
#include "commandrunner.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnkeyrecord.h"
#include "trvkmrecords.h"
#include "x509_certificate.h"

#include <ctime>

using namespace kmtest;

namespace {

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* item) const { Free(item); }
};
using CertItemPtr = std::unique_ptr<TRVKM_CertItem, Freer<TRVKM_CertItem, TRVKM_FreeCertItem>>;

CertItemPtr certItem(const std::string& name)
{
    x509_certificate certificate;
    kmtest::decode(data(name), certificate);
    return CertItemPtr(KMCMS_GetCertItemFromAsnCert(certificate));
}

// openssl x509's "name=value" lines for the fixture.
std::map<std::string, std::string> opensslFields(const std::string& name)
{
    const CommandResult out = runCommand(openssl({"x509", "-inform", "DER", "-in",
        fixture::path("trvkmlib/" + name), "-noout", "-serial", "-dates"}));
    EXPECT_EQ(out.status, 0);
    std::map<std::string, std::string> fields;
    std::istringstream in(std::string(out.out.begin(), out.out.end()));
    for (std::string line; std::getline(in, line);)
        fields[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return fields;
}

long long opensslTime(const std::string& text)
{
    struct tm parts = {};
    EXPECT_NE(strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &parts), nullptr) << text;
    return timegm(&parts);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

Bytes bytesOf(const unsigned char* bytes, unsigned int length)
{
    return Bytes(bytes, bytes + length);
}

TEST(Records, CertificateAgainstOpenssl)
{
    const CertItemPtr item = certItem("rec-v3.der");
    ASSERT_NE(item, nullptr);
    const auto fields = opensslFields("rec-v3.der");
    EXPECT_EQ(item->version, 3);
    EXPECT_STREQ(item->serialNumber, lower(fields.at("serial")).c_str());
    EXPECT_EQ(item->effectTime, opensslTime(fields.at("notBefore")));
    // notAfter lies in 2048: clamped, and the DER keeps the exact time.
    ASSERT_GT(opensslTime(fields.at("notAfter")), INT32_MAX);
    EXPECT_EQ(item->expireTime, INT32_MAX);
    EXPECT_EQ(bytesOf(item->certBER, item->certBERLen), data("rec-v3.der"));
    EXPECT_EQ(item->keySize, 1024);
    EXPECT_STREQ(item->signatureAlgorithmOID, "1.2.840.113549.1.1.11");
    EXPECT_EQ(item->signatureLen, 128u);
    EXPECT_STREQ(item->subject->commonName, "records");
    EXPECT_STREQ(item->issuer->organizationName, "Acme");
    ASSERT_EQ(item->hasExtensions, 1u);
    const TRVKM_CertExtensions& extensions = *item->extensions;
    // openssl -ext keyUsage,subjectAltName: keyUsage critical, SAN not.
    const CommandResult ext = runCommand(openssl({"x509", "-inform", "DER", "-in",
        fixture::path("trvkmlib/rec-v3.der"), "-noout", "-ext", "keyUsage,subjectAltName"}));
    const std::string printed(ext.out.begin(), ext.out.end());
    ASSERT_NE(printed.find("Key Usage: critical"), std::string::npos);
    ASSERT_EQ(printed.find("Alternative Name: critical"), std::string::npos);
    EXPECT_EQ(extensions.isPresent[5], 1);
    EXPECT_EQ(extensions.isCritical[5], 1);
    EXPECT_EQ(extensions.isPresent[7], 1);
    EXPECT_EQ(extensions.isCritical[7], 0);
    // The list holds every extension in certificate order: keyUsage and
    // subjectAltName after openssl's own key identifiers and constraints.
    std::vector<std::string> ids;
    const TRVKM_CertExtItem* san = nullptr;
    for (const TRVKM_CertExtItemList* node = extensions.certExtItemList; node != nullptr; node = node->next) {
        ids.push_back(node->certExtItem->extnID);
        if (ids.back() == "2.5.29.17")
            san = node->certExtItem;
    }
    EXPECT_EQ(int(ids.size()), extensions.extensionCount);
    ASSERT_NE(san, nullptr);
    const std::string host = "example.com";
    Bytes expected = {0x30, 0x0d, 0x82, 0x0b};
    expected.insert(expected.end(), host.begin(), host.end());
    EXPECT_EQ(bytesOf(san->extnValue, san->extnValueLen), expected);
    EXPECT_EQ(san->isCritical, 0);
}

TEST(Records, VersionOneAndSerials)
{
    const CertItemPtr v1 = certItem("rec-v1.der");
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->version, 1);
    EXPECT_EQ(v1->hasExtensions, 0u);
    EXPECT_EQ(v1->extensions, nullptr);
    EXPECT_STREQ(v1->serialNumber, "05");
    EXPECT_EQ(v1->expireTime, opensslTime(opensslFields("rec-v1.der").at("notAfter")));
    // Octets 00 0a ff are given as they are.
    x509_certificate certificate;
    kmtest::decode(data("rec-v1.der"), certificate);
    const unsigned char octets[] = {0x00, 0x0a, 0xff};
    ASSERT_EQ(certificate.tbsCertificate.serialNumber.set_value(octets, 3), 0);
    const CertItemPtr item(KMCMS_GetCertItemFromAsnCert(certificate));
    EXPECT_STREQ(item->serialNumber, "000aff");
    EXPECT_EQ(KMCMS_ClampRecordTime(-(1LL << 40)), INT32_MIN);
    EXPECT_EQ(KMCMS_ClampRecordTime(1234), 1234);
}

TEST(Records, RequestAndKeys)
{
    CertificationRequest request;
    kmtest::decode(data("req.der"), request);
    TRVKM_CertReqItem* item = KMCMS_GetCertReqItemFromAsnCertReq(request);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(bytesOf(item->certReqBER, item->certReqBERLen), data("req.der"));
    EXPECT_EQ(item->certReqInfo->keySize, 1024);
    EXPECT_STREQ(item->certReqInfo->subject->commonName, "trvkm request");
    EXPECT_EQ(item->certReqInfo->attributesBER, nullptr);
    EXPECT_EQ(item->signatureLen, 128u);
    TRVKM_FreeCertReqItem(item);

    EncryptedPrivateKeyInfo epki;
    kmtest::decode(data("md5des.epki"), epki);
    TRVKM_EPKIItem* encrypted = KMCMS_GetEPKIItemFromAsnEPKI(epki, nullptr);
    EXPECT_EQ(bytesOf(encrypted->epkiBER, encrypted->epkiBERLen), data("md5des.epki"));
    EXPECT_STREQ(encrypted->encryptionAlgorithmOID, "1.2.840.113549.1.5.3");
    // PBEParameter: SEQUENCE { salt OCTET STRING (8), iterations INTEGER }.
    ASSERT_GT(encrypted->encryptionParametersBERLen, 10u);
    EXPECT_EQ(encrypted->encryptionParametersBER[0], 0x30);
    TRVKM_FreeEPKIItem(encrypted);

    PrivateKeyInfo key;
    kmtest::decode(data("key.p8"), key);
    TRVKM_PrivKeyInfoItem* plain = KMCMS_GetPrivKeyInfoItemFromAsnPrivKeyInfo(key);
    EXPECT_EQ(plain->keyAlgorithm, 1);
    EXPECT_EQ(plain->version, 0);
    EXPECT_EQ(plain->keySize, 1024);
    EXPECT_STREQ(plain->privKeyAlgorithmOID, "1.2.840.113549.1.1.1");
    EXPECT_EQ(plain->privateKeyBER[0], 0x04);  // the OCTET STRING as written
    TRVKM_FreePrivKeyInfoItem(plain);
}

TEST(Records, KeyItemsAndFreeFunctions)
{
    for (bool withKey : {true, false}) {
        TRVASNKeyRecord record;
        if (withKey) {
            ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
            kmtest::decode(data("rec-v3.der"), record.entry.certificateWithPrivateKey.value().certificate);
            kmtest::decode(data("md5des.epki"), record.entry.certificateWithPrivateKey.value().privateKeyInfo);
        } else {
            ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
            kmtest::decode(data("rec-v3.der"), record.entry.certificate.value());
        }
        TRVDBUtility::recordIDToASN(7, record.recordID);
        KMCMS_ConvertToTRVASNLabelString("my key", record.label);
        ASSERT_EQ(record.flags.set_value(0), 0);
        TRVKM_KeyItem* item = KMCMS_GetKeyItemFromKeyRec(record, "unused");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->recordID, 7);
        EXPECT_STREQ(item->keyLabel, "my key");
        EXPECT_EQ(item->isCertPresent, 1u);
        EXPECT_EQ(item->isPrivateKeyPresent, withKey ? 1u : 0u);
        EXPECT_EQ(item->epkiItem != nullptr, withKey);
        ASSERT_NE(item->certItemList, nullptr);
        EXPECT_EQ(item->certItemList->next, nullptr);
        EXPECT_EQ(item->certItemList->certItem->extensions->extensionCount, 5);
        // Two nodes of a list, one of them this item: all released once.
        auto* list = static_cast<TRVKM_KeyItemList*>(TRVKM_Calloc(1, sizeof(TRVKM_KeyItemList)));
        list->keyItem = item;
        list->next = static_cast<TRVKM_KeyItemList*>(TRVKM_Calloc(1, sizeof(TRVKM_KeyItemList)));
        TRVKM_FreeKeyItemList(list);
    }
    // Null records and null fields at any level.
    TRVKM_KeyItem* empty = static_cast<TRVKM_KeyItem*>(TRVKM_Malloc(sizeof(TRVKM_KeyItem)));
    TRVKM_InitKeyItem(&empty);
    EXPECT_EQ(empty->certItemList, nullptr);
    TRVKM_FreeKeyItem(empty);
    TRVKM_InitCertItem(nullptr);
    TRVKM_FreeCertItem(nullptr);
    TRVKM_FreeReqKeyItemList(nullptr);
    auto* labels = static_cast<TRVKM_LabelList*>(TRVKM_Calloc(1, sizeof(TRVKM_LabelList)));
    labels->keyLabel = TRVKM_Strdup("a");
    labels->next = static_cast<TRVKM_LabelList*>(TRVKM_Calloc(1, sizeof(TRVKM_LabelList)));
    TRVKM_FreeLabelList(labels);
}

}  // namespace
