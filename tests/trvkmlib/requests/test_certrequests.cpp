// New and re-created certificate requests over the real file store, read
// back by openssl: the request's layout and self-signature, the pending
// pair stored beside it, and what a failure leaves (nothing stored, the
// old file as it was).
#include "requesttest.h"

#include "certificationrequest.h"
#include "childprocess.h"
#include "commandrunner.h"
#include "privatekeyinfo.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvdbmanager.h"
#include "trvkmdn.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace requesttest;

namespace {

std::string textOf(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A file that can't be opened reads as an empty string, so a comparison with "old" also fails when
// the file has vanished.
std::string readText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& file, const Bytes& bytes)
{
    // This replaces any earlier content, and the temporary stream closes at the end of the
    // statement, so the bytes are on disk on return.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// What the caller received in *certReqData; set beforehand to a value
// no call returns, so that a cleared output shows.
struct Output {
    // The address of this object's own length member, which the library can't hand out as a new
    // buffer. Only the address is taken, so it doesn't matter that length is initialised later.
    unsigned char* const unset = reinterpret_cast<unsigned char*>(&length);
    unsigned char* data = unset;
    // Not zero, so that a length cleared by a failing call shows.
    unsigned int length = 1;
    ~Output() { release(); }
    void release()
    {
        // The marker did not come from the library and must not be freed by it. Afterwards the
        // pointer is null and the object can take the output of another call.
        if (data != unset)
            TRVKM_Free(data);
        data = nullptr;
    }
    // Valid only after a successful call and before release().
    Bytes bytes() const { return Bytes(data, data + length); }
};

class CertRequests : public OnTheFileStore {
protected:
    void SetUp() override
    {
        OnTheFileStore::SetUp();
        // The name's fields are non-const char pointers; the casts let them point to literals,
        // which nobody may write through.
        subject.commonName = const_cast<char*>("Jo Request");
        subject.organizationName = const_cast<char*>("Acme");
        subject.countryName = const_cast<char*>("US");
    }

    TRVDBManager& manager()
    {
        // The hold is kept in the fixture so that the returned reference stays backed by it until
        // the next call of manager(). After reopen() a new call is needed, because an earlier hold
        // belongs to the old handle.
        hold.reset(new KMCMSDBEntryHold(handle));
        EXPECT_NE(hold->manager(), nullptr);
        return *hold->manager();
    }

    std::unique_ptr<TRVASNKeyPairRecord> pending(const char* label)
    {
        // The caller owns the record. Null means that no request is pending under the label, which
        // the failure tests rely on.
        return std::unique_ptr<TRVASNKeyPairRecord>(KMCMS_GetKeyPairByLabel(manager(), label));
    }

    // The wrapped key under the database password.
    std::unique_ptr<EncryptedPrivateKeyInfo> wrappedFixtureKey()
    {
        std::unique_ptr<EncryptedPrivateKeyInfo> wrapped(new EncryptedPrivateKeyInfo);
        // Wrapped with the database's own password, so that the library can unwrap the key when a
        // record holding it is used to sign.
        KMCMS_GetEncryptedPrivateKeyInfo(*decoded<PrivateKeyInfo>(data("key.p8")),
                                         TRVKRYUtility::getPasswordAsBuffer(kPassword), *wrapped);
        return wrapped;
    }

    // Files of the scratch directory other than the database's three.
    std::vector<std::string> strayFiles() const
    {
        // A file that a test writes itself, such as req.arm, is listed too. Tests that expect only
        // that name thereby check that no temporary file was left.
        std::vector<std::string> names;
        for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = file.path().filename().string();
            // The database's files: its three tables and the store's log.
            if (name != "keys.kdb" && name != "keys.rdb" && name != "keys.crl" && name != "keys.kdb.wal")
                names.push_back(name);
        }
        return names;
    }

    TRVKM_DNItem subject{};
    std::unique_ptr<KMCMSDBEntryHold> hold;
};

// The DER of what openssl reads from the armoured file.
Bytes derFromFile(const std::string& file)
{
    const CommandResult der = runCommand(openssl({"req", "-in", file, "-outform", "DER"}));
    EXPECT_EQ(der.status, 0);
    return der.out;
}

TEST_F(CertRequests, NewRequestReadByOpenssl)
{
    const std::string file = dir.file("req.arm");
    Output out;
    ASSERT_EQ(TRVKM_CreateNewCertReq(handle, "me", 1024, &subject, file.c_str(), &out.data, &out.length), 0);

    const CommandResult verify = runCommand(openssl({"req", "-in", file, "-verify", "-noout"}), {}, true);
    EXPECT_EQ(verify.status, 0);
    EXPECT_NE(textOf(verify.out).find("Certificate request self-signature verify OK"), std::string::npos)
        << textOf(verify.out);
    // The file and the memory output must be the same request, once the armour is taken off.
    EXPECT_EQ(derFromFile(file), out.bytes());
    const std::string text = readText(file);
    const std::string header = "-----BEGIN NEW CERTIFICATE REQUEST-----\n";
    EXPECT_EQ(text.rfind(header, 0), 0u) << text;
    // The search starts behind the header, so this is the end of the first base64 line, which must
    // be 64 characters wide.
    EXPECT_EQ(text.find('\n', header.size()), header.size() + 64);

    // version 0, an empty [0] attribute set, md5WithRSAEncryption with NULL.
    const std::string parsed = textOf(runCommand({TRV_OPENSSL_COMMAND, "asn1parse", "-in", file}).out);
    EXPECT_NE(parsed.find("INTEGER           :00\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("l=   0 cons: cont [ 0 ]"), std::string::npos) << parsed;
    // The signature algorithm comes after the request info. The NULL is looked for from there on,
    // since the key's own algorithm earlier in the request may have one as well.
    const size_t algorithm = parsed.rfind(":md5WithRSAEncryption");
    ASSERT_NE(algorithm, std::string::npos) << parsed;
    EXPECT_NE(parsed.find("prim: NULL", algorithm), std::string::npos) << parsed;
    const std::string subjectLine =
        textOf(runCommand(openssl({"req", "-in", file, "-noout", "-subject", "-nameopt", "compat"})).out);
    // Country, organisation and common name come out in this order, although SetUp fills the
    // common name first.
    EXPECT_EQ(subjectLine, "subject=/C=US/O=Acme/CN=Jo Request\n");
}

TEST_F(CertRequests, PendingPairUnwrapsToTheRequestsKey)
{
    Output out;
    ASSERT_EQ(TRVKM_CreateNewCertReq(handle, "me", 1024, &subject, nullptr, &out.data, &out.length), 0);
    EXPECT_TRUE(strayFiles().empty());
    // After reopening, the record has to come from the file, which shows that the pair was really
    // stored.
    reopen();
    const std::unique_ptr<TRVASNKeyPairRecord> pair = pending("me");
    ASSERT_NE(pair, nullptr);
    // A BIT STRING without any bits: tag 03, length 1, and the count of unused bits, 0. The label
    // below is tag 1A, length 2 and its two characters.
    EXPECT_EQ(derOf(pair->flags), Bytes({0x03, 0x01, 0x00}));
    EXPECT_EQ(derOf(pair->label), Bytes({0x1A, 0x02, 'm', 'e'}));
    EXPECT_EQ(derOf(pair->getKeyPair().certificationRequest), out.bytes());
    // pbeWithMD2AndDES-CBC, and openssl finds the request's public key in
    // what the database password unwraps.
    EXPECT_EQ(derOf(pair->getKeyPair().privateKeyInfo.encryptionAlgorithm.algorithm),
              fixture::fromHex("06092a864886f70d010501"));
    PrivateKeyInfo clear(ASN_SENSITIVE);
    KMCMS_GetPrivateKeyInfo(pair->getKeyPair().privateKeyInfo, TRVKRYUtility::getPasswordAsBuffer(kPassword), clear);
    // openssl derives the public key from the unwrapped private key, so a match with the request's
    // key info proves that the two belong together.
    const CommandResult publicKey =
        runCommand(openssl({"pkey", "-inform", "DER", "-pubout", "-outform", "DER"}), derOf(clear));
    ASSERT_EQ(publicKey.status, 0);
    EXPECT_EQ(publicKey.out,
              derOf(decoded<CertificationRequest>(out.bytes())->certificationRequestInfo.subjectPKInfo));
    EXPECT_THROW(KMCMS_GetPrivateKeyInfo(pair->getKeyPair().privateKeyInfo,
                                         TRVKRYUtility::getPasswordAsBuffer("another pw"), clear),
                 TRVException);
}

TEST_F(CertRequests, RecreatingAPendingRequestGivesItsBytes)
{
    const std::string first = dir.file("first.arm");
    const std::string again = dir.file("again.arm");
    // Only the file is asked for; both memory outputs may be null together.
    ASSERT_EQ(TRVKM_CreateNewCertReq(handle, "me", 1024, &subject, first.c_str(), nullptr, nullptr), 0);
    reopen();
    Output out;
    ASSERT_EQ(TRVKM_ReCreateCertReq(handle, "me", again.c_str(), &out.data, &out.length), 0);
    // The armoured text must match as well as the DER, so the two calls have to write the file in
    // the same way.
    EXPECT_EQ(readText(again), readText(first));
    EXPECT_EQ(out.bytes(), derFromFile(first));
}

TEST_F(CertRequests, RecreatingForACertificateSignsItsSubjectAndKeyAnew)
{
    const auto certificate = decoded<x509_certificate>(data("cert.der"));
    TRVASNKeyRecord withKey;
    // The records are built and inserted directly: "mine" holds a certificate with its wrapped
    // private key, "theirs" a certificate alone. Neither label has a pending request, so the
    // library must turn to the key records.
    KMCMS_BuildKeyRecord(*certificate, *wrappedFixtureKey(), Label("mine"), withKey, 0, 1);
    manager().insertKey(withKey);
    TRVASNKeyRecord alone;
    KMCMS_BuildKeyRecord(*decoded<x509_certificate>(data("rec-v1.der")), Label("theirs"), alone, 1, 0);
    manager().insertKey(alone);

    const std::string file = dir.file("renew.arm");
    Output out;
    ASSERT_EQ(TRVKM_ReCreateCertReq(handle, "mine", file.c_str(), &out.data, &out.length), 0);
    EXPECT_EQ(runCommand(openssl({"req", "-in", file, "-verify", "-noout"}), {}, true).status, 0);
    const auto request = decoded<CertificationRequest>(out.bytes());
    // Subject and key info are compared as DER, so they must be taken over from the certificate
    // unchanged.
    EXPECT_EQ(derOf(request->certificationRequestInfo.subject), derOf(certificate->tbsCertificate.subject));
    EXPECT_EQ(derOf(request->certificationRequestInfo.subjectPKInfo),
              derOf(certificate->tbsCertificate.subjectPublicKeyInfo));
    EXPECT_EQ(derFromFile(file), out.bytes());
    // The signature is openssl's own MD5 with RSA over the info with the
    // certificate's private key.
    const CommandResult sign = runCommand(openssl({"dgst", "-md5", "-sign", fixture::path("trvkmlib/key.pem")}),
                                          derOf(request->certificationRequestInfo));
    ASSERT_EQ(sign.status, 0);
    // RSA signatures of this kind have no random part, so openssl's signature over the same bytes
    // with the same key can be compared byte for byte.
    const TRVBuffer signature = TRVKRYUtility::convertBitString(request->signature);
    EXPECT_EQ(Bytes(signature.getValue(), signature.getValue() + signature.getLength()), sign.out);

    // Gives back the first request before the same object takes the next output.
    out.release();
    EXPECT_EQ(TRVKM_ReCreateCertReq(handle, "theirs", nullptr, &out.data, &out.length),
              TRVKM_ERR_KEYDB_PRIVATE_KEY_NULL);
    EXPECT_EQ(out.data, nullptr);
}

TEST_F(CertRequests, UnknownLabelWritesNothing)
{
    const std::string file = dir.file("req.arm");
    writeFile(file, {'o', 'l', 'd'});
    Output out;
    EXPECT_EQ(TRVKM_ReCreateCertReq(handle, "nobody", file.c_str(), &out.data, &out.length),
              TRVKM_ERR_KEY_GET_BY_LABEL);
    // Both outputs started with other values, so null and 0 show that the failing call cleared
    // them.
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(readText(file), "old");
    // Only the file written above may be there, so the call left no temporary file.
    EXPECT_EQ(strayFiles(), std::vector<std::string>({"req.arm"}));

    // Also when the database has no request file to look in.
    char reqDb[TRVKM_MAX_FILENAME + 1];
    ASSERT_EQ(TRVKM_GetReqDbFileName(keyDb.c_str(), reqDb), 0);
    // The database is closed before its request file is removed and opened again without it. The
    // handle is zeroed so that TearDown doesn't close it a second time if a check in between
    // fails.
    ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
    handle = 0;
    ASSERT_EQ(unlink(reqDb), 0);
    ASSERT_EQ(TRVKM_OpenKeyDb(keyDb.c_str(), kPassword, &handle), 0);
    EXPECT_EQ(TRVKM_ReCreateCertReq(handle, "nobody", file.c_str(), &out.data, &out.length),
              TRVKM_ERR_KEY_GET_BY_LABEL);
    EXPECT_EQ(readText(file), "old");
}

TEST_F(CertRequests, TakenLabelsStoreNothingAndKeepTheOldFile)
{
    // One label is taken by a key record and the other by a pending request. A new request must be
    // refused for either, so labels are unique across both tables.
    TRVASNKeyRecord certificate;
    KMCMS_BuildKeyRecord(*decoded<x509_certificate>(data("cert.der")), Label("cert"), certificate, 1, 0);
    manager().insertKey(certificate);
    Output first;
    ASSERT_EQ(TRVKM_CreateNewCertReq(handle, "pending", 1024, &subject, nullptr, &first.data, &first.length), 0);

    const std::string file = dir.file("req.arm");
    writeFile(file, {'o', 'l', 'd'});
    for (const char* label : {"cert", "pending"}) {
        // A new object for each label, so that the marker is in place again and a null result
        // shows that the call cleared it.
        Output out;
        EXPECT_EQ(TRVKM_CreateNewCertReq(handle, label, 1024, &subject, file.c_str(), &out.data, &out.length),
                  TRVKM_ERR_DATABASE_DUPLICATE_KEY)
            << label;
        EXPECT_EQ(out.data, nullptr);
    }
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(strayFiles(), std::vector<std::string>({"req.arm"}));
    // The request that held the label first must still be there with its own bytes, not those of
    // the refused one.
    EXPECT_EQ(derOf(pending("pending")->getKeyPair().certificationRequest), first.bytes());
    EXPECT_EQ(pending("cert"), nullptr);
}

// Refusals of the key generator and of the name builder come before
// anything is stored or written.
TEST_F(CertRequests, RefusedKeySizeOrNameStoresNothing)
{
    const std::string file = dir.file("req.arm");
    Output out;
    const int rc = TRVKM_CreateNewCertReq(handle, "small", 256, &subject, file.c_str(), &out.data, &out.length);
    // Any code in the range of the crypto errors will do, as the test doesn't fix which one the
    // key generator gives for 256 bits.
    EXPECT_GE(rc, TRVKM_ERR_CRYPTO);
    EXPECT_LE(rc, TRVKM_ERR_CRYPTO_UNSUPPORTED_MODULUS_SIZE);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(pending("small"), nullptr);

    // The name is a member of the fixture, which is new for each test, so the change doesn't reach
    // the others.
    subject.commonName = nullptr;
    EXPECT_EQ(TRVKM_CreateNewCertReq(handle, "nameless", 1024, &subject, file.c_str(), &out.data, &out.length),
              TRVKM_ERR_DN_CN_NULL);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(pending("nameless"), nullptr);
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(CertRequests, UnwritableFileStoresNothing)
{
    Output out;
    EXPECT_EQ(TRVKM_CreateNewCertReq(handle, "me", 1024, &subject, dir.file("no/such/dir/req.arm").c_str(),
                                     &out.data, &out.length),
              TRVKM_ERR_FILE_OPEN_TO_WRITE);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(pending("me"), nullptr);
    // A request has to be pending first; otherwise the call below would fail on the label and not
    // get as far as the file.
    ASSERT_EQ(TRVKM_CreateNewCertReq(handle, "theirs", 1024, &subject, nullptr, &out.data, &out.length), 0);
    out.release();
    EXPECT_EQ(TRVKM_ReCreateCertReq(handle, "theirs", dir.file("no/such/dir/req.arm").c_str(), &out.data,
                                    &out.length),
              TRVKM_ERR_FILE_OPEN_TO_WRITE);
    EXPECT_EQ(out.data, nullptr);
}

// A request whose file cannot be written under a limit that the child
// sets stores nothing and leaves the old file as it was.
struct WriteFailureCase {
    const char* name;
    int result;
    // Runs only in the child process. The limits lower the hard value too, which an ordinary
    // process can't raise again, so the test process itself must not call this.
    void (*limit)();
};

const WriteFailureCase kWriteFailureCases[] = {
#ifndef __SANITIZE_ADDRESS__
    // No descriptor left for the temporary file.  Not under the
    // sanitizers: their checks probe memory through a pipe and, without
    // descriptors, report valid objects as invalid.
    {"no descriptor", TRVKM_ERR_FILE_OPEN_TO_WRITE,
     [] {
         struct rlimit limit = {64, 64};
         setrlimit(RLIMIT_NOFILE, &limit);
         // Takes every descriptor still free below 64, so that the next attempt to open a file
         // fails.
         while (dup(0) >= 0) {
         }
     }},
#endif
    // Writes past 100 bytes fail as on a full disk.
    {"full disk", TRVKM_ERR_FILE_WRITE,
     [] {
         // By default this signal ends the process when a write crosses the size limit. Ignored,
         // it lets the write fail with an error that the library can report.
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit = {100, 100};
         setrlimit(RLIMIT_FSIZE, &limit);
     }},
};

TEST_F(CertRequests, FailedWritesKeepTheOldFileAndStoreNothing)
{
    const std::string file = dir.file("req.arm");
    writeFile(file, {'o', 'l', 'd'});
    for (const WriteFailureCase& c : kWriteFailureCases) {
        // The child reports through its result: 1 for a wrong return code, 2 for an output not
        // cleared or a request stored, 0 when all is as expected.
        const int result = trvtest::runInChild([&] {
            c.limit();
            Output out;
            const int rc =
                TRVKM_CreateNewCertReq(handle, "me", 1024, &subject, file.c_str(), &out.data, &out.length);
            if (rc != c.result)
                return 1;
            return out.data == nullptr && pending("me") == nullptr ? 0 : 2;
        });
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(readText(file), "old") << c.name;
        EXPECT_EQ(strayFiles(), std::vector<std::string>({"req.arm"})) << c.name;
        // The child worked with its own copy of the process state. Opening the database again
        // makes the parent read what is really on disk, and gives the next case a fresh handle.
        reopen();
        EXPECT_EQ(pending("me"), nullptr) << c.name;
    }
}

// The last step, the rename, fails when a directory has the name: the
// request stored just before goes again.
TEST_F(CertRequests, FailedRenameTakesTheStoredRequestBack)
{
    const std::string target = dir.file("req.arm");
    // A file can't be renamed onto a directory, so the temporary file can still be written and the
    // request stored before the call fails.
    std::filesystem::create_directory(target);
    Output out;
    EXPECT_EQ(TRVKM_CreateNewCertReq(handle, "me", 1024, &subject, target.c_str(), &out.data, &out.length),
              TRVKM_ERR_FILE_WRITE);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(pending("me"), nullptr);
    // The only name left is the directory itself, so the temporary file was removed after the
    // failed rename.
    EXPECT_EQ(strayFiles(), std::vector<std::string>({"req.arm"}));
    EXPECT_TRUE(std::filesystem::is_empty(target));
    // The removal of the request must have reached the file, not only the open database.
    reopen();
    EXPECT_EQ(pending("me"), nullptr);
}

TEST_F(CertRequests, OutputsEitherOrBoth)
{
    const std::string file = dir.file("only-file.arm");
    ASSERT_EQ(TRVKM_CreateNewCertReq(handle, "file only", 1024, &subject, file.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(runCommand(openssl({"req", "-in", file, "-verify", "-noout"}), {}, true).status, 0);
    // Without a data pointer the length is no output: the call succeeds and leaves the value
    // alone.
    unsigned int untouched = 77;
    ASSERT_EQ(TRVKM_ReCreateCertReq(handle, "file only", file.c_str(), nullptr, &untouched), 0);
    EXPECT_EQ(untouched, 77u);
    // The file was written a second time by the call above and must still hold the request that is
    // stored.
    EXPECT_EQ(derOf(pending("file only")->getKeyPair().certificationRequest), derFromFile(file));
}

// The flags tell which arguments are passed and which are null or 0. The key size and the subject
// go only to the creation, so the two calls can have different expected codes for the same case.
struct ArgumentCase {
    const char* name;
    bool closedHandle;
    bool zeroHandle;
    const char* label;
    unsigned int keySize;
    bool subject;
    bool file;
    bool data;
    bool length;
    int create;
    int recreate;
};

// The zero handle comes with every other argument missing and still gives 92, so the handle is
// checked first. With key size 0 or no subject, creation gives 58, while re-creation has all it
// needs, goes on to look for "me", which is not stored, and gives 109.
const ArgumentCase kArgumentCases[] = {
    {"zero handle", false, true, nullptr, 0, false, false, false, false, 92, 92},
    {"closed handle", true, false, "me", 1024, true, false, true, true, 92, 92},
    {"no label", false, false, nullptr, 1024, true, true, true, true, 58, 58},
    {"key size 0", false, false, "me", 0, true, true, true, true, 58, 109},
    {"no subject", false, false, "me", 1024, false, true, true, true, 58, 109},
    {"no output", false, false, "me", 1024, true, false, false, true, 58, 58},
    {"data without length", false, false, "me", 1024, true, false, true, false, 58, 58},
};

TEST_F(CertRequests, ArgumentChecks)
{
    TRVKM_DB_HANDLE closed = 0;
    // Opening and closing once more yields a handle that was valid and no longer is, while the
    // fixture's own stays open.
    ASSERT_EQ(TRVKM_OpenKeyDb(keyDb.c_str(), kPassword, &closed), 0);
    ASSERT_EQ(TRVKM_CloseKeyDb(closed), 0);
    const std::string file = dir.file("req.arm");
    for (const ArgumentCase& c : kArgumentCases) {
        const TRVKM_DB_HANDLE h = c.zeroHandle ? 0 : c.closedHandle ? closed : handle;
        Output out;
        EXPECT_EQ(TRVKM_CreateNewCertReq(h, c.label, c.keySize, c.subject ? &subject : nullptr,
                                         c.file ? file.c_str() : nullptr, c.data ? &out.data : nullptr,
                                         c.length ? &out.length : nullptr),
                  c.create)
            << c.name;
        EXPECT_EQ(TRVKM_ReCreateCertReq(h, c.label, c.file ? file.c_str() : nullptr, c.data ? &out.data : nullptr,
                                        c.length ? &out.length : nullptr),
                  c.recreate)
            << c.name;
    }
    EXPECT_TRUE(strayFiles().empty());
    // No case may store a request, so "me" is unknown in each round and the 109 doesn't depend on
    // the order of the cases.
    EXPECT_EQ(pending("me"), nullptr);
}

}  // namespace
