// Key contexts over key databases made by the fixture builder: a scratch
// folder, an openssl CA made on first use, and contexts built the way an
// environment builds them.
#ifndef TESTS_TRVSSL_KEYCONTEXTFIXTURE_H
#define TESTS_TRVSSL_KEYCONTEXTFIXTURE_H

#include "keydbfixture.h"
#include "pluginloads.h"
#include "scratchdir.h"
#include "sslctx.h"
#include "sslkey.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ssltest {

using trvtest::DER;
using trvtest::KeyDbFixture;
using trvtest::OpensslCA;
using trvtest::OpensslKey;

class KeyContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!trvtest::fileStoreLoads())
            GTEST_SKIP() << "needs the file store plug-in";
        ASSERT_FALSE(dir.path().empty());
    }

    OpensslCA& ca()
    {
        if (m_ca == nullptr)
            m_ca.reset(new OpensslCA(dir.path()));
        return *m_ca;
    }

    // A database with the CA's root and intermediate stored as trusted.
    std::unique_ptr<KeyDbFixture> databaseWithCA(const std::string& name, const std::string& password = "pw")
    {
        std::unique_ptr<KeyDbFixture> db(new KeyDbFixture(dir.file(name), password));
        db->addTrustedCA("root", ca().root.certificate);
        db->addTrustedCA("intermediate", ca().intermediate.certificate);
        return db;
    }

    static std::unique_ptr<TRVContext> contextOf(const std::string& file, const std::string& password,
                                                 const LDAPInfo* ldap = nullptr,
                                                 TRVContext::Clock clock = &TRVContext::systemClock)
    {
        const KeyFileInfo keyFile {file.c_str(), password.c_str()};
        const SessionCacheInfo cache {100, 86400, 256, 512};
        return std::unique_ptr<TRVContext>(new TRVContext(keyFile, ldap, cache, nullptr, std::move(clock)));
    }

    static std::unique_ptr<TRVContext> contextOf(KeyDbFixture& db, const LDAPInfo* ldap = nullptr)
    {
        db.close();
        return contextOf(db.file(), db.password(), ldap);
    }

    trvtest::ScratchDir dir;

private:
    std::unique_ptr<OpensslCA> m_ca;
};

}  // namespace ssltest

#endif
