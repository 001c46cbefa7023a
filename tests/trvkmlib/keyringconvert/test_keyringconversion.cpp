// Key rings to key databases and back over the real file store: the
// golden key ring of an outside writer, a round trip of openssl's
// fixtures, password forms, refusals, and expiry under faketime.
#include "kyrconverttest.h"
#include "pluginloads.h"

#include "trvdbmanager.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace kyrtest;

namespace {

// The two passwords differ, so a conversion that mixed up the source's and the target's would not
// open its files. Both are longer than 8 characters.
const char* const kRing = "the ring password";
const char* const kNewDb = "the new database password";

// Starts at trvkmlib, not at the conversion fixtures, so files of the key-ring tests need their
// "keyring/" prefix here.
Bytes goldenData(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

// Gives the path and not the contents, as the conversion opens the key ring by name.
std::string goldenRing(const std::string& name)
{
    return fixture::path("trvkmlib/keyring/" + name);
}

// What a database holds, by label.
struct KeyEntry {
    Bytes certificate;
    bool trusted;
    bool isDefault;
    // Compared in clear because a conversion wraps the key under the target's password, so the
    // wrapped bytes cannot be expected to match the fixture's.
    Bytes clearKey;  // the private key unwrapped, empty for none
    // EXPECT_EQ on whole maps of entries goes through this. A field added to KeyEntry must be
    // added here too, or differences in it pass unnoticed.
    bool operator==(const KeyEntry& o) const
    {
        return certificate == o.certificate && trusted == o.trusted && isDefault == o.isDefault &&
               clearKey == o.clearKey;
    }
};
// Has no operator==: the tests compare a request by its info and check its signature separately.
struct RequestEntry {
    Bytes request;
    Bytes clearKey;
};
struct Contents {
    // Keyed by label, so two records with the same label would leave just the later one here.
    std::map<std::string, KeyEntry> keys;
    std::map<std::string, RequestEntry> requests;
    std::map<std::string, Bytes> crls;
};

std::string labelText(const TRVASNLabelString& label)
{
    // The text is copied into the result before the temporary from getAsString() is destroyed.
    return TRVASNUtility::getAsString(label).c_str();
}

Contents contentsOf(const std::string& name, const std::string& password)
{
    // On a failure the entries read so far are still returned, and the EXPECT below names the
    // database. The password serves twice: to open the database and to unwrap the keys in it.
    Contents contents;
    const int rc = KMCMS_Guarded([&] {
        // Declared ahead of the iterators, so it is destroyed after them. All of them are gone
        // when the lambda ends, before a test touches the files again.
        std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(name.c_str(), password.c_str(), 0));
        std::unique_ptr<TRVDBIterator> keys(manager->getKeyIterator());
        // The loop ends at the first null record. Each record is freed at the end of its round,
        // hence the DER copies kept in contents.
        while (std::unique_ptr<TRVASNKeyRecord> record {manager->getKeyNextRecord(*keys)}) {
            // Null for a certificate without a key. An empty clearKey can also mean that the
            // password did not open the key.
            const EncryptedPrivateKeyInfo* key = record->getEncryptedPrivateKeyInfo();
            contents.keys[labelText(record->label)] = {derOf(record->getCertificate()), KMCMS_GetIsTrusted(*record) != 0,
                                                       KMCMS_GetIsDefault(*record) != 0,
                                                       key != nullptr ? unwrapped(derOf(*key), password) : Bytes()};
        }
        std::unique_ptr<TRVDBIterator> requests(manager->getKeyPairIterator());
        while (std::unique_ptr<TRVASNKeyPairRecord> record {manager->getKeyPairNextRecord(*requests)}) {
            // Refers into the record, so it is good for this round only.
            const TRVASNKeyPair& pair = record->getKeyPair();
            contents.requests[labelText(record->label)] = {derOf(pair.certificationRequest),
                                                           unwrapped(derOf(pair.privateKeyInfo), password)};
        }
        std::unique_ptr<TRVDBIterator> crls(manager->getCRLIterator());
        while (std::unique_ptr<TRVASNCRLRecord> record {manager->getCRLNextRecord(*crls)})
            contents.crls[labelText(record->label)] = derOf(record->crl);
        return 0;
    });
    EXPECT_EQ(rc, 0) << name;
    return contents;
}

// The request's info (subject, public key, attributes) without signature.
Bytes requestInfo(const Bytes& request)
{
    // Decoded and encoded again, so both sides of a comparison have to pass through this function.
    CertificationRequest parsed;
    decode(request, parsed);
    return derOf(parsed.certificationRequestInfo);
}

// Each test gets a fresh scratch directory and baseline of its own. A skip or a failed ASSERT in
// SetUp keeps the test body from running.
class KeyRingConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!trvtest::fileStoreLoads())
            GTEST_SKIP() << "needs the file store plug-in (libtrvstore.so answering connectDB)";
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        // What a new database holds before anything is put in it.
        const std::string empty = dir.file("baseline.kdb");
        // Created with expiry 0, which stands for a password that never expires, and closed before
        // contentsOf() opens the file again.
        TRVKM_DB_HANDLE handle = 0;
        ASSERT_EQ(TRVKM_CreateNewKeyDb(empty.c_str(), "baseline", 0, &handle), 0);
        ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
        // Read from a real new database instead of a fixed list, so the tests need not know which
        // records one starts with.
        baseline = contentsOf(empty, "baseline");
    }

    // A new database of the fixtures' records, their keys under the
    // database's password or the one given.
    std::string makeDatabase(const std::string& file, const std::string& password, long expiry = 0,
                             const char* keysUnder = nullptr)
    {
        // keysUnder changes the wrapping of the private keys alone; the database still opens with
        // password. The two differ when a test needs a database that opens but whose keys do not.
        const std::string wrapping = keysUnder != nullptr ? keysUnder : password;
        const std::string name = dir.file(file);
        TRVKM_DB_HANDLE handle = 0;
        // Failures here are reported without stopping, because ASSERT cannot be used in a function
        // that returns a string.
        EXPECT_EQ(TRVKM_CreateNewKeyDb(name.c_str(), password.c_str(), expiry, &handle), 0);
        EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
        // Two sets: fixtures holds the keys as wrapped under the fixture password, records
        // receives them wrapped again under the new one.
        Records fixtures;
        fillRecords(fixtures);
        Records records;
        EXPECT_EQ(KMCMS_UpdateKeysWithPasswd(records.keys, wrapping.c_str(), fixtures.keys,
                                             fixturePassword().c_str()),
                  0);
        EXPECT_EQ(KMCMS_UpdateKeypairsWithPasswd(records.keyPairs, wrapping.c_str(), fixtures.keyPairs,
                                                 fixturePassword().c_str()),
                  0);
        EXPECT_EQ(KMCMS_Guarded([&] {
                      std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(name.c_str(), password.c_str(), 0));
                      for (unsigned int i = 0; i < records.keys.size(); ++i)
                          manager->insertKey(*records.keys[i]);
                      // Requests and CRLs are each enabled before the first insert of their kind.
                      // fillRecords() makes a single request, hence the index 0.
                      manager->enableKeyPair();
                      manager->insertKeyPair(*records.keyPairs[0]);
                      manager->enableCRL();
                      // Taken straight from fixtures: a CRL holds no private key, so there is
                      // nothing to wrap again.
                      for (unsigned int i = 0; i < fixtures.crls.size(); ++i)
                          manager->insertCRL(*fixtures.crls[i]);
                      return 0;
                  }),
                  0);
        return name;
    }

    // The database's key records other than the ones every new one has.
    std::map<std::string, KeyEntry> ownKeys(const Contents& contents)
    {
        std::map<std::string, KeyEntry> own = contents.keys;
        for (const auto& [label, entry] : baseline.keys) {
            // The count is tested first so that own[label] does not insert an empty entry for a
            // missing label. Only the certificate is compared; trust and default flag of the
            // built-in records are not checked here.
            EXPECT_TRUE(own.count(label) == 1 && own[label].certificate == entry.certificate) << label;
            // What remains can then be compared as a whole with the expected records.
            own.erase(label);
        }
        return own;
    }

    trvtest::ScratchDir dir;
    Contents baseline;
};

// Database to key ring to a second database. The key ring is checked on its own in between, so a
// failure shows which direction lost something.
TEST_F(KeyRingConversion, RoundTripKeepsEveryRecord)
{
    const std::string source = makeDatabase("source.kdb", fixturePassword());
    const std::string ring = dir.file("ring.kyr");
    ASSERT_EQ(TRVKM_Kdb2Kyr(source.c_str(), fixturePassword().c_str(), ring.c_str(), kRing), 0);
    struct stat status;
    ASSERT_EQ(stat(ring.c_str(), &status), 0);
    // The mask drops the file type bits. The key ring holds private keys, so group and others get
    // no access.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    {
        KeyRing read;
        ASSERT_EQ(read.read(ring, kRing), 0);
        const std::vector<const _WEBDB*> elements = read.elements();
        // The request first, then the keys with the database's default
        // first, then the CRLs, then the three built-in public keys.
        ASSERT_GE(elements.size(), 1 + keyRows().size() + 2 + 3);
        EXPECT_EQ(labelOf(elements[0]), "pending");
        EXPECT_EQ(labelOf(elements[1]), "user key");
        std::set<std::string> labels;
        for (const _WEBDB* element : elements)
            EXPECT_TRUE(labels.insert(labelOf(element)).second) << "twice: " << labelOf(element);
        // This result is freed by its own call, apart from the list that the KeyRing releases.
        _WEBDB* found = webdb_getdefaultpriv(read.head);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(labelOf(found), "user key");
        webdb_freewebdb(found);
        unsigned int count = 0;
        const WEBDB_BuiltInPublicKey* builtIn = WEBDB_GetBuiltInPublicKeys(&count);
        // Stops the test before builtIn is indexed with a count other than three.
        ASSERT_EQ(count, 3u);
        for (unsigned int i = 0; i < 3; ++i)
            EXPECT_EQ(labelOf(elements[elements.size() - 3 + i]), builtIn[i].label);
        // Counted from the end because the number of baseline keys in the middle is not fixed.
        // With exactly 10 elements these are indexes 5 and 6, just ahead of the built-in keys at 7
        // to 9. The order is the reverse of the inserts in makeDatabase().
        EXPECT_EQ(labelOf(elements[elements.size() - 5]), "crl two");
        EXPECT_EQ(labelOf(elements[elements.size() - 4]), "crl one");
    }

    const std::string back = dir.file("back.kdb");
    // The way back reads nothing but the key ring, and the new database gets a password not used
    // so far, so a key that was not wrapped again would come out empty.
    ASSERT_EQ(TRVKM_Kyr2Kdb(ring.c_str(), kRing, back.c_str(), kNewDb), 0);
    const Contents result = contentsOf(back, kNewDb);

    // Labels, certificates, trust and keys per record; no default comes back.
    std::map<std::string, KeyEntry> expected;
    // The default flag is expected false even for "user key", which has it in the source. A clear
    // name of "" starts with a zero character and so gives an empty key.
    for (const KeyRow& row : keyRows())
        expected[row.label] = {data(row.certificate), row.trusted, false, *row.clear ? data(row.clear) : Bytes()};
    EXPECT_EQ(ownKeys(result), expected);
    // Goes over all keys, including the baseline's, which ownKeys() takes out of the comparison
    // above.
    for (const auto& [label, entry] : result.keys)
        EXPECT_FALSE(entry.isDefault) << label;

    ASSERT_EQ(result.requests.size(), 1u);
    const RequestEntry& request = result.requests.at("pending");
    // Info and signature are checked apart, so a request signed anew passes as long as its
    // subject, public key and attributes are kept.
    EXPECT_EQ(requestInfo(request.request), requestInfo(data("req.der")));
    EXPECT_TRUE(opensslVerifiesRequest(request.request));
    EXPECT_EQ(request.clearKey, data("req.p8"));

    const std::map<std::string, Bytes> crls = {{"crl one", data("crl1.der")}, {"crl two", data("crl2.der")}};
    EXPECT_EQ(result.crls, crls);
}

TEST_F(KeyRingConversion, GoldenKeyRingOfAnOutsideWriter)
{
    const std::string target = dir.file("golden.kdb");
    // Taken on both sides of the conversion, because the new expiry is counted from a clock
    // reading somewhere in between.
    const long before = static_cast<long>(time(nullptr));
    ASSERT_EQ(TRVKM_Kyr2Kdb(goldenRing("golden.kyr").c_str(), "key pass 1", target.c_str(), kNewDb), 0);
    const long after = static_cast<long>(time(nullptr));
    const Contents result = contentsOf(target, kNewDb);

    // The element of two certificates gives one record, of the first; the
    // public-key element is skipped.
    const std::map<std::string, KeyEntry> expected = {
        {"server key", {goldenData("cert.der"), false, false, goldenData("key.p8")}},
        {"trusted pair", {goldenData("keyring/other.der"), true, false, Bytes()}},
    };
    // Compares the whole map, so a record made from the skipped element would fail it just as a
    // missing one would.
    EXPECT_EQ(ownKeys(result), expected);

    ASSERT_EQ(result.requests.size(), 1u);
    const RequestEntry& request = result.requests.at("pending request");
    EXPECT_TRUE(opensslVerifiesRequest(request.request));
    EXPECT_EQ(request.clearKey, goldenData("key.p8"));
    x509_certificate certificate;
    decode(goldenData("cert.der"), certificate);
    CertificationRequest parsed;
    decode(request.request, parsed);
    // The request is expected to carry the subject and the public key of cert.der, whose private
    // key is key.p8.
    EXPECT_EQ(derOf(parsed.certificationRequestInfo.subject), derOf(certificate.tbsCertificate.subject));
    EXPECT_EQ(derOf(parsed.certificationRequestInfo.subjectPKInfo),
              derOf(certificate.tbsCertificate.subjectPublicKeyInfo));

    EXPECT_EQ(result.crls, (std::map<std::string, Bytes> {{"revocations", goldenData("keyring/crl.der")}}));

    // The key ring's password expired in 2023: sixty days from now.
    long expiry = 0;
    ASSERT_EQ(TRVKM_GetKeyDbPwdExpireTime(target.c_str(), kNewDb, &expiry), 0);
    // 60 * 86400 = 5184000 seconds. The bounds are inclusive, as all three clock readings may fall
    // in the same second.
    EXPECT_GE(expiry, before + 5184000);
    EXPECT_LE(expiry, after + 5184000);
}

TEST_F(KeyRingConversion, LongPasswordsFindTheirStoredForm)
{
    // The forms under test are the whole password, its first 8 characters and its first 32. Here
    // the first 8 are "twelve c".
    const std::string twelve = "twelve chars";
    const std::string forty = "forty characters of password, 0123456789";
    struct Case {
        const char* ring;
        std::string password;
        int expected;
    };
    // With "twelve ch" (9 characters) the cut to 8 gives "twelve c" and opens the key ring;
    // "twelve X" has just 8, so there is nothing to cut and it fails. In the last case the changed
    // character is the 26th: the first 8 still match the right password's, but the first 32 do
    // not, so no form opens a key ring kept under 32.
    const std::vector<Case> cases = {
        {"cut-twelve-8.kyr", twelve, 0},
        {"cut-twelve-8.kyr", twelve.substr(0, 9), 0},
        {"cut-twelve-8.kyr", twelve.substr(0, 8), 0},
        {"cut-forty-full.kyr", forty, 0},
        {"cut-forty-8.kyr", forty, 0},
        {"cut-forty-32.kyr", forty, 0},
        // Eight characters are taken as they are.
        {"cut-twelve-8.kyr", "twelve X", TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION},
        // A long password no form of which the key ring was kept under.
        {"cut-forty-32.kyr", "forty characters of passw0rd, 0123456789", TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].ring) + " with " + cases[i].password);
        // A new name for each case, since a conversion refuses a target that exists.
        const std::string target = dir.file("cut" + std::to_string(i) + ".kdb");
        ASSERT_EQ(TRVKM_Kyr2Kdb(goldenRing(cases[i].ring).c_str(), cases[i].password.c_str(), target.c_str(),
                                kNewDb),
                  cases[i].expected);
        // A refused password must not leave a database behind.
        EXPECT_EQ(std::filesystem::exists(target), cases[i].expected == 0);
        if (cases[i].expected == 0) {
            // The record comes out under the label "cut" whichever form of the password opened the
            // key ring.
            EXPECT_EQ(ownKeys(contentsOf(target, kNewDb)).count("cut"), 1u);
        }
    }

    // A database kept under the first 8 characters of a 12-character password.
    const std::string database = makeDatabase("eight.kdb", twelve.substr(0, 8));
    // makeDatabase() wrapped the private keys under the same 8 characters, so the shortened form
    // has to serve for the keys as well as for opening the database.
    EXPECT_EQ(TRVKM_Kdb2Kyr(database.c_str(), twelve.c_str(), dir.file("eight.kyr").c_str(), kRing), 0);
    KeyRing read;
    EXPECT_EQ(read.read(dir.file("eight.kyr"), kRing), 0);
}

TEST_F(KeyRingConversion, Refusals)
{
    const std::string ring = goldenRing("golden.kyr");
    const std::string target = dir.file("t.kdb");
    const char* const none = nullptr;
    // One null argument at a time, in each of the four places and for both directions, so that
    // every check is met by itself.
    EXPECT_EQ(TRVKM_Kyr2Kdb(none, "a", target.c_str(), "b"), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_Kyr2Kdb(ring.c_str(), none, target.c_str(), "b"), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_Kyr2Kdb(ring.c_str(), "a", none, "b"), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_Kyr2Kdb(ring.c_str(), "a", target.c_str(), none), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_Kdb2Kyr(none, "a", target.c_str(), "b"), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_Kdb2Kyr(target.c_str(), none, target.c_str(), "b"), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_Kdb2Kyr(target.c_str(), "a", none, "b"), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_Kdb2Kyr(target.c_str(), "a", target.c_str(), none), TRVKM_ERR_NULL_PARAMETER);

    // A missing database, whatever the password's length.
    for (const char* password : {"abcde", "abcdefghijkl"})
        EXPECT_EQ(TRVKM_Kdb2Kyr(dir.file("missing.kdb").c_str(), password, dir.file("m.kyr").c_str(), kRing),
                  TRVKM_ERR_KEYDB_NOT_EXIST)
            << password;
    // Neither of the two attempts may have created the key ring.
    EXPECT_FALSE(std::filesystem::exists(dir.file("m.kyr")));
    // A key ring that is not there gives the same code as a wrong password in the next check, so
    // callers cannot tell the two apart.
    EXPECT_EQ(TRVKM_Kyr2Kdb(dir.file("missing.kyr").c_str(), "abcde", target.c_str(), kNewDb),
              TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
    EXPECT_EQ(TRVKM_Kyr2Kdb(ring.c_str(), "wrong", target.c_str(), kNewDb), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);

    // A wrong database password, short and long.
    const std::string database = makeDatabase("db.kdb", fixturePassword());
    EXPECT_EQ(TRVKM_Kdb2Kyr(database.c_str(), "wrong", dir.file("w.kyr").c_str(), kRing),
              TRVKM_ERR_DATABASE_INVALID_PASSWORD);
    // At 14 characters this password also has a shortened form to be tried. The check asks for a
    // failure, not for a particular code.
    EXPECT_NE(TRVKM_Kdb2Kyr(database.c_str(), "wrong and long", dir.file("w.kyr").c_str(), kRing), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("w.kyr")));
    // A key ring that cannot be created where it is asked for.
    EXPECT_EQ(TRVKM_Kdb2Kyr(database.c_str(), fixturePassword().c_str(), dir.file("none/w.kyr").c_str(), kRing),
              TRVKM_ERR_FILE_OPEN_TO_WRITE);

    // Any file of the target there already: 9, and it stays as it was.
    for (const char* present : {"t.kdb", "t.rdb", "t.crl"}) {
        // One file is planted per round, because a database consists of three files and each of
        // them alone has to stop the conversion.
        SCOPED_TRACE(present);
        {
            // The temporary stream is closed at the end of the statement, so the text is in the
            // file before the conversion runs.
            std::ofstream(dir.file(present)) << "not a database";
        }
        EXPECT_EQ(TRVKM_Kyr2Kdb(ring.c_str(), "key pass 1", target.c_str(), kNewDb),
                  TRVKM_ERR_DATABASE_ALREADY_EXISTS);
        // Just the planted file may exist: the refusal comes without creating the other two. The
        // std::string makes this a comparison of text, not of pointers.
        for (const char* file : {"t.kdb", "t.rdb", "t.crl"})
            EXPECT_EQ(std::filesystem::exists(dir.file(file)), file == std::string(present)) << file;
        std::ifstream in(dir.file(present));
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                  "not a database");
        // Cleared away so that the next round tests its own file and not this one.
        std::filesystem::remove(dir.file(present));
    }
}

TEST_F(KeyRingConversion, ADatabaseWithoutRequestOrCRLFiles)
{
    const std::string source = makeDatabase("bare.kdb", fixturePassword());
    // Leaves the key file alone. The conversion is to take the missing files as no requests and no
    // CRLs, not as an error.
    std::filesystem::remove(dir.file("bare.rdb"));
    std::filesystem::remove(dir.file("bare.crl"));
    const std::string ring = dir.file("bare.kyr");
    ASSERT_EQ(TRVKM_Kdb2Kyr(source.c_str(), fixturePassword().c_str(), ring.c_str(), kRing), 0);
    KeyRing read;
    ASSERT_EQ(read.read(ring, kRing), 0);
    for (const _WEBDB* element : read.elements()) {
        EXPECT_FALSE(webdb_isReqKeyEntry(element)) << labelOf(element);
        EXPECT_FALSE(webdb_isCRLEntry(element)) << labelOf(element);
    }
    // Without a request ahead of it, the default key moves from second place, as in the round
    // trip, to first.
    EXPECT_EQ(labelOf(read.elements().front()), "user key");
}

TEST_F(KeyRingConversion, AFailedConversionLeavesTheKeyRingThere)
{
    // A key the database's password does not open.
    const std::string source = makeDatabase("foreign.kdb", "another password", 0, "a foreign password");
    const std::string ring = dir.file("kept.kyr");
    {
        // Any text will do, as the file is never read as a key ring; it just has to be
        // recognizable afterwards.
        std::ofstream(ring) << "the key ring before";
    }
    // The database itself opens with this password; it is its private keys, wrapped under another
    // one, that make the conversion fail. The failure therefore comes later than the refusals of a
    // wrong password.
    EXPECT_NE(TRVKM_Kdb2Kyr(source.c_str(), "another password", ring.c_str(), kRing), 0);
    std::ifstream in(ring);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "the key ring before");
}

TEST_F(KeyRingConversion, ADatabaseOfAFailedConversionIsRemoved)
{
    // Two requests under one label: the second cannot be stored once the
    // database exists.
    Records fixtures;
    // Only the first key set and the request are taken over from here; the CRL container stays
    // empty.
    fillRecords(fixtures);
    TRVASNKeyRecordContainer keys(OWNERSHIP_OWNED);
    TRVASNCRLRecordContainer crls(OWNERSHIP_OWNED);
    TRVASNKeyPairRecordContainer keyPairs(OWNERSHIP_OWNED);
    ASSERT_EQ(KMCMS_UpdateKeysWithPasswd(keys, kRing, fixtures.keys, fixturePassword().c_str()), 0);
    // Each call adds the fixture's one request to keyPairs, so two rounds give two records
    // labelled "pending".
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(KMCMS_UpdateKeypairsWithPasswd(keyPairs, kRing, fixtures.keyPairs, fixturePassword().c_str()), 0);
    const std::string ring = dir.file("twice.kyr");
    // The key ring accepts the repeated label, so the failure is left to the conversion into a
    // database.
    ASSERT_EQ(WEBDB_WriteX509RecordsToKyrFile(ring.c_str(), kRing, 0, keys, keyPairs, crls), 0);

    const std::string target = dir.file("failed.kdb");
    // Key ring and password are good, so the conversion gets as far as storing records before it
    // fails.
    EXPECT_NE(TRVKM_Kyr2Kdb(ring.c_str(), kRing, target.c_str(), kNewDb), 0);
    // All three files have to go, or a second attempt at the same target would be refused as
    // already existing.
    for (const char* file : {"failed.kdb", "failed.rdb", "failed.crl"})
        EXPECT_FALSE(std::filesystem::exists(dir.file(file))) << file;
}

// The key ring at path: one certificate element and the expiry.
void writeRing(const std::string& path, int32_t expiry)
{
    Records fixtures;
    fillRecords(fixtures);
    TRVASNKeyRecordContainer keys(OWNERSHIP_OWNED);
    keys.push_back(keyRecord("test ca", "ca.der", "", true, false));
    const TRVASNKeyPairRecordContainer keyPairs(OWNERSHIP_OWNED);
    const TRVASNCRLRecordContainer crls(OWNERSHIP_OWNED);
    // ASSERT_EQ requires a function returning void, which is why the path is passed in and nothing
    // is returned.
    ASSERT_EQ(WEBDB_WriteX509RecordsToKyrFile(path.c_str(), kRing, expiry, keys, keyPairs, crls), 0);
}

// One conversion by the C program, its clock stopped at 2030-06-01 00:00 UTC.
int convertAtFixedTime(const std::string& direction, const std::string& from, const std::string& fromPassword,
                       const std::string& to, const std::string& toPassword)
{
    // TZ=UTC makes faketime read the given time as UTC, in line with the constant the test
    // computes from. faketime works by preloading a library, which the address sanitizer's link
    // order check would object to, so that check is turned off. A separate process keeps the
    // test's own clock as it is.
    const CommandResult run = runCommand({"/usr/bin/env", "TZ=UTC", "ASAN_OPTIONS=verify_asan_link_order=0",
                                          TRV_FAKETIME_COMMAND, "-f", "2030-06-01 00:00:00",
                                          TRV_BIN_DIR "/trvkmkyrconvert", direction, from, fromPassword, to,
                                          toPassword},
                                         {}, true);
    return run.status;
}

TEST_F(KeyRingConversion, ExpiryUnderAStoppedClock)
{
    // Checked at run time because the build passes an empty string for a faketime it does not
    // have.
    if (std::string(TRV_FAKETIME_COMMAND).empty())
        GTEST_SKIP() << "needs faketime";
    const long now = 1906502400L;  // 2030-06-01 00:00:00 UTC
    struct Case {
        long stored;
        long expected;
    };
    // Never stays never, a passed (or just reached) expiry becomes sixty
    // days from now, a future one is kept.
    const std::vector<Case> cases = {
        {0, 0}, {now - 86400, now + 5184000}, {now, now + 5184000}, {now + 86400, now + 86400}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("stored " + std::to_string(cases[i].stored));
        const std::string ring = dir.file("in" + std::to_string(i) + ".kyr");
        // The key ring takes a 32-bit expiry; the largest value used, 1906588800, is below the
        // limit of 2147483647.
        writeRing(ring, int32_t(cases[i].stored));
        const std::string database = dir.file("out" + std::to_string(i) + ".kdb");
        ASSERT_EQ(convertAtFixedTime("kyr2kdb", ring, kRing, database, kNewDb), 0);
        // Starts at -1 so that a call which set nothing could not pass for the expected 0.
        long expiry = -1;
        ASSERT_EQ(TRVKM_GetKeyDbPwdExpireTime(database.c_str(), kNewDb, &expiry), 0);
        // An exact comparison, unlike the golden key ring's range, because the converting process
        // sees a clock that stands still.
        EXPECT_EQ(expiry, cases[i].expected);

        // Built by the test's own process under the real clock, with the expiry stored as given;
        // only the conversion runs in 2030.
        const std::string source = makeDatabase("src" + std::to_string(i) + ".kdb", fixturePassword(),
                                                cases[i].stored);
        const std::string written = dir.file("out" + std::to_string(i) + ".kyr");
        ASSERT_EQ(convertAtFixedTime("kdb2kyr", source, fixturePassword(), written, kRing), 0);
        // Reset, or the value read from the database above could pass for the key ring's.
        expiry = -1;
        ASSERT_EQ(WEBDB_GetKyrExpireTime(written.c_str(), kRing, &expiry), 0);
        EXPECT_EQ(expiry, cases[i].expected);
    }
}

}  // namespace
