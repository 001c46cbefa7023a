// A key database on the real file store, filled with the openssl-made
// certificates and CRLs of tests/data/trvkmvalidate.
#ifndef TESTS_TRVKMVALIDATE_VALIDATETEST_H
#define TESTS_TRVKMVALIDATE_VALIDATETEST_H

#include "asnbytes.h"
#include "exceptioncode.h"
#include "fixturefile.h"
#include "pluginloads.h"
#include "scratchdir.h"
#include "trvasncertificatecontainer.h"
#include "trvasncrlrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvdbutility.h"
#include "trvexception.h"
#include "trvkm.h"
#include "trvkmcms.h"
#include "trvkmvalidate.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kmvalidate {

// Gives the validation tests their inputs and a scratch key database. Fixture files are read by
// name and decoded into certificates, CRLs or key records; KeyDatabase creates a new database for
// each test and inserts those records through its manager. The handle and the hold on its entry
// belong together: the hold is taken after the database is created and dropped before it is
// closed.
typedef fixture::Bytes Bytes;

inline Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmvalidate/" + name));
}

inline std::unique_ptr<x509_certificate> certificate(const std::string& name)
{
    const Bytes der = data(name + ".der");
    std::unique_ptr<x509_certificate> result(new x509_certificate);
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), *result);
    return result;
}

// An owning container of the named certificates.
inline std::unique_ptr<TRVASNCertificateContainer> certificates(std::initializer_list<std::string> names)
{
    std::unique_ptr<TRVASNCertificateContainer> result(new TRVASNCertificateContainer(OWNERSHIP_OWNED));
    // push_back reports success with a nonzero value, unlike select and set_value below, where 0
    // is success. The released certificate then belongs to the container.
    for (const std::string& name : names)
        EXPECT_NE(result->push_back(certificate(name).release()), 0);
    return result;
}

using trvtest::derOf;

// A record of the named certificate (flags: bit 0 trusted), unstored.
inline std::unique_ptr<TRVASNKeyRecord> recordOf(const std::string& name, bool trusted)
{
    std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
    // The entry is a choice, so the certificate alternative is selected before its value is
    // filled.
    EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
    const Bytes der = data(name + ".der");
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), record->entry.certificate.value());
    // 0 is a placeholder; a stored record carries the identifier the database gives it.
    TRVDBUtility::recordIDToASN(0, record->recordID);
    // The fixture name doubles as the label, which is how tests look a stored record up again.
    KMCMS_ConvertToTRVASNLabelString(name.c_str(), record->label);
    EXPECT_EQ(record->flags.set_value(trusted ? 1 : 0), 0);
    return record;
}

// A fresh key database reached by handle and by its manager.
class KeyDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion here ends the set-up early, but TearDown still runs and
        // must cope with a handle of 0 and no hold.
        if (!trvtest::fileStoreLoads()) {
            GTEST_SKIP() << "needs the file store plug-in (libtrvstore.so answering connectDB)";
        }
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(TRVKM_CreateNewKeyDb(dir.file("keys.kdb").c_str(), "pw", 0, &handle), 0);
        hold.reset(new KMCMSDBEntryHold(handle));
        // db() dereferences this pointer unchecked, so the test must stop here if it is null.
        ASSERT_NE(hold->manager(), nullptr);
    }
    void TearDown() override
    {
        // The hold goes before the close. A test that closes the database itself does the same and
        // sets handle to 0, so that it is not closed twice.
        hold.reset();
        if (handle != 0) {
            EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
        }
    }

    // Valid only while hold is set, so not after a test has reset it.
    TRVDBManager& db() { return *hold->manager(); }

    void store(const std::string& name, bool trusted)
    {
        std::unique_ptr<TRVASNKeyRecord> record = recordOf(name, trusted);
        db().insertKey(*record);
    }
    void storeCRL(const std::string& name)
    {
        TRVASNCRLRecord record;
        const Bytes der = data(name + ".der");
        TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), record.crl);
        TRVDBUtility::recordIDToASN(0, record.recordID);
        KMCMS_ConvertToTRVASNLabelString(name.c_str(), record.label);
        db().insertCRL(record);
    }

    // Declared first and so destroyed last, after the members that depend on the database file in
    // it.
    trvtest::ScratchDir dir;
    TRVKM_DB_HANDLE handle = 0;
    std::unique_ptr<KMCMSDBEntryHold> hold;
};

}  // namespace kmvalidate

#endif
