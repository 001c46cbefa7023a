// Helpers of the key insertion tests: key databases on the real file store
// in a scratch directory, the openssl-made fixtures of
// tests/data/trvkminsert (make-insert.sh) and looks into the tables.
#ifndef TESTS_TRVKMINSERT_INSERTFIXTURE_H
#define TESTS_TRVKMINSERT_INSERTFIXTURE_H

#include "asnbytes.h"
#include "commandrunner.h"
#include "fixturefile.h"
#include "pluginloads.h"
#include "scratchdir.h"

#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkminsert.h"
#include "trvkmrecords.h"
#include "trvkmrequest.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace inserttest {

const char kPassword[] = "insert pw";

inline std::string dataPath(const std::string& name)
{
    return fixture::path("trvkminsert/" + name);
}

inline Bytes data(const std::string& name)
{
    return fixture::readBytes(dataPath(name));
}

using trvtest::derOf;
using trvtest::decoded;

// A label as the library makes them (asn_objects are not copied).
struct Label : TRVASNLabelString {
    explicit Label(const std::string& text) { KMCMS_ConvertToTRVASNLabelString(text.c_str(), *this); }
};

// A key record of fixture files: a certificate, with the named key when
// epki is not empty.
inline std::unique_ptr<TRVASNKeyRecord> keyRecord(const std::string& label, const std::string& certificate,
                                                  const std::string& epki = "", unsigned char trusted = 0,
                                                  unsigned char isDefault = 0)
{
    std::unique_ptr<x509_certificate> cert = decoded<x509_certificate>(data(certificate));
    std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
    if (epki.empty()) {
        KMCMS_BuildKeyRecord(*cert, Label(label), *record, trusted, isDefault);
    } else {
        std::unique_ptr<EncryptedPrivateKeyInfo> key = decoded<EncryptedPrivateKeyInfo>(data(epki));
        KMCMS_BuildKeyRecord(*cert, *key, Label(label), *record, trusted, isDefault);
    }
    return record;
}

// The RSAPrivateKey (PKCS #1) inside a wrapped key, as openssl pkey writes
// it; empty when the password does not open it.
inline Bytes unwrap(const EncryptedPrivateKeyInfo& key, const char* password)
{
    try {
        PrivateKeyInfo clear(ASN_SENSITIVE);
        TRVKRYUtility::getPrivateKeyInfo(key, TRVKRYUtility::getPasswordAsBuffer(password).get(), clear, nullptr);
        const unsigned char* bytes = nullptr;
        unsigned long length = 0;
        if (clear.privateKey.get_value(bytes, length) != 0)
            return Bytes();
        return Bytes(bytes, bytes + length);
    } catch (const TRVException&) {
        return Bytes();
    }
}

// A label list of the given texts; a null text ends the list early.
class LabelList {
public:
    explicit LabelList(std::vector<const char*> labels)
    {
        m_nodes.resize(labels.size());
        for (size_t i = 0; i < labels.size(); ++i) {
            m_nodes[i].keyLabel = const_cast<char*>(labels[i]);
            m_nodes[i].next = i + 1 < labels.size() ? &m_nodes[i + 1] : nullptr;
        }
    }
    const TRVKM_LabelList* get() const { return m_nodes.empty() ? nullptr : &m_nodes[0]; }

private:
    std::vector<TRVKM_LabelList> m_nodes;
};

inline bool pluginsThere()
{
    return trvtest::fileStoreLoads() && trvtest::pluginLoads("trvvalnative", "trvchain.dll");
}

// One open key database "keys.kdb" under kPassword, without built-in CAs.
class KeyDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pluginsThere())
            GTEST_SKIP() << "needs the file store and chain validator plug-ins";
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        handle = create("keys.kdb", kPassword);
        ASSERT_NE(handle, 0u);
    }
    void TearDown() override
    {
        for (TRVKM_DB_HANDLE opened : handles)
            TRVKM_CloseKeyDb(opened);
    }

    TRVKM_DB_HANDLE create(const std::string& name, const char* password, long expireTime = 0)
    {
        TRVKM_DB_HANDLE made = 0;
        EXPECT_EQ(KMCMS_CreateEmptyNewKeyDb(dir.file(name).c_str(), password, expireTime, &made), 0);
        if (made != 0)
            handles.push_back(made);
        return made;
    }
    TRVKM_DB_HANDLE open(const std::string& name, const char* password)
    {
        TRVKM_DB_HANDLE opened = 0;
        EXPECT_EQ(TRVKM_OpenKeyDb(dir.file(name).c_str(), password, &opened), 0);
        if (opened != 0)
            handles.push_back(opened);
        return opened;
    }

    // TRVKM_InsertKey of fixture files.
    int insert(const std::string& label, const std::string& certificate, const std::string& epki = "",
               TRVKM_BOOL trusted = 0, TRVKM_BOOL isDefault = 0, TRVKM_DB_HANDLE into = 0)
    {
        const Bytes cert = data(certificate);
        const Bytes key = epki.empty() ? Bytes() : data(epki);
        return TRVKM_InsertKey(into != 0 ? into : handle, label.c_str(), cert.size(), cert.data(), key.size(),
                               key.empty() ? nullptr : key.data(), trusted, isDefault);
    }
    // Root and intermediate, both trusted.
    void storeCAs(TRVKM_DB_HANDLE into = 0)
    {
        ASSERT_EQ(insert("root", "root.der", "", 1, 0, into), 0);
        ASSERT_EQ(insert("inter", "inter.der", "", 1, 0, into), 0);
    }

    std::unique_ptr<TRVASNKeyRecord> stored(const std::string& label, TRVKM_DB_HANDLE in = 0)
    {
        KMCMSDBEntryHold hold(in != 0 ? in : handle);
        EXPECT_NE(hold.manager(), nullptr);
        if (hold.manager() == nullptr)
            return nullptr;
        return std::unique_ptr<TRVASNKeyRecord>(KMCMS_GetKeyByLabel(*hold.manager(), label.c_str()));
    }
    // The labels of the key table in its order.
    std::vector<std::string> labels(TRVKM_DB_HANDLE in = 0)
    {
        std::vector<std::string> found;
        KMCMSDBEntryHold hold(in != 0 ? in : handle);
        TRVDBManager* manager = hold.manager();
        if (manager == nullptr)
            return found;
        std::unique_ptr<TRVDBIterator> iterator(manager->getKeyIterator());
        while (std::unique_ptr<TRVASNKeyRecord> record{manager->getKeyNextRecord(*iterator)})
            found.push_back(TRVASNUtility::getAsString(record->label).c_str());
        return found;
    }
    // The labels whose default flag counts.
    std::vector<std::string> defaults(TRVKM_DB_HANDLE in = 0)
    {
        std::vector<std::string> found;
        for (const std::string& label : labels(in))
            if (KMCMS_GetIsDefault(*stored(label, in)))
                found.push_back(label);
        return found;
    }
    TRVDBManager& manager(TRVKM_DB_HANDLE in = 0)
    {
        KMCMSDBEntryHold hold(in != 0 ? in : handle);
        return *hold.manager();
    }

    trvtest::ScratchDir dir;
    TRVKM_DB_HANDLE handle = 0;
    std::vector<TRVKM_DB_HANDLE> handles;
};

}  // namespace inserttest

#endif
