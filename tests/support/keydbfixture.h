// Key databases made the way their users make them: through the
// key-management library (TRVKM_) for the database, its own keys and its
// stash, and with the openssl command for an outside certificate authority
// (a root and an intermediate, certificates issued with `openssl ca`, CRLs
// from `openssl ca -gencrl`).  Nothing here is the toolkit's own view of the
// bytes, so a test that compares against them cross-checks the toolkit.
//
// Needs the openssl command runner of the crypto tests
// (tests/krysoftware/commandrunner.cpp, TRV_OPENSSL_COMMAND), libtrvkeys
// and the key database file store.
#ifndef TRVTEST_KEYDBFIXTURE_H
#define TRVTEST_KEYDBFIXTURE_H

#include "commandrunner.h"
#include "trvasncertificatewithprivatekey.h"
#include "trvasncrlrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvdbutility.h"
#include "trvkm.h"
#include "trvkryutility.h"
#include "trvkmcms.h"
#include "trvkmdn.h"
#include "trvkmrecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace trvtest {

typedef std::vector<unsigned char> DER;

// The openssl command's standard output; a failing command fails the test.
inline DER opensslOutput(const std::vector<std::string>& args, const DER& input = {})
{
    std::vector<std::string> argv(1, TRV_OPENSSL_COMMAND);
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult result = runCommand(argv, input, true);
    EXPECT_EQ(result.status, 0) << args[0] << ": " << std::string(result.out.begin(), result.out.end());
    return result.out;
}

inline DER readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return DER(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const DER& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

inline std::string textOf(const DER& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// An openssl key pair and certificate: PEM files and the certificate's DER.
struct OpensslKey {
    std::string keyPEM;   // private key file (PKCS #8, unencrypted)
    std::string certPEM;  // certificate file
    DER certificate;      // DER of the certificate
    DER privateKeyInfo;   // DER of the PKCS #8 PrivateKeyInfo
};

// A root CA and an intermediate CA made with `openssl req` and `openssl ca`
// in a folder of the test's, signing with SHA-1 (which the toolkit's
// validators check) and 1024-bit keys.  Dates are openssl's
// YYYYMMDDHHMMSSZ; empty means now and ten years on.
class OpensslCA {
public:
    explicit OpensslCA(const std::string& folder, const std::string& intermediateEnd = "")
        : m_folder(folder), m_root(makeAuthority("root")), m_intermediate(makeAuthority("intermediate"))
    {
        root = selfSigned("root", "/C=US/O=Fixture Trust/CN=Fixture Root CA");
        intermediate = issue(m_root, "intermediate", "/C=US/O=Fixture Trust/CN=Fixture Intermediate CA",
                             "v3_ca", "", intermediateEnd);
    }

    // A new key with a certificate issued by the intermediate.
    OpensslKey issueLeaf(const std::string& name, const std::string& subject, const std::string& start = "",
                         const std::string& end = "")
    {
        return issue(m_intermediate, name, subject, "v3_leaf", start, end);
    }

    // The DER certificate of a PKCS #10 request (DER) signed by the
    // intermediate.
    DER issueRequest(const std::string& name, const DER& requestDER)
    {
        const std::string request = file(name + ".csr");
        writeFile(request + ".der", requestDER);
        opensslOutput({"req", "-inform", "DER", "-in", request + ".der", "-out", request});
        const std::string cert = file(name + ".pem");
        sign(m_intermediate, request, cert, "v3_leaf", "", "");
        return toDER("x509", cert);
    }

    // Revoked as of 2020, so that the revocation lies before any moment a
    // test checks it at.
    void revoke(const OpensslKey& key)
    {
        opensslOutput({"ca", "-batch", "-config", m_intermediate, "-revoke", key.certPEM});
        const std::string index = file("intermediate.ca/index.txt");
        std::istringstream lines(textOf(readFile(index)));
        std::string updated;
        for (std::string line; std::getline(lines, line);) {
            // R <tab> expiry <tab> revocation date <tab> serial ...
            if (line.size() > 2 && line[0] == 'R') {
                const std::string::size_type expiry = line.find('\t', 2);
                const std::string::size_type date = line.find('\t', expiry + 1);
                line = line.substr(0, expiry + 1) + "200101000000Z" + line.substr(date);
            }
            updated += line + "\n";
        }
        writeText(index, updated);
    }

    // A CRL of the intermediate listing what it revoked.
    DER crl()
    {
        const std::string out = file("intermediate.crl.pem");
        opensslOutput({"ca", "-batch", "-config", m_intermediate, "-gencrl", "-crldays", "30", "-out", out});
        return toDER("crl", out);
    }

    OpensslKey root;
    OpensslKey intermediate;

private:
    std::string file(const std::string& name) const { return m_folder + "/" + name; }

    // The folder and configuration of one authority of `openssl ca`.
    std::string makeAuthority(const std::string& name)
    {
        const std::string dir = file(name + ".ca");
        std::filesystem::create_directories(dir + "/certs");
        writeText(dir + "/index.txt", "");
        writeText(dir + "/serial", name == "root" ? "1000\n" : "2000\n");
        writeText(dir + "/crlnumber", "01\n");
        const std::string config = dir + "/ca.cnf";
        writeText(config, "[ ca ]\ndefault_ca = authority\n"
                          "[ authority ]\n"
                          "dir = " + dir + "\n"
                          "database = $dir/index.txt\nnew_certs_dir = $dir/certs\nserial = $dir/serial\n"
                          "crlnumber = $dir/crlnumber\n"
                          "certificate = " + file(name + ".pem") + "\nprivate_key = " + file(name + ".key") + "\n"
                          "default_md = sha1\ndefault_days = 3650\ndefault_crl_days = 30\n"
                          "policy = anything\nunique_subject = no\nemail_in_dn = no\n"
                          "[ anything ]\ncountryName = optional\norganizationName = optional\n"
                          "organizationalUnitName = optional\ncommonName = supplied\n"
                          "[ v3_ca ]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                          "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n"
                          "[ v3_leaf ]\nbasicConstraints = CA:FALSE\n"
                          "keyUsage = digitalSignature,keyEncipherment\n"
                          "[ req ]\ndistinguished_name = name\n[ name ]\n");
        return config;
    }

    OpensslKey finish(const std::string& name)
    {
        OpensslKey key;
        key.keyPEM = file(name + ".key");
        key.certPEM = file(name + ".pem");
        key.certificate = toDER("x509", key.certPEM);
        key.privateKeyInfo = opensslOutput({"pkcs8", "-topk8", "-nocrypt", "-in", key.keyPEM, "-outform", "DER"});
        return key;
    }

    OpensslKey selfSigned(const std::string& name, const std::string& subject)
    {
        opensslOutput({"req", "-config", m_root, "-x509", "-newkey", "rsa:1024", "-nodes", "-sha1", "-days", "3650",
                       "-keyout", file(name + ".key"), "-out", file(name + ".pem"), "-subj", subject,
                       "-addext", "basicConstraints=critical,CA:TRUE",
                       "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        return finish(name);
    }

    OpensslKey issue(const std::string& authority, const std::string& name, const std::string& subject,
                     const std::string& extensions, const std::string& start, const std::string& end)
    {
        const std::string request = file(name + ".csr");
        opensslOutput({"req", "-config", authority, "-new", "-newkey", "rsa:1024", "-nodes", "-keyout",
                       file(name + ".key"), "-out", request, "-subj", subject});
        sign(authority, request, file(name + ".pem"), extensions, start, end);
        return finish(name);
    }

    void sign(const std::string& authority, const std::string& request, const std::string& cert,
              const std::string& extensions, const std::string& start, const std::string& end)
    {
        std::vector<std::string> args = {"ca", "-batch", "-notext", "-config", authority, "-extensions",
                                         extensions, "-in", request, "-out", cert};
        if (!start.empty())
            args.insert(args.end(), {"-startdate", start});
        if (!end.empty())
            args.insert(args.end(), {"-enddate", end});
        opensslOutput(args);
    }

    DER toDER(const std::string& kind, const std::string& pem)
    {
        return opensslOutput({kind, "-in", pem, "-outform", "DER"});
    }

    std::string m_folder;
    std::string m_root;
    std::string m_intermediate;
};

// A subject name for the key-management library: common name and
// organisation only.
class KMSubject {
public:
    KMSubject(const std::string& commonName, const std::string& organization = "Fixture Users")
        : m_commonName(commonName), m_organization(organization)
    {
        m_item.commonName = const_cast<char*>(m_commonName.c_str());
        m_item.organizationName = const_cast<char*>(m_organization.c_str());
        m_item.countryName = const_cast<char*>("US");
    }
    const TRVKM_DNItem* get() const { return &m_item; }

private:
    std::string m_commonName;
    std::string m_organization;
    TRVKM_DNItem m_item = {};
};

// A key database made through the key-management library.  It starts
// without the library's built-in roots, so it holds exactly what the test
// puts in, in that order.
class KeyDbFixture {
public:
    KeyDbFixture(const std::string& file, const std::string& password, long expireTime = 0)
        : m_file(file), m_password(password)
    {
        EXPECT_EQ(TRVKM_Init(), 0);
        EXPECT_EQ(TRVKM_CreateNewKeyDb(file.c_str(), password.c_str(), expireTime, &m_handle), 0);
        dropBuiltInRoots();
    }
    ~KeyDbFixture() { close(); }
    KeyDbFixture(const KeyDbFixture&) = delete;
    KeyDbFixture& operator=(const KeyDbFixture&) = delete;

    const std::string& file() const { return m_file; }
    const std::string& password() const { return m_password; }

    // The open handle, reopened when the fixture closed it.
    TRVKM_DB_HANDLE handle()
    {
        if (m_handle == 0) {
            EXPECT_EQ(TRVKM_OpenKeyDb(m_file.c_str(), m_password.c_str(), &m_handle), 0);
        }
        return m_handle;
    }

    // Closes the database, as a finished database is before an
    // application opens it.
    void close()
    {
        if (m_handle != 0) {
            EXPECT_EQ(TRVKM_CloseKeyDb(m_handle), 0);
        }
        m_handle = 0;
    }

    void addSelfSigned(const std::string& label, unsigned int bits, bool isDefault, const std::string& commonName)
    {
        EXPECT_EQ(TRVKM_CreateSelfSignedCert(handle(), label.c_str(), isDefault ? 1 : 0, 2, bits,
                                             KMSubject(commonName).get(), 365, nullptr, 0),
                  0)
            << label;
    }

    // A request made by the library, signed by the intermediate with
    // `openssl ca` and received back; the certificate's DER.
    DER addIssued(const std::string& label, unsigned int bits, OpensslCA& ca, bool isDefault,
                  const std::string& commonName)
    {
        unsigned char* request = nullptr;
        unsigned int requestLength = 0;
        EXPECT_EQ(TRVKM_CreateNewCertReq(handle(), label.c_str(), bits, KMSubject(commonName).get(), nullptr,
                                         &request, &requestLength),
                  0);
        const DER requestDER(request, request + requestLength);
        TRVKM_Free(request);
        const DER certificate = ca.issueRequest(label, requestDER);
        EXPECT_EQ(TRVKM_ReceiveCert(handle(), certificate.data(), static_cast<unsigned int>(certificate.size()),
                                    isDefault ? 1 : 0),
                  0)
            << label;
        return certificate;
    }

    // A CA certificate, stored trusted.
    void addTrustedCA(const std::string& label, const DER& certificate)
    {
        EXPECT_EQ(TRVKM_StoreCACert(handle(), certificate.data(), static_cast<unsigned int>(certificate.size()),
                                    label.c_str()),
                  0)
            << label;
    }

    // An openssl key with its certificate, its private key encrypted under
    // the database password by the library.
    void addKey(const std::string& label, const OpensslKey& key, bool trusted, bool isDefault)
    {
        TRVKM_EPKIItem* epki = nullptr;
        ASSERT_EQ(TRVKM_GetEPKIItemFromPrivateKey(key.privateKeyInfo.data(),
                                                  static_cast<unsigned int>(key.privateKeyInfo.size()),
                                                  m_password.c_str(), &epki),
                  0);
        EXPECT_EQ(TRVKM_InsertKey(handle(), label.c_str(), static_cast<unsigned int>(key.certificate.size()),
                                  key.certificate.data(), epki->epkiBERLen, epki->epkiBER, trusted ? 1 : 0,
                                  isDefault ? 1 : 0),
                  0)
            << label;
        TRVKM_FreeEPKIItem(epki);
    }

    // Stores a record as it stands, past the library's checks (for keys the
    // library would refuse, such as expired ones).  flags: bit 0 trusted,
    // bit 1 default.
    void addRecord(const std::string& label, const OpensslKey& key, long flags)
    {
        TRVKM_EPKIItem* epki = nullptr;
        ASSERT_EQ(TRVKM_GetEPKIItemFromPrivateKey(key.privateKeyInfo.data(),
                                                  static_cast<unsigned int>(key.privateKeyInfo.size()),
                                                  m_password.c_str(), &epki),
                  0);
        withManager([&](TRVDBManager& manager) {
            TRVASNKeyRecord record;
            ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
            TRVASNCertificateWithPrivateKey& entry = record.entry.certificateWithPrivateKey->value();
            TRVASNUtility::setDEREncoding(r_buffer_t(key.certificate.data(), key.certificate.size()),
                                          entry.certificate);
            TRVASNUtility::setDEREncoding(r_buffer_t(epki->epkiBER, epki->epkiBERLen), entry.privateKeyInfo);
            TRVDBUtility::recordIDToASN(0, record.recordID);
            KMCMS_ConvertToTRVASNLabelString(label.c_str(), record.label);
            ASSERT_EQ(record.flags.set_value(flags), 0);
            manager.insertKey(record);
        });
        TRVKM_FreeEPKIItem(epki);
    }

    // A CRL into the CRL table, which the library offers no call for.
    void addCRL(const std::string& label, const DER& crl)
    {
        withManager([&](TRVDBManager& manager) {
            TRVASNCRLRecord record;
            TRVASNUtility::setDEREncoding(r_buffer_t(crl.data(), crl.size()), record.crl);
            TRVDBUtility::recordIDToASN(0, record.recordID);
            KMCMS_ConvertToTRVASNLabelString(label.c_str(), record.label);
            manager.insertCRL(record);
        });
    }

    void stash() { EXPECT_EQ(TRVKM_StashKeyDbPwd(m_file.c_str(), m_password.c_str()), 0); }

    // The labels in database order.
    std::vector<std::string> labels()
    {
        TRVKM_LabelList* list = nullptr;
        EXPECT_EQ(TRVKM_GetKeyDbLabelList(handle(), &list), 0);
        std::vector<std::string> result;
        for (const TRVKM_LabelList* node = list; node != nullptr; node = node->next)
            result.push_back(node->keyLabel);
        TRVKM_FreeLabelList(list);
        return result;
    }

private:
    // The database's own manager, opened for update with the handle closed
    // (a second open of the same files would be refused).
    void withManager(const std::function<void(TRVDBManager&)>& body)
    {
        close();
        const std::string::size_type dot = m_file.rfind('.');
        const std::string base = m_file.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : m_file.substr(dot);
        const TRVBuffer secret = TRVKRYUtility::getPasswordAsBuffer(m_password.c_str());
        const TRVDBConnectInfo::FILE info(TRVConstString(base.c_str()), r_buffer_t(secret.getValue(), secret.getLength()),
                                          TRVDBConnectInfo::CONNECTTYPE_OPEN, TRVDBConnectInfo::ACCESSMODE_UPDATE,
                                          nullptr, TRVConstString(extension.c_str()), TRVConstString(".rdb"),
                                          TRVConstString(".crl"));
        std::unique_ptr<TRVDBManager> manager(TRVDBManager::connectDB(info));
        if (!manager->isCRLEnabled())
            manager->enableCRL();
        body(*manager);
    }

    void dropBuiltInRoots()
    {
        for (const std::string& label : labels())
            EXPECT_EQ(TRVKM_DeleteKey(handle(), label.c_str()), 0);
    }

    std::string m_file;
    std::string m_password;
    TRVKM_DB_HANDLE m_handle = 0;
};

}  // namespace trvtest

#endif
