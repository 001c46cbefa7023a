// The directory of the LDAP plug-in's tests: the certificates, CRLs and
// ARLs of tests/data/dirldap (written by openssl) in the entries of a
// real slapd, and managers made for it.
//
//   c=US
//     o=Example\, Inc.            cn=Example CA: its certificate, CRL, ARL
//     o=Plain                     cn=Plain CA: two certificates, CRL as ARL
//       cn=Damaged CA             ARLs: a good one, then one cut short
//       ou=People                 cn=Alice (two), cn=Bob (one user
//                                 certificate), cn=Carol (none)
#ifndef DIRTEST_DIRECTORYFIXTURE_H
#define DIRTEST_DIRECTORYFIXTURE_H

#include "asn_x500name.h"
#include "fixturefile.h"
#include "ldapdirmanager.h"
#include "slapdserver.h"
#include "trvasnutility.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dirtest {

typedef std::vector<unsigned char> Bytes;

// The DER of a certificate or CRL file of tests/data/dirldap.
inline Bytes der(const std::string& name)
{
    const std::string file = fixture::path("dirldap/" + name + ".pem");
    std::vector<Bytes> blocks = fixture::readPem(file, "CERTIFICATE");
    if (blocks.empty())
        blocks = fixture::readPem(file, "X509 CRL");
    EXPECT_EQ(blocks.size(), 1u) << file;
    return blocks.empty() ? Bytes() : blocks[0];
}

// A certificate file's subject, as the validators ask for it.
inline std::unique_ptr<asn_x500name> subjectOf(const std::string& certificate)
{
    const Bytes bytes = der(certificate);
    x509_certificate decoded;
    TRVASNUtility::setDEREncoding(r_buffer_t(bytes.data(), bytes.size()), decoded);
    std::unique_ptr<asn_x500name> name(new asn_x500name);
    copyASNObject(*name, decoded.tbsCertificate.subject);
    return name;
}

// A name spelled in RFC 4514 text.
inline std::unique_ptr<asn_x500name> nameOf(const std::string& text)
{
    std::unique_ptr<asn_x500name> name(new asn_x500name);
    TRVASNUtility::setRFC2253CName(*name, TRVString(text.c_str()), 0);
    return name;
}

inline std::vector<Bytes> dersOf(const TRVASNObjectContainer& container)
{
    std::vector<Bytes> out;
    for (unsigned int i = 0; i < container.size(); ++i) {
        const TRVBuffer encoding = TRVASNUtility::getDEREncoding(*container[i]);
        out.emplace_back(encoding.getValue(), encoding.getValue() + encoding.getLength());
    }
    return out;
}

inline std::string caEntry(const std::string& dn, const std::string& cn, const std::vector<std::string>& certificates,
                           const std::vector<Bytes>& crls, const std::vector<Bytes>& arls)
{
    trvtest::LdifEntry entry(dn);
    entry.text("objectClass", "organizationalRole").text("objectClass", "certificationAuthority").text("cn", cn);
    for (const std::string& c : certificates)
        entry.binary("cACertificate;binary", der(c));
    for (const Bytes& c : crls)
        entry.binary("certificateRevocationList;binary", c);
    for (const Bytes& a : arls)
        entry.binary("authorityRevocationList;binary", a);
    return entry.str();
}

inline std::string personEntry(const std::string& cn, const std::vector<std::string>& certificates)
{
    trvtest::LdifEntry entry("cn=" + cn + ",ou=People,o=Plain,c=US");
    entry.text("objectClass", "inetOrgPerson").text("cn", cn).text("sn", cn);
    for (const std::string& c : certificates)
        entry.binary("userCertificate;binary", der(c));
    return entry.str();
}

// Every entry of the directory, with the test's own behind them.
inline std::string directoryLdif(const std::string& extra = "")
{
    const Bytes arl = der("example-arl");
    const Bytes cut(arl.begin(), arl.begin() + arl.size() / 2);
    return trvtest::LdifEntry("c=US").text("objectClass", "country").text("c", "US").str() +
           trvtest::LdifEntry("o=Example\\2C Inc.,c=US")
               .text("objectClass", "organization")
               .text("o", "Example, Inc.")
               .str() +
           caEntry("cn=Example CA,o=Example\\2C Inc.,c=US", "Example CA", {"example-ca"}, {der("example-crl")},
                   {arl}) +
           trvtest::LdifEntry("o=Plain,c=US").text("objectClass", "organization").text("o", "Plain").str() +
           caEntry("cn=Plain CA,o=Plain,c=US", "Plain CA", {"plain-ca", "plain-ca-next"}, {der("plain-crl")},
                   {der("plain-crl")}) +
           caEntry("cn=Damaged CA,o=Plain,c=US", "Damaged CA", {"plain-ca"}, {der("plain-crl")}, {arl, cut}) +
           trvtest::LdifEntry("ou=People,o=Plain,c=US")
               .text("objectClass", "organizationalUnit")
               .text("ou", "People")
               .str() +
           personEntry("Alice", {"alice", "alice-2"}) + personEntry("Bob", {"bob"}) + personEntry("Carol", {}) +
           extra;
}

// A manager for 127.0.0.1:port.
inline std::unique_ptr<LDAPDIRManager> manager(int port, int level, int version = TRVDIRConnectInfo::LDAPVERSION_3,
                                               const std::string& user = "", const std::string& password = "")
{
    const TRVDIRConnectInfo::LDAP info(
        TRVConstString("127.0.0.1"), port, TRVConstString(user.c_str()),
        r_buffer_t(reinterpret_cast<const unsigned char*>(password.data()), password.size()),
        static_cast<TRVDIRConnectInfo::LDAPVersion>(version), static_cast<TRVDIRConnectInfo::LDAPErrorLevel>(level));
    return std::unique_ptr<LDAPDIRManager>(new LDAPDIRManager(info));
}

}  // namespace dirtest

#endif
