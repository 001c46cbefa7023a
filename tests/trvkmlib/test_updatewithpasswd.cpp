// Copies of key and request records moved from one password to another:
// openssl's key (md5des.epki under password.txt) must come out of every
// re-encrypted copy as key.p8, and the sources stay as they were.
#include "encryptedprivatekeyinfo.h"
#include "kmtest.h"
#include "privatekeyinfo.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvkmguard.h"
#include "trvkmkeyringconvert.h"

#include <algorithm>

using namespace kmtest;

namespace {

const char* const kTarget = "the target password";

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

// The string is returned by value, so where a test passes c_str() directly in a call, the text
// lives until that call has returned.
std::string sourcePassword()
{
    return fixture::readText(fixture::path("trvkmlib/password.txt"));
}

// Takes the common base, so it serves key and request records alike. A failed assertion leaves
// only this function, and the caller goes on with a half-filled record.
void fillCommon(TRVASNEntryRecord& record, const std::string& label, long flags)
{
    ASSERT_EQ(record.recordID.set_value(7), 0);
    KMCMS_ConvertToTRVASNLabelString(label.c_str(), record.label);
    ASSERT_EQ(record.flags.set_value(flags), 0);
}

// A certificate record, with openssl's wrapped key or without a key.
TRVASNKeyRecord* keyRecord(const std::string& label, bool withKey, long flags)
{
    // Owns the record until it is complete, so an exception from a decode call does not leak it.
    // The caller then gets a raw pointer, which the owning containers take over.
    std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
    if (withKey) {
        EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
        decode(data("cert.der"), record->entry.certificateWithPrivateKey->value().certificate);
        decode(data("md5des.epki"), record->entry.certificateWithPrivateKey->value().privateKeyInfo);
    } else {
        EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
        decode(data("cert.der"), record->entry.certificate.value());
    }
    fillCommon(*record, label, flags);
    return record.release();
}

TRVASNKeyPairRecord* requestRecord(const std::string& label)
{
    std::unique_ptr<TRVASNKeyPairRecord> record(new TRVASNKeyPairRecord);
    // Request records use the same choice type as key records. Only this alternative holds a
    // request with its key.
    EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::KEY_PAIR), 0);
    decode(data("req.der"), record->entry.keyPair->value().certificationRequest);
    decode(data("md5des.epki"), record->entry.keyPair->value().privateKeyInfo);
    fillCommon(*record, label, 0);
    return record.release();
}

// The key's DER unwrapped with the password, or empty when it does not open.
Bytes unwrapped(const EncryptedPrivateKeyInfo& key, const std::string& password)
{
    Bytes clear;
    // The guard turns an exception from the unwrapping into a return code, so a wrong password
    // shows as an empty result and does not end the test.
    const int rc = KMCMS_Guarded([&] {
        PrivateKeyInfo result;
        KMCMS_GetPrivateKeyInfo(key, TRVKRYUtility::getPasswordAsBuffer(password.c_str()), result);
        clear = derOf(result);
        return 0;
    });
    return rc == 0 ? clear : Bytes();
}

// The source keys are under pbeWithMD5AndDES-CBC; the library wraps its
// own under pbeWithMD2AndDES-CBC (1.2.840.113549.1.5.1).
bool underMD2AndDES(const EncryptedPrivateKeyInfo& key)
{
    const Bytes der = derOf(key);
    // The whole OID element: 06 09 is tag and length, 2a is 1.2, 86 48 is 840 (6 * 128 + 72), and
    // 86 f7 0d is 113549. The MD5 variant ends in 03 instead of 01, so the source keys do not
    // match.
    const Bytes oid = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, 0x01};
    return std::search(der.begin(), der.end(), oid.begin(), oid.end()) != der.end();
}

// Everything of a record but its private key.
Bytes withoutKey(const TRVASNKeyRecord& record)
{
    // The copy is made by encoding and decoding, which leaves the record passed in untouched.
    TRVASNKeyRecord copy;
    decode(derOf(record), copy);
    // Puts the same fixed key in place of whatever was there, so two records that differ only in
    // their wrapped key encode alike. A record without a key has nothing to replace.
    if (copy.getEncryptedPrivateKeyInfo() != nullptr)
        decode(data("md5des.epki"), *copy.getEncryptedPrivateKeyInfo());
    return derOf(copy);
}

// Holds the source records and their DER as it was before the call under test, so a test can show
// that the sources were only read.
class UpdateWithPassword : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TRVKM_Init(), 0);
        keys.push_back(keyRecord("first", true, 1));
        // The record without a key stands between two with keys, so the copy has to carry it over
        // and keep the order.
        keys.push_back(keyRecord("ca only", false, 1));
        keys.push_back(keyRecord("second", true, 2));
        requests.push_back(requestRecord("pending one"));
        requests.push_back(requestRecord("pending two"));
        // Taken once the containers are filled; entry i belongs to record i, and the comparison
        // relies on that.
        for (unsigned int i = 0; i < keys.size(); ++i)
            keyDers.push_back(derOf(*keys[i]));
        for (unsigned int i = 0; i < requests.size(); ++i)
            requestDers.push_back(derOf(*requests[i]));
    }

    void expectSourcesUnchanged()
    {
        for (unsigned int i = 0; i < keys.size(); ++i)
            EXPECT_EQ(derOf(*keys[i]), keyDers[i]);
        for (unsigned int i = 0; i < requests.size(); ++i)
            EXPECT_EQ(derOf(*requests[i]), requestDers[i]);
    }

    // The containers own the records, so the raw pointers pushed in SetUp are released with the
    // fixture.
    TRVASNKeyRecordContainer keys {OWNERSHIP_OWNED};
    TRVASNKeyPairRecordContainer requests {OWNERSHIP_OWNED};
    std::vector<Bytes> keyDers;
    std::vector<Bytes> requestDers;
};

TEST_F(UpdateWithPassword, KeysMoveToTheTargetPassword)
{
    TRVASNKeyRecordContainer copies(OWNERSHIP_OWNED);
    ASSERT_EQ(KMCMS_UpdateKeysWithPasswd(copies, kTarget, keys, sourcePassword().c_str()), 0);
    // The size is asserted first because the loop indexes both containers with the same number.
    ASSERT_EQ(copies.size(), keys.size());
    for (unsigned int i = 0; i < copies.size(); ++i) {
        // Label, flags, record ID and certificate as they were.
        EXPECT_EQ(withoutKey(*copies[i]), withoutKey(*keys[i])) << i;
        const EncryptedPrivateKeyInfo* key = copies[i]->getEncryptedPrivateKeyInfo();
        // A copy must have a key exactly when its source has one. Without the assertion, a lost
        // key would skip the checks below unnoticed.
        ASSERT_EQ(key == nullptr, keys[i]->getEncryptedPrivateKeyInfo() == nullptr) << i;
        if (key != nullptr) {
            EXPECT_EQ(unwrapped(*key, kTarget), data("key.p8")) << i;
            EXPECT_TRUE(underMD2AndDES(*key)) << i;
            // The old password must no longer open the copy. Together with the check under the
            // target password, this shows a real change of password.
            EXPECT_TRUE(unwrapped(*key, sourcePassword()).empty()) << i;
        }
    }
    expectSourcesUnchanged();
}

TEST_F(UpdateWithPassword, RequestsMoveToTheTargetPassword)
{
    TRVASNKeyPairRecordContainer copies(OWNERSHIP_OWNED);
    ASSERT_EQ(KMCMS_UpdateKeypairsWithPasswd(copies, kTarget, requests, sourcePassword().c_str()), 0);
    ASSERT_EQ(copies.size(), requests.size());
    for (unsigned int i = 0; i < copies.size(); ++i) {
        // The request is public and must come through byte for byte; only the key beside it is
        // wrapped anew.
        const TRVASNKeyPair& pair = copies[i]->getKeyPair();
        EXPECT_EQ(derOf(pair.certificationRequest), data("req.der"));
        EXPECT_EQ(unwrapped(pair.privateKeyInfo, kTarget), data("key.p8")) << i;
        EXPECT_EQ(derOf(copies[i]->label), derOf(requests[i]->label));
    }
    expectSourcesUnchanged();
}

TEST_F(UpdateWithPassword, EqualPasswordsCopyUnchanged)
{
    TRVASNKeyRecordContainer keyCopies(OWNERSHIP_OWNED);
    TRVASNKeyPairRecordContainer requestCopies(OWNERSHIP_OWNED);
    // With equal passwords the copies must match their sources to the byte. Wrapping again would
    // show, since it would at least change the algorithm from MD5 to MD2.
    ASSERT_EQ(KMCMS_UpdateKeysWithPasswd(keyCopies, sourcePassword().c_str(), keys, sourcePassword().c_str()), 0);
    ASSERT_EQ(
        KMCMS_UpdateKeypairsWithPasswd(requestCopies, sourcePassword().c_str(), requests, sourcePassword().c_str()),
        0);
    ASSERT_EQ(keyCopies.size(), keys.size());
    ASSERT_EQ(requestCopies.size(), requests.size());
    for (unsigned int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(derOf(*keyCopies[i]), keyDers[i]);
    for (unsigned int i = 0; i < requests.size(); ++i)
        EXPECT_EQ(derOf(*requestCopies[i]), requestDers[i]);
}

TEST_F(UpdateWithPassword, Refusals)
{
    TRVASNKeyRecordContainer keyCopies(OWNERSHIP_OWNED);
    TRVASNKeyPairRecordContainer requestCopies(OWNERSHIP_OWNED);
    // A missing target and a missing source password are refused alike, and the output container
    // stays empty.
    EXPECT_EQ(KMCMS_UpdateKeysWithPasswd(keyCopies, nullptr, keys, "x"), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(KMCMS_UpdateKeypairsWithPasswd(requestCopies, "x", requests, nullptr), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(keyCopies.size(), 0u);

    // A source key that the source password does not open stops the copy
    // with a crypto failure; the copies before it stay.
    const int keyRc = KMCMS_UpdateKeysWithPasswd(keyCopies, kTarget, keys, "not the password");
    EXPECT_NE(keyRc, 0);
    EXPECT_NE(keyRc, TRVKM_ERR_UNKNOWN);
    // The first source record has a key, so the copy stops at once and there is no earlier copy to
    // keep.
    EXPECT_EQ(keyCopies.size(), 0u);
    EXPECT_NE(KMCMS_UpdateKeypairsWithPasswd(requestCopies, kTarget, requests, "not the password"), 0);
    EXPECT_EQ(requestCopies.size(), 0u);

    // A request record without a key pair is refused with its ASN.1 code.
    TRVASNKeyPairRecordContainer odd(OWNERSHIP_OWNED);
    std::unique_ptr<TRVASNKeyPairRecord> wrong(new TRVASNKeyPairRecord);
    // A valid choice for the entry, but not one with a key pair. The source password passed below
    // is the right one, so the refusal comes from the missing pair.
    ASSERT_EQ(wrong->entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
    ASSERT_EQ(odd.push_back(wrong.release()), 1);
    EXPECT_EQ(KMCMS_UpdateKeypairsWithPasswd(requestCopies, kTarget, odd, sourcePassword().c_str()), TRVKM_ERR_ASN);
    expectSourcesUnchanged();
}

}  // namespace
