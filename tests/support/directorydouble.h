// A directory manager double behind the core's test directory plug-in
// (libtrvtestldap.so, registered under "trvdirldap"): it keeps the connect
// info it was made with, answers validateConnection as the test says, and
// serves the CRLs and CA certificates the test gives it by issuer or
// subject DER.
//
//   trvtest::DirectoryDouble::Installed double_;
//   trvtest::DirectoryDouble::journal().crls.push_back(crlDER);
//   ... connectDIR(info) answers a manager over them ...
//
// The registry keeps the first factory under a key for the whole process,
// so the double leaves it when its scope ends: later tests reach the real
// directory plug-in.
#ifndef TRVTEST_DIRECTORYDOUBLE_H
#define TRVTEST_DIRECTORYDOUBLE_H

#include "trvasnutility.h"
#include "trvdirconnectinfo.h"
#include "trvdirexception.h"
#include "trvdirmanager.h"
#include "trvlibrarymanager.h"
#include "trvtestplugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trvtest {

// The plug-in's probe calls connect, which notes the connect info and creates a manager. The
// managers hold no data of their own: answers and observations go through the one journal, so a
// test can change an answer after connecting.
class DirectoryDouble : public TRVDIRManager {
public:
    typedef std::vector<unsigned char> DER;
    struct Journal {
        // What the double answers.
        int connection = 1;
        bool connectionRaises = false;
        std::vector<DER> crls;
        std::vector<DER> caCertificates;
        // What it saw: the connect info of the last connect, the calls.
        std::string host;
        // The -1 here and in the two numbers below shows that no connect has been recorded yet.
        int port = -1;
        std::string userDN;
        std::string password;
        int version = -1;
        int errorLevel = -1;
        std::vector<std::string> calls;
        // Managers constructed, copies included, minus those destroyed; a value above 0 at the end
        // of a test means one was not deleted.
        int liveManagers = 0;
    };

    // A function-local static gives the whole process one journal, created on first use.
    static Journal& journal()
    {
        static Journal j;
        return j;
    }

    // The library has to be loaded before its probe can be found. A failed ASSERT_NE leaves only
    // this function, which must return void for that macro.
    static void install()
    {
        ASSERT_NE(TRVLibraryManager::loadLibrary("trvdirldap", "trvtestldap.dll"), nullptr);
        TRVTestPluginProbe* probe = trvtestLoadedProbe("libtrvtestldap.so");
        ASSERT_NE(probe, nullptr);
        probe->answer = &connect;
        // Starts from default answers, so a test makes its settings after installing; earlier ones
        // are lost.
        journal() = Journal();
    }

    // Takes the answer away first, then asks for the library under the same key to get the value
    // that removeLibEntries needs to drop the registration.
    static void uninstall()
    {
        TRVTestPluginProbe* probe = trvtestLoadedProbe("libtrvtestldap.so");
        if (probe != nullptr)
            probe->answer = nullptr;
        TRVLibraryManager::removeLibEntries(TRVLibraryManager::loadLibrary("trvdirldap", "trvtestldap.dll"));
    }

    struct Installed {
        Installed() { install(); }
        ~Installed() { uninstall(); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
    };

    DirectoryDouble() { ++journal().liveManagers; }
    // The copy is counted by hand because a generated copy constructor would skip the increment,
    // while the destructor would still subtract, driving liveManagers too low.
    DirectoryDouble(const DirectoryDouble& other) : TRVDIRManager(other) { ++journal().liveManagers; }
    ~DirectoryDouble() override { --journal().liveManagers; }

    // The duplicate is a new object that the caller has to delete.
    TRVDIRManager* duplicate() const override
    {
        journal().calls.push_back("duplicate");
        return new DirectoryDouble(*this);
    }
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override
    {
        journal().calls.push_back("getCACertificates");
        return matching<TRVASNCertificateContainer, x509_certificate>(
            journal().caCertificates, subject, [](const x509_certificate& c) -> const asn_x500name& {
                return c.tbsCertificate.subject;
            });
    }
    // Answers an empty container, not null, whatever the name; only the call is noted.
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name&) override
    {
        journal().calls.push_back("getUserCertificates");
        return new TRVASNCertificateContainer(OWNERSHIP_OWNED);
    }
    TRVASNCRLContainer* getARLs(const asn_x500name&) override
    {
        journal().calls.push_back("getARLs");
        return new TRVASNCRLContainer(OWNERSHIP_OWNED);
    }
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override
    {
        journal().calls.push_back("getCRLs");
        return matching<TRVASNCRLContainer, CertificateList>(
            journal().crls, issuer, [](const CertificateList& c) -> const asn_x500name& {
                return c.tbsCertList.issuer;
            });
    }
    // The call is noted before the outcome is chosen, so an attempt that raises shows up in the
    // journal too. connectionRaises takes precedence over the connection value.
    int validateConnection() override
    {
        journal().calls.push_back("validateConnection");
        if (journal().connectionRaises)
            throw TRVDIRException("tests/support/directorydouble", __LINE__, 576002, "no server");
        return journal().connection;
    }

private:
    // Decodes each stored DER anew and keeps those whose name, picked by nameOf, has the same
    // encoding as the wanted one. The comparison is by exact bytes, so names differing only in
    // string type or letter case don't match. The caller gets an owning container, empty when
    // nothing matched.
    template <class Container, class Element, class NameOf>
    static Container* matching(const std::vector<DER>& stored, const asn_x500name& name, NameOf nameOf)
    {
        std::unique_ptr<Container> result(new Container(OWNERSHIP_OWNED));
        const TRVBuffer wanted = TRVASNUtility::getDEREncoding(name);
        for (const DER& der : stored) {
            std::unique_ptr<Element> element(new Element);
            TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), *element);
            // The element is released only once the container has taken it; one that doesn't
            // match, or that push_back answers with 0, is deleted at the end of the round.
            if (TRVASNUtility::getDEREncoding(nameOf(*element)) == wanted && result->push_back(element.get()))
                element.release();
        }
        return result.release();
    }

    // Uses the stated length and so does not depend on a terminating zero.
    static std::string text(const TRVConstString& value) { return std::string(value.data(), value.length()); }

    // The untyped argument is first cast to the common base, and dynamic_cast then tells whether
    // it is LDAP connect info. A null argument or another kind yields null and leaves the journal
    // as it was.
    static void* connect(void* argument)
    {
        const auto* object = static_cast<const TRVDIRConnectInfo::OBJECT*>(argument);
        const auto* info = dynamic_cast<const TRVDIRConnectInfo::LDAP*>(object);
        if (info == nullptr)
            return nullptr;
        Journal& j = journal();
        j.host = text(info->getHost());
        j.port = info->getPort();
        j.userDN = text(info->getUserDN());
        // Built from pointer and length, so a password with zero bytes is kept whole.
        j.password = std::string(reinterpret_cast<const char*>(info->getUserPassword().getValue()),
                                 info->getUserPassword().getLength());
        j.version = info->getLDAPVersion();
        j.errorLevel = info->getLDAPErrorLevel();
        return new DirectoryDouble;
    }
};

}  // namespace trvtest

#endif
