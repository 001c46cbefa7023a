// The directory plug-in as the core loads it, and its directory serving a
// validator: the CRL stored at the entry of a CA whose name holds a comma
// revokes what openssl verify finds revoked.
#include "directoryfixture.h"
#include "exceptioncode.h"
#include "ldapglobal.h"
#include "trvdatasource.h"
#include "trvpriorityset.h"
#include "trvvalidator.h"
#include "trvvalmethod.h"

#include <fstream>

namespace {

using namespace dirtest;

// Describes a strict, anonymous connection. The empty password is acceptable because the user is
// empty too.
TRVDIRConnectInfo::LDAP connectInfo(int port)
{
    return TRVDIRConnectInfo::LDAP(TRVConstString("127.0.0.1"), port, TRVConstString(""), r_buffer_t(),
                                   TRVDIRConnectInfo::LDAPVERSION_3, TRVDIRConnectInfo::ERRORLEVEL_STRICT);
}

// A valid connect info of a kind other than LDAP, which the factory has to refuse.
class OtherConnectInfo : public TRVDIRConnectInfo::OBJECT {
public:
    OtherConnectInfo() : OBJECT(TRVConstString("h"), 1, TRVConstString(""), r_buffer_t()) {}
    // Every instance is built from the same constants, so a new object is as good as a copy.
    OBJECT* duplicate() const override { return new OtherConnectInfo; }
};

TEST(LDAPDirectoryPlugin, FactoryChecksItsArgument)
{
    EXPECT_EQ(trvtest::errorOf([] { LDAPGlobal::libraryFunction(nullptr); }), TRV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(trvtest::messageOf([] { LDAPGlobal::libraryFunction(nullptr); }), "args cannot be NULL");
    OtherConnectInfo other;
    // Both this object and the LDAP one below are passed through a pointer to their common base.
    // The factory therefore has to tell them apart by the object and not by the pointer's type.
    const TRVDIRConnectInfo::OBJECT* object = &other;
    EXPECT_EQ(trvtest::messageOf([&] { LDAPGlobal::libraryFunction(const_cast<TRVDIRConnectInfo::OBJECT*>(object)); }),
              "args is invalid");
    const TRVDIRConnectInfo::LDAP info = connectInfo(1);
    const TRVDIRConnectInfo::OBJECT* ldap = &info;
    // The factory's result needs a cast to the manager type, and the test takes ownership of it.
    std::unique_ptr<TRVDIRManager> m(static_cast<TRVDIRManager*>(
        LDAPGlobal::libraryFunction(const_cast<TRVDIRConnectInfo::OBJECT*>(ldap))));
    EXPECT_EQ(m->getInstanceName(), TRVString("LDAPDIRManager"));
}

// A data source over a directory, as the key context builds one.
class DirectorySource : public TRVDataSource {
public:
    // Takes ownership of the directory, so the caller must not delete it.
    explicit DirectorySource(TRVDIRManager* directory) : m_directory(directory) {}
    // The directory is duplicated as well, which gives the copy its own connection and lets either
    // source be destroyed first.
    TRVDataSource* duplicate() const override { return new DirectorySource(m_directory->duplicate()); }
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& s) override
    {
        return m_directory->getCACertificates(s);
    }
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& s) override
    {
        return m_directory->getUserCertificates(s);
    }
    TRVASNCRLContainer* getARLs(const asn_x500name& s) override { return m_directory->getARLs(s); }
    TRVASNCRLContainer* getCRLs(const asn_x500name& s) override { return m_directory->getCRLs(s); }

private:
    std::unique_ptr<TRVDIRManager> m_directory;
};

// Validates one fixture certificate and returns the validator's code, 0 for success. The sources
// stay with the caller, which passes the same ones on every call.
int validate(TRVDataSource* trust, TRVDataSource* crls, const std::string& leaf)
{
    // The second set stays empty. Without a CRL source the third does too, and the validator then
    // has no revocation lists to consult.
    TRVPrioritySet<TRVDataSource*> t, c, r;
    t.insert(trust);
    if (crls != nullptr)
        r.insert(crls);
    // The method receives the addresses of the local sets. They are declared before the validator,
    // so they are destroyed after it.
    std::unique_ptr<TRVValidator> validator(TRVValidator::create(TRVVALMethod::PKIX(&t, &c, &r, nullptr)));
    const Bytes bytes = der(leaf);
    x509_certificate certificate;
    TRVASNUtility::setDEREncoding(r_buffer_t(bytes.data(), bytes.size()), certificate);
    return validator->validateCertificate(certificate, nullptr);
}

TEST(LDAPDirectoryPlugin, CrlAtACaEntryWithACommaRevokesAsOpensslVerifies)
{
    trvtest::SlapdServer server(trvtest::SlapdConfig(), directoryLdif());
    ASSERT_TRUE(server.running()) << server.log();
    DirectorySource directory(TRVDIRManager::connectDIR(connectInfo(server.port())));
    std::ifstream verdicts(fixture::path("dirldap/verify.txt"));
    std::string leaf, verdict;
    int cases = 0;
    // The file holds pairs of a certificate name and a verdict. Any verdict other than "revoked"
    // expects a successful validation.
    while (verdicts >> leaf >> verdict) {
        ++cases;
        EXPECT_EQ(validate(&directory, &directory, leaf), verdict == "revoked" ? TRVVAL_ERR_REVOKED_CERT : 0) << leaf;
        // Without the directory's CRLs nothing is revoked.
        EXPECT_EQ(validate(&directory, nullptr, leaf), 0) << leaf;
    }
    // If the file were missing the loop would not run at all, and the test would pass without
    // checking anything. The count prevents that.
    EXPECT_EQ(cases, 2);
}

}  // namespace
