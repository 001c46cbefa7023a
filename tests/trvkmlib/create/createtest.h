// What the certificate creation tests share: a key database on the real
// file store in a scratch directory, certificate authorities in it, openssl
// requests, and the fixtures of tests/data/trvkmlib.
#ifndef TESTS_TRVKMLIB_CREATE_CREATETEST_H
#define TESTS_TRVKMLIB_CREATE_CREATETEST_H

#include "asnbytes.h"
#include "certtest.h"
#include "pluginloads.h"
#include "scratchdir.h"
#include "trvkm.h"
#include "trvkmcms.h"
#include "trvkmcreate.h"
#include "trvkmdn.h"
#include "trvkmrequest.h"

#include "algorithmidentifier.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnkeyrecord.h"
#include "trvasnlabelstring.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"
#include "validity.h"
#include "x509_certificate.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace createtest {

using certtest::Bytes;
using certtest::now;

// Provides the fixture Creating, which makes a new key database in a scratch directory and offers
// helpers to fill it, issue from it and look into it. CAs get there either through the library's
// own self-signed call or, for a freely chosen validity, by building the record step by step and
// inserting it directly. The helpers work on the handle that SetUp opens, and those that read or
// write a table hold the handle's database entry meanwhile. Results come back as DER bytes,
// labels, counts or records the caller owns.
constexpr int64_t kDay = 86400;
constexpr const char* kPassword = "create pw 3";

inline Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

using trvtest::derOf;
using trvtest::decode;

inline std::string textOf(const std::string& file)
{
    return fixture::readText(file);
}

// The temporary stream closes at the end of the statement, so the text is complete on disk when
// this returns.
inline void writeText(const std::string& file, const std::string& text)
{
    std::ofstream(file) << text;
}

// A name of three parts; the texts belong to this object.
struct Subject {
    // The item points into this object's own strings. Keep the object alive while the item is in
    // use and do not copy it: the copy's item would still point at the first object's texts.
    explicit Subject(const std::string& cn, const std::string& o = "TRV Tests", const std::string& c = "US")
        : commonName(cn), organization(o), country(c)
    {
        // Taking the address of the first character gives a writable pointer to text that ends in
        // a null character; an empty string gives an empty text, not a null pointer.
        item.commonName = &commonName[0];
        item.organizationName = &organization[0];
        item.countryName = &country[0];
    }
    std::string commonName, organization, country;
    // The braces zero the item, so name parts that the constructor does not set stay null.
    TRVKM_DNItem item {};
};

class Creating : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!trvtest::fileStoreLoads())
            GTEST_SKIP() << "needs the file store plug-in (libtrvstore.so answering connectDB)";
        // The library is initialised before the first database is made, and the scratch directory
        // is checked because the database's path depends on it.
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(TRVKM_CreateNewKeyDb(dir.file("keys.kdb").c_str(), kPassword, 0, &handle), 0);
    }
    void TearDown() override
    {
        // Runs after a skipped or failed SetUp as well, when the handle is still 0. The database
        // closes here, before the member dir is destroyed.
        if (handle != 0)
            TRVKM_CloseKeyDb(handle);
    }

    int selfSigned(const char* label, TRVKM_BOOL setAsDefault = 0, TRVKM_X509CERT_VERSION version = 0,
                   unsigned int days = 10, const std::string& file = "", TRVKM_BOOL base64 = 1)
    {
        // A null label must reach the library to test its refusal, but cannot be appended to a
        // string. Label "root" gives the name "CA root", a null label "CA none".
        const Subject subject(std::string("CA ") + (label != nullptr ? label : "none"));
        // An empty file name is passed as a null pointer, so the library is not asked to write to
        // an empty path.
        return TRVKM_CreateSelfSignedCert(handle, label, setAsDefault, version, 1024, &subject.item, days,
                                          file.empty() ? nullptr : file.c_str(), base64);
    }

    std::unique_ptr<TRVASNKeyRecord> record(const char* label)
    {
        // The hold lasts until the return, so the manager is in use only while the entry is held;
        // the record itself outlives it.
        KMCMSDBEntryHold hold(handle);
        return std::unique_ptr<TRVASNKeyRecord>(KMCMS_GetKeyByLabel(*hold.manager(), label));
    }

    Bytes certificateOf(const char* label)
    {
        const std::unique_ptr<TRVASNKeyRecord> found = record(label);
        // An unknown label gives empty bytes, which a test can tell from a real certificate.
        return found ? derOf(found->getCertificate()) : Bytes();
    }

    std::vector<std::string> defaultLabels()
    {
        std::vector<std::string> labels;
        KMCMSDBEntryHold hold(handle);
        // Declared after the hold and so destroyed before it: the iterator does not outlive the
        // hold on its database.
        std::unique_ptr<TRVDBIterator> at(hold.manager()->getKeyIterator());
        while (TRVASNKeyRecord* next = hold.manager()->getKeyNextRecord(*at)) {
            // Each record from the iterator belongs to the caller; taking ownership at once frees
            // it even if the label conversion throws. A null record ends the loop.
            std::unique_ptr<TRVASNKeyRecord> owned(next);
            if (KMCMS_GetIsDefault(*owned))
                labels.push_back(TRVASNUtility::getAsString(owned->label).c_str());
        }
        return labels;
    }

    unsigned int keyCount()
    {
        unsigned int count = 0;
        KMCMSDBEntryHold hold(handle);
        std::unique_ptr<TRVDBIterator> at(hold.manager()->getKeyIterator());
        while (TRVASNKeyRecord* next = hold.manager()->getKeyNextRecord(*at)) {
            // Only the number matters, but the records still have to be freed one by one.
            delete next;
            ++count;
        }
        return count;
    }

    // A PKCS #10 request of the fixture key, as openssl makes it.
    Bytes opensslRequest(const std::string& subject = "/C=US/O=Acme/CN=leaf")
    {
        const CommandResult made = runCommand(openssl({"req", "-new", "-sha1", "-key",
                                                       fixture::path("trvkmlib/key.pem"), "-subj", subject,
                                                       "-outform", "DER"}));
        // ASSERT_EQ works only in functions returning void, so a failed openssl run is noted here
        // and its output returned anyway.
        EXPECT_EQ(made.status, 0);
        return made.out;
    }

    // Returns the library's code. With a null out both result pointers are null as well, which
    // tries the call without a returned certificate.
    int issue(const Bytes& request, const char* issuer, const char* serial, unsigned int days, Bytes* out,
              const std::string& file = "", TRVKM_X509CERT_VERSION version = 0)
    {
        unsigned char* der = nullptr;
        unsigned int length = 0;
        const int rc = TRVKM_IssueCert(handle, request.data(), unsigned(request.size()), issuer, version,
                                       reinterpret_cast<const unsigned char*>(serial), days,
                                       file.empty() ? nullptr : file.c_str(), 1, out != nullptr ? &der : nullptr,
                                       out != nullptr ? &length : nullptr);
        if (out != nullptr) {
            // Copies the bytes before the library's buffer is freed below. After a failure that
            // leaves the pointer null and the length 0, this empties out, so no earlier result
            // remains in it.
            out->assign(der, der + length);
            if (rc != 0) {
                EXPECT_EQ(der, nullptr);
            }
            TRVKM_Free(der);
        }
        return rc;
    }

    // A self-signed CA certificate with the validity given, stored with its
    // key under the label (the library itself only makes them from now).
    void storeCA(const char* label, int64_t from, int64_t to, TRVKM_X509CERT_VERSION version = 0,
                 unsigned char isDefault = 0)
    {
        const TRVKRYKeyPair pair = KMCMS_RSA_GenerateKeyPair(1024);
        SubjectPublicKeyInfo publicKey;
        TRVKRYUtility::convertPublicKey(pair.getPublicKey(), publicKey);
        PrivateKeyInfo privateKey(ASN_SENSITIVE);
        TRVKRYUtility::convertPrivateKey(pair.getPrivateKey(), privateKey);
        // Issued within [from - 1, to + 1] for 0 days: exactly [from, to].
        Validity bounds;
        // For from = 1000 and to = 2000 the bounds are 999 and 2001, and the certificate runs from
        // 1000 to 2000.
        KMCMS_SetWexoTimeValue(from - 1, bounds.notBefore);
        KMCMS_SetWexoTimeValue(to + 1, bounds.notAfter);
        const Subject subject(std::string("CA ") + label);
        asn_x500name name;
        ASSERT_EQ(KMCMS_BuildName(subject.item, name), 0);
        AlgorithmIdentifier algorithm;
        KMCMS_MakeSignatureAlgorithm(algorithm);
        asn_integer serial;
        KMCMS_SetIntegerValue(7, serial);
        x509_certificate certificate;
        // The same name goes in as issuer and subject, and the private key belongs to the public
        // key beside it, which makes the certificate self-signed.
        KMCMS_MakeCertificate(version, serial, name, name, 0, TRVASNUtility::getDEREncoding(bounds), TRVBuffer(),
                              privateKey, publicKey, algorithm, certificate);
        EncryptedPrivateKeyInfo wrapped;
        // Wrapped under the database's own password, so that the library can open the key when it
        // later issues with this CA.
        KMCMS_GetEncryptedPrivateKeyInfo(privateKey, TRVKRYUtility::getPasswordAsBuffer(kPassword), wrapped);
        TRVASNLabelString asnLabel;
        KMCMS_ConvertToTRVASNLabelString(label, asnLabel);
        TRVASNKeyRecord made;
        KMCMS_BuildKeyRecord(certificate, wrapped, asnLabel, made, 1, isDefault);
        KMCMSDBEntryHold hold(handle);
        // Writes directly to the table without going through TRVKM_InsertKey, so an expired or
        // future CA can be stored too.
        hold.manager()->insertKey(made);
    }

    // A CA: the library's own self-signed certificate.
    void makeCA(const char* label, unsigned char isDefault = 0, TRVKM_X509CERT_VERSION version = 0,
                unsigned int days = 10)
    {
        // A failure leaves only this helper, not the test that called it; the test goes on without
        // the CA.
        ASSERT_EQ(selfSigned(label, isDefault, version, days), 0);
    }

    // Returns the path of the file written. If openssl cannot read the bytes, the file is still
    // made but holds no certificate.
    std::string writePem(const std::string& name, const Bytes& der)
    {
        const std::string file = dir.file(name);
        writeText(file, certtest::pem(der));
        return file;
    }

    trvtest::ScratchDir dir;
    // 0 means that no database is open, which TearDown relies on.
    TRVKM_DB_HANDLE handle = 0;
};

}  // namespace createtest

#endif
