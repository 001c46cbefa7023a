// Every public operation of the certificate, request, key, trust and
// key-ring families refuses missing arguments and hostile bytes with a
// code: no crash, no exception out of the C interface, no output handed out.
#include "scratchdir.h"
#include "storeinprocess.h"
#include "trvkm.h"
#include "trvkmcms.h"
#include "trvkmtrust.h"

#include <functional>
#include <string>
#include <vector>

using namespace kmtest;

namespace {

const char* const kPassword = "hostile calls";

// DER that claims far more than it holds, and bytes that are no DER.
const unsigned char kOverlong[] = {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x30, 0x82, 0xFF, 0xFF, 0x02, 0x01};
const unsigned char kJunk[] = {0xFF, 0x00, 0xFF, 0x00, 0x41, 0x42, 0x43, 0x44, 0x00, 0x00, 0x00, 0x00};

// run gives the library's own code, or -1 when the operation handed out something it should not
// have. expectRefused asks for a code above 0, so -1 fails there just as success does.
struct Call {
    const char* name;
    std::function<int(TRVKM_DB_HANDLE, const unsigned char*, unsigned int)> run;
};

// Each call gives the bytes where the operation reads outside input and
// null everywhere else a pointer may be.
std::vector<Call> calls(const std::string& dir)
{
    const std::string file = dir + "/out";
    return {
        {"StoreCACert", [](TRVKM_DB_HANDLE h, const unsigned char* b, unsigned int n) {
             return TRVKM_StoreCACert(h, b, n, "label");
         }},
        {"ReceiveCert", [](TRVKM_DB_HANDLE h, const unsigned char* b, unsigned int n) {
             return TRVKM_ReceiveCert(h, b, n, 1);
         }},
        {"CheckCertAsRenewal", [](TRVKM_DB_HANDLE h, const unsigned char* b, unsigned int n) {
             // The answer starts as 0 and must still be 0 afterwards; a refused certificate that
             // is reported as a renewal turns into -1.
             TRVKM_BOOL renewal = 0;
             const int rc = TRVKM_CheckCertAsRenewal(h, b, n, &renewal);
             return renewal != 0 ? -1 : rc;
         }},
        {"RenewCert", [](TRVKM_DB_HANDLE h, const unsigned char* b, unsigned int n) {
             return TRVKM_RenewCert(h, b, n);
         }},
        {"IssueCert", [file](TRVKM_DB_HANDLE h, const unsigned char* b, unsigned int n) {
             unsigned char* out = nullptr;
             unsigned int length = 0;
             // The subject's place holds the outside bytes, the issuer arguments are null. An
             // output buffer set beside an error code would leave the caller unsure who frees it,
             // so it counts as a failure.
             const int rc = TRVKM_IssueCert(h, b, n, nullptr, 2, nullptr, 30, file.c_str(), 0, &out, &length);
             return out != nullptr ? -1 : rc;
         }},
        {"InsertKey", [](TRVKM_DB_HANDLE h, const unsigned char* b, unsigned int n) {
             // The same bytes and length fill both blobs of the call, so it is refused whichever
             // of the two is looked at first.
             return TRVKM_InsertKey(h, "label", n, b, n, b, 0, 0);
         }},
        {"InsertReqKey", [](TRVKM_DB_HANDLE h, const unsigned char* b, unsigned int n) {
             return TRVKM_InsertReqKey(h, "label", n, b, n, b);
         }},
        {"GetKeyItemsByPublicKey", [](TRVKM_DB_HANDLE h, const unsigned char* b, unsigned int n) {
             TRVKM_KeyItemList* list = nullptr;
             const int rc = TRVKM_GetKeyItemsByPublicKey(h, n, b, &list);
             // Freed whatever the code was, so a list that came back with an error does not leak
             // in the test.
             TRVKM_FreeKeyItemList(list);
             return rc;
         }},
        {"ValidateCertChain", [](TRVKM_DB_HANDLE h, const unsigned char* b, unsigned int n) {
             // Starting from 1 makes the check strict: the call has to write 0 itself even while
             // it fails. Left untouched, the answer would read as a valid chain and the row gives
             // -1.
             TRVKM_BOOL valid = 1;
             const int rc = TRVKM_ValidateCertChain(h, b, n, &valid);
             return valid != 0 ? -1 : rc;
         }},
        {"IsSelfSignedCert", [](TRVKM_DB_HANDLE, const unsigned char* b, unsigned int n) {
             // Starts at 1 for the same reason as the chain's answer above. The handle is not used
             // here, since this operation works on the bytes alone.
             TRVKM_BOOL selfSigned = 1;
             const int rc = TRVKM_IsSelfSignedCert(b, n, &selfSigned);
             return selfSigned != 0 ? -1 : rc;
         }},
        {"ExtractCertListFromPKCS7Data", [](TRVKM_DB_HANDLE, const unsigned char* b, unsigned int n) {
             TRVKM_CertItemList* list = nullptr;
             const int rc = TRVKM_ExtractCertListFromPKCS7Data(b, n, &list);
             return list != nullptr ? -1 : rc;
         }},
        {"DecodeSignedPublicKeyAndChallenge", [](TRVKM_DB_HANDLE, const unsigned char* b, unsigned int n) {
             unsigned char* key = nullptr;
             unsigned int keyLength = 0;
             char* challenge = nullptr;
             unsigned char* signature = nullptr;
             unsigned int signatureLength = 0;
             const int rc = TRVKM_DecodeSignedPublicKeyAndChallenge(b, n, &key, &keyLength, &challenge, &signature,
                                                                    &signatureLength);
             // One of the three outputs being set is enough for -1; a partly filled result counts
             // as handed out.
             return key != nullptr || challenge != nullptr || signature != nullptr ? -1 : rc;
         }},
        {"GetEPKIItemFromPrivateKey", [](TRVKM_DB_HANDLE, const unsigned char* b, unsigned int n) {
             TRVKM_EPKIItem* item = nullptr;
             // The password is a good one, so the refusal has to come from the bytes.
             const int rc = TRVKM_GetEPKIItemFromPrivateKey(b, n, kPassword, &item);
             return item != nullptr ? -1 : rc;
         }},
        {"GetUnsignedCertFromCert", [](TRVKM_DB_HANDLE, const unsigned char* b, unsigned int n) {
             unsigned char* out = nullptr;
             unsigned int length = 0;
             const int rc = TRVKM_GetUnsignedCertFromCert(b, n, &out, &length);
             return out != nullptr ? -1 : rc;
         }},
    };
}

class HostileCalls : public ::testing::Test {
protected:
    // The store is switched into this process and the library initialised before the database is
    // created. A real, open key database matters: with it the refusals come from the arguments and
    // not from a bad handle.
    void SetUp() override
    {
        useStoreInProcess();
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(KMCMS_CreateEmptyNewKeyDb(dir.file("keys.kdb").c_str(), kPassword, 0, &handle), 0);
    }
    // GoogleTest runs TearDown even when SetUp stopped early; handle is then still 0. The database
    // is closed here, before the members and with them the scratch folder are destroyed.
    void TearDown() override { TRVKM_CloseKeyDb(handle); }

    // Runs the whole table of calls with one set of bytes. The table is built anew each time, and
    // what names the kind of input in the failure text.
    void expectRefused(TRVKM_DB_HANDLE on, const unsigned char* bytes, unsigned int length, const char* what)
    {
        for (const Call& call : calls(dir.path())) {
            // Starting from 0 means a call that throws fails the second check too, because rc is
            // never assigned.
            int rc = 0;
            EXPECT_NO_THROW(rc = call.run(on, bytes, length)) << call.name << " " << what;
            // Above 0 excludes both success and the -1 that a call gives for a handed-out result.
            EXPECT_GT(rc, 0) << call.name << " " << what;
        }
    }

    trvtest::ScratchDir dir;
    TRVKM_DB_HANDLE handle = 0;
};

TEST_F(HostileCalls, MissingBytesAreRefused)
{
    // Null with a length that claims 12 bytes: the pointer has to be checked before the length is
    // believed.
    expectRefused(handle, nullptr, 12, "null bytes");
    expectRefused(handle, kJunk, 0, "no length");
    // Rows that ignore the handle, such as IsSelfSignedCert, are refused here for the junk itself;
    // the others may stop at the handle.
    expectRefused(0, kJunk, sizeof kJunk, "null handle");
}

TEST_F(HostileCalls, BytesThatAreNoDERAreRefused)
{
    expectRefused(handle, kOverlong, sizeof kOverlong, "overlong DER");
    expectRefused(handle, kJunk, sizeof kJunk, "junk");
    // Every shorter length from 1 to 11 of the 12 bytes, so that the input ends at each possible
    // place. A reader that trusts a length inside the data would run past the length given to it.
    for (unsigned int cut = 1; cut < sizeof kOverlong; ++cut)
        expectRefused(handle, kOverlong, cut, "cut DER");
}

// Operations without outside bytes: every missing pointer a code, and a
// returned pointer left null.
TEST_F(HostileCalls, MissingPointersAreRefused)
{
    // Each row is a function without arguments that captures the fixture by reference; it is
    // called in this same test, while the handle is still open. The passwords and other arguments
    // are filled in where needed, so that the missing pointer is what gets refused.
    const std::vector<std::pair<const char*, std::function<int()>>> nulls = {
        {"SetTrustStatus", [&] { return TRVKM_SetTrustStatus(handle, nullptr, 1); }},
        {"SetDefaultKeyByLabel", [&] { return TRVKM_SetDefaultKeyByLabel(handle, nullptr); }},
        {"GetKeyDbLabelList", [&] { return TRVKM_GetKeyDbLabelList(handle, nullptr); }},
        {"GetReqKeyDbLabelList", [&] { return TRVKM_GetReqKeyDbLabelList(handle, nullptr); }},
        {"GetDefaultKeyItem", [&] { return TRVKM_GetDefaultKeyItem(handle, nullptr); }},
        {"GetKeyItemByLabel", [&] {
             TRVKM_KeyItem* item = nullptr;
             // Two calls in one row, one without a label and one without an output. The codes are
             // added, so the number the row gives is not itself a library code.
             return TRVKM_GetKeyItemByLabel(handle, nullptr, &item) + TRVKM_GetKeyItemByLabel(handle, "x", nullptr);
         }},
        {"GetReqKeyItemByLabel", [&] {
             TRVKM_ReqKeyItem* item = nullptr;
             return TRVKM_GetReqKeyItemByLabel(handle, nullptr, &item);
         }},
        {"GetKeyItemListByLabel", [&] { return TRVKM_GetKeyItemListByLabel(handle, "x", nullptr); }},
        {"GetKeySize", [&] { return TRVKM_GetKeySize(handle, "x", nullptr); }},
        {"IsTrusted", [&] { return TRVKM_IsTrusted(handle, "x", nullptr); }},
        {"IsPrivateKeyPresent", [&] { return TRVKM_IsPrivateKeyPresent(handle, nullptr, nullptr); }},
        {"GetPrivKeyInfoItemFromEPKIItem", [&] {
             TRVKM_PrivKeyInfoItem* item = nullptr;
             return TRVKM_GetPrivKeyInfoItemFromEPKIItem(nullptr, kPassword, &item);
         }},
        {"CreateSelfSignedCert", [&] { return TRVKM_CreateSelfSignedCert(handle, "x", 0, 2, 1024, nullptr, 30,
                                                                          nullptr, 0); }},
        {"IssueCertWithSubjectInfo", [&] {
             return TRVKM_IssueCertWithSubjectInfo(handle, nullptr, kJunk, sizeof kJunk, nullptr, 2, nullptr, 0, 30,
                                                   nullptr, 0, nullptr, nullptr);
         }},
        {"CreateNewCertReq", [&] { return TRVKM_CreateNewCertReq(handle, "x", 1024, nullptr, nullptr, nullptr,
                                                                  nullptr); }},
        {"ReCreateCertReq", [&] { return TRVKM_ReCreateCertReq(handle, nullptr, nullptr, nullptr, nullptr); }},
        {"Kyr2Kdb", [&] { return TRVKM_Kyr2Kdb(nullptr, kPassword, nullptr, kPassword); }},
        {"Kdb2Kyr", [&] { return TRVKM_Kdb2Kyr(nullptr, kPassword, nullptr, kPassword); }},
        {"InsertKeyItem", [&] { return TRVKM_InsertKeyItem(handle, nullptr); }},
        {"InsertReqKeyItem", [&] { return TRVKM_InsertReqKeyItem(handle, nullptr); }},
        {"DeleteKey", [&] { return TRVKM_DeleteKey(handle, nullptr); }},
        {"DeleteRequestKeyPair", [&] { return TRVKM_DeleteRequestKeyPair(handle, nullptr); }},
        {"ImportKeys", [&] { return TRVKM_ImportKeys(handle, nullptr, nullptr, nullptr); }},
        {"ImportKeysFromPFXFile", [&] { return TRVKM_ImportKeysFromPFXFile(handle, nullptr, nullptr); }},
        {"ExportKeys", [&] { return TRVKM_ExportKeys(handle, 2, nullptr, nullptr, nullptr); }},
        {"ExportCert", [&] { return TRVKM_ExportCert(handle, nullptr, nullptr, 0); }},
        {"StoreCACertWithoutLabel", [&] { return TRVKM_StoreCACert(handle, kJunk, sizeof kJunk, nullptr); }},
        {"CheckCertAsRenewalWithoutAnswer", [&] {
             return TRVKM_CheckCertAsRenewal(handle, kJunk, sizeof kJunk, nullptr);
         }},
    };
    // The same two demands as in expectRefused: nothing is thrown through the C interface, and the
    // code is above 0.
    for (const auto& call : nulls) {
        int rc = 0;
        EXPECT_NO_THROW(rc = call.second()) << call.first;
        EXPECT_GT(rc, 0) << call.first;
    }
}

}  // namespace
