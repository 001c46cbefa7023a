// What the tests of key-database transactions share: openssl's key and
// certificate as records under the fixture password, a database of them
// (and of pending requests), and the checks of which keys unwrap under a
// password.  The store is built into the test program.
#ifndef TESTS_TRVKMLIB_PWCHANGE_KEYDBCASE_H
#define TESTS_TRVKMLIB_PWCHANGE_KEYDBCASE_H

#include "encryptedprivatekeyinfo.h"
#include "kmtest.h"
#include "privatekeyinfo.h"
#include "scratchdir.h"
#include "storeinprocess.h"
#include "trvasnkeyrecord.h"
#include "trvdbutility.h"
#include "trvkmdn.h"
#include "trvkmguard.h"
#include "x509_certificate.h"

#include <memory>
#include <string>
#include <vector>

namespace keydbcase {

using namespace kmtest;

inline const char* const kNew = "the new password";

inline Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

inline std::string oldPassword()
{
    return fixture::readText(fixture::path("trvkmlib/password.txt"));
}

// A certificate record with openssl's wrapped key, or with key.p8 wrapped
// here under another password.  The fixture certificate is made unique
// (serial number, last signature byte) to the store's indexes.
inline std::unique_ptr<TRVASNKeyRecord> keyRecord(unsigned int number, const char* foreignPassword)
{
    Bytes certificate = data("cert.der");
    certificate.back() ^= static_cast<unsigned char>(number + 1);
    std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
    EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
    auto& value = record->entry.certificateWithPrivateKey->value();
    decode(certificate, value.certificate);
    EXPECT_EQ(value.certificate.tbsCertificate.serialNumber.set_value(long(number) + 1), 0);
    if (foreignPassword == nullptr) {
        decode(data("md5des.epki"), value.privateKeyInfo);
    } else {
        PrivateKeyInfo clear;
        decode(data("key.p8"), clear);
        KMCMS_GetEncryptedPrivateKeyInfo(clear, TRVKRYUtility::getPasswordAsBuffer(foreignPassword),
                                         value.privateKeyInfo);
    }
    TRVDBUtility::recordIDToASN(1, record->recordID);
    KMCMS_ConvertToTRVASNLabelString(("key " + std::to_string(number)).c_str(), record->label);
    EXPECT_EQ(record->flags.set_value(0), 0);
    return record;
}

class KeyDbCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        useStoreInProcess();
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        name = dir.file("keys.kdb");
    }

    // A new database with one key per entry: null for openssl's key under
    // the old password, else the password the key is wrapped under; and
    // that many pending requests, made by the library under the old one.
    void make(const std::vector<const char*>& keys, unsigned int requests = 0)
    {
        TRVKM_DB_HANDLE handle = 0;
        ASSERT_EQ(TRVKM_CreateNewKeyDb(name.c_str(), oldPassword().c_str(), 0, &handle), 0);
        TRVKM_DNItem subject {};
        char commonName[] = "pending", country[] = "US";
        subject.commonName = commonName;
        subject.countryName = country;
        for (unsigned int i = 0; i < requests; ++i) {
            unsigned char* request = nullptr;
            unsigned int length = 0;
            ASSERT_EQ(TRVKM_CreateNewCertReq(handle, ("request " + std::to_string(i)).c_str(), 1024, &subject,
                                             nullptr, &request, &length),
                      0);
            TRVKM_Free(request);
        }
        ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
        ASSERT_EQ(KMCMS_Guarded([&] {
                      std::unique_ptr<TRVDBManager> manager(
                          KMCMS_ConnectKeyDb(name.c_str(), oldPassword().c_str(), 0));
                      for (size_t i = 0; i < keys.size(); ++i)
                          manager->insertKey(*keyRecord(unsigned(i), keys[i]));
                      return 0;
                  }),
                  0);
    }

    // The keys, in table order, that unwrap under the password to openssl's
    // key; empty when the database does not open with it.
    std::vector<bool> unwrapping(const std::string& password)
    {
        std::vector<bool> result;
        KMCMS_Guarded([&] {
            std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(name.c_str(), password.c_str(), 0));
            std::unique_ptr<TRVDBIterator> iterator(manager->getKeyIterator());
            const TRVBuffer bytes = TRVKRYUtility::getPasswordAsBuffer(password.c_str());
            while (std::unique_ptr<TRVASNKeyRecord> record {manager->getKeyNextRecord(*iterator)}) {
                if (record->getEncryptedPrivateKeyInfo() == nullptr)
                    continue;  // a default CA certificate
                result.push_back(KMCMS_Guarded([&] {
                                     PrivateKeyInfo clear;
                                     KMCMS_GetPrivateKeyInfo(*record->getEncryptedPrivateKeyInfo(), bytes, clear);
                                     return derOf(clear) == data("key.p8") ? 0 : 1;
                                 }) == 0);
            }
            return 0;
        });
        return result;
    }

    // How many private keys of the key table unwrap under the password; -1
    // when the database does not open with it.
    int allKeysUnwrap(const std::string& password)
    {
        int count = 0;
        const int rc = KMCMS_Guarded([&] {
            std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(name.c_str(), password.c_str(), 0));
            std::unique_ptr<TRVDBIterator> iterator(manager->getKeyIterator());
            const TRVBuffer bytes = TRVKRYUtility::getPasswordAsBuffer(password.c_str());
            while (std::unique_ptr<TRVASNKeyRecord> record {manager->getKeyNextRecord(*iterator)}) {
                if (record->getEncryptedPrivateKeyInfo() == nullptr)
                    continue;
                count += KMCMS_Guarded([&] {
                             PrivateKeyInfo clear;
                             KMCMS_GetPrivateKeyInfo(*record->getEncryptedPrivateKeyInfo(), bytes, clear);
                             return 0;
                         }) == 0;
            }
            return 0;
        });
        return rc == 0 ? count : -1;
    }

    // How many pending requests' keys unwrap under the password.
    int requestsUnwrapping(const std::string& password)
    {
        int count = 0;
        const int rc = KMCMS_Guarded([&] {
            std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(name.c_str(), password.c_str(), 0));
            std::unique_ptr<TRVDBIterator> iterator(manager->getKeyPairIterator());
            const TRVBuffer bytes = TRVKRYUtility::getPasswordAsBuffer(password.c_str());
            while (std::unique_ptr<TRVASNKeyPairRecord> record {manager->getKeyPairNextRecord(*iterator)}) {
                count += KMCMS_Guarded([&] {
                             PrivateKeyInfo clear;
                             KMCMS_GetPrivateKeyInfo(record->getKeyPair().privateKeyInfo, bytes, clear);
                             return 0;
                         }) == 0;
            }
            return 0;
        });
        return rc == 0 ? count : -1;
    }

    int openCode(const std::string& password)
    {
        TRVKM_DB_HANDLE handle = 0;
        const int rc = KMCMS_OpenKeyDb(name.c_str(), password.c_str(), &handle);
        if (rc == 0) {
            EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
        }
        return rc;
    }

    trvtest::ScratchDir dir;
    std::string name;
};

}  // namespace keydbcase

#endif
