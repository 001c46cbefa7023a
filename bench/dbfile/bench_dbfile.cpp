// A key database of 10,000 certificates under four CAs through the
// key-management C interface, against SQLite set up as its users set it
// up: WAL mode, synchronous=FULL, a unique index on the label, one
// transaction per insert, every statement prepared once.  Three works, the
// repetitions of all of them interleaved, their medians compared:
//   insert   TRVKM_InsertKey of a new certificate, validated against the
//            CAs stored before it (as every insert is), durable (one fsync),
//            into a database of the same records of its own that stays open
//            for the whole run on each side, as an application's writer
//            does
//   lookup   TRVKM_GetKeyItemByLabel of a random one of all the labels, on
//            a handle that has looked every label up once (warm), and of
//            distinct labels on a handle just opened (fresh: every lookup
//            decodes its record; SQLite reopened the same way, and once
//            more with the certificate decoded by libcrypto as far as a
//            key item takes it apart)
//   reopen   TRVKM_CloseKeyDb, TRVKM_OpenKeyDb and one lookup, against
//            reading and hashing the table files once (md5sum of them: the
//            format's hashes cover every byte) and against SQLite's reopen
// and, beside the inserts, the least that a validated durable insert into
// this format costs here (InsertFloor): libcrypto's check of the CA's
// signature with its key's context kept, MD5 over a 5000-byte slot, and
// one overwrite of 5148 bytes of a log file with one fdatasync.
// The ratios (store time / anchor time; 1 is parity) are printed first,
// then the runs.  The databases live in TMPDIR (a disk, so that fsync
// costs what it costs), or where TRV_BENCH_DIR says.
#include "benchmedians.h"
#include "trvkm.h"
#include "trvkmrecords.h"

#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const int COUNT = 10000;
// Enough new certificates for every insert of every repetition.
const int SPARE = 4000;
const int INSERTS = 100;
const char PASSWORD[] = "bench pw";

typedef std::vector<unsigned char> Bytes;

struct Certificate {
    std::string label;
    Bytes der;
};

// Certificates as a database holds them: a few CAs, each its own RSA key
// and self-signed certificate, and under them certificates of subjects that
// each have a key of their own, each its own subject and serial number,
// padded with an organisational unit to 978 bytes of DER.  Only the CAs
// sign, so a subject's key is a well-formed RSA public key of a random
// 2048-bit modulus whose private half nobody holds.
class CertificateMaker {
public:
    static const int CAS = 4;

    CertificateMaker()
    {
        for (int i = 0; i < CAS; ++i) {
            EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
            EVP_PKEY_keygen_init(context);
            EVP_PKEY_CTX_set_rsa_keygen_bits(context, 2048);
            EVP_PKEY_keygen(context, &m_caKeys[i]);
            EVP_PKEY_CTX_free(context);
            m_cas[i] = build(i, "bench CA " + std::to_string(i), nullptr, m_caKeys[i], 0);
        }
    }
    ~CertificateMaker()
    {
        for (int i = 0; i < CAS; ++i) {
            X509_free(m_cas[i]);
            EVP_PKEY_free(m_caKeys[i]);
        }
    }
    CertificateMaker(const CertificateMaker&) = delete;
    CertificateMaker& operator=(const CertificateMaker&) = delete;

    Certificate ca(int i) const { return {"ca " + std::to_string(i), der(m_cas[i])}; }

    Certificate make(int i, size_t padding = 0)
    {
        EVP_PKEY* key = subjectKey();
        X509* certificate = build(1000 + i, "bench certificate " + std::to_string(i), m_cas[i % CAS], key, padding);
        Certificate made {"cert " + std::to_string(100000 + i), der(certificate)};
        X509_free(certificate);
        EVP_PKEY_free(key);
        return made;
    }

private:
    // Signed by the issuer's key, or self-signed where there is no issuer.
    X509* build(int serial, const std::string& cn, X509* issuer, EVP_PKEY* key, size_t padding) const
    {
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -86400);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400L * 3650);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("US"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Bench"), -1, -1, 0);
        // Organisational units of at most 64 characters each.
        for (size_t done = 0; done < padding; done += 64) {
            const std::string ou(std::min<size_t>(64, padding - done), 'u');
            X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ou.c_str()),
                                       -1, -1, 0);
        }
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                                   -1, 0);
        X509* signer = issuer != nullptr ? issuer : certificate;
        X509_set_issuer_name(certificate, X509_get_subject_name(signer));
        X509_set_pubkey(certificate, key);
        // The extensions of openssl req -x509 and openssl x509 -req.
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, signer, certificate, nullptr, nullptr, 0);
        for (const auto& extension :
             {std::make_pair(NID_subject_key_identifier, "hash"), std::make_pair(NID_authority_key_identifier, "keyid:always"),
              std::make_pair(NID_basic_constraints, issuer != nullptr ? "critical,CA:FALSE" : "critical,CA:TRUE")}) {
            X509_EXTENSION* made = X509V3_EXT_conf_nid(nullptr, &v3, extension.first, extension.second);
            X509_add_ext(certificate, made, -1);
            X509_EXTENSION_free(made);
        }
        EVP_PKEY* signingKey = issuer != nullptr ? m_caKeys[caIndex(issuer)] : key;
        X509_sign(certificate, signingKey, EVP_sha1());  // a digest the validator knows
        return certificate;
    }

    int caIndex(X509* issuer) const
    {
        for (int i = 0; i < CAS; ++i)
            if (m_cas[i] == issuer)
                return i;
        return 0;
    }

    // A public key of a random odd 2048-bit modulus and exponent 65537.
    EVP_PKEY* subjectKey()
    {
        unsigned char modulus[256];
        for (unsigned char& byte : modulus)
            byte = static_cast<unsigned char>(m_random());
        modulus[0] |= 0xC0;
        modulus[sizeof modulus - 1] |= 1;
        BIGNUM* n = BN_bin2bn(modulus, sizeof modulus, nullptr);
        BIGNUM* e = BN_new();
        BN_set_word(e, 65537);
        OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n);
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e);
        OSSL_PARAM* parameters = OSSL_PARAM_BLD_to_param(builder);
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY* key = nullptr;
        EVP_PKEY_fromdata_init(context);
        EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, parameters);
        EVP_PKEY_CTX_free(context);
        OSSL_PARAM_free(parameters);
        OSSL_PARAM_BLD_free(builder);
        BN_free(n);
        BN_free(e);
        return key;
    }

    static Bytes der(X509* certificate)
    {
        unsigned char* bytes = nullptr;
        const int length = i2d_X509(certificate, &bytes);
        Bytes made(bytes, bytes + length);
        OPENSSL_free(bytes);
        return made;
    }

    EVP_PKEY* m_caKeys[CAS] = {};
    X509* m_cas[CAS] = {};
    std::mt19937 m_random {20270102};
};

// Both databases with the same certificates, and the statements SQLite's
// users prepare once.
struct Setup {
    std::string directory;
    std::string keyFile;
    std::vector<Certificate> cas;
    std::vector<Certificate> certificates;
    // The next new certificate of each side.
    int storeNext = COUNT;
    int sqlNext = COUNT;
    // The lookups' databases, closed and opened again by the fresh lookups
    // and the reopens.
    TRVKM_DB_HANDLE handle = 0;
    sqlite3* sql = nullptr;
    sqlite3_stmt* lookup = nullptr;
    // The inserts' databases, of the same records, each open for the whole
    // run as an application's writer is: inserts on a handle or connection
    // that the lookups reopen would meet what every reopen leaves (a cold
    // page cache and a new WAL for SQLite, a new log and fresh validators
    // for the store), which a long-lived writer does not.
    TRVKM_DB_HANDLE insertHandle = 0;
    sqlite3* writer = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::mt19937 random {20270101};

    Setup()
    {
        const char* chosen = std::getenv("TRV_BENCH_DIR");
        std::string pattern = std::string(chosen != nullptr ? chosen : std::filesystem::temp_directory_path().c_str()) +
                              "/trvbench.XXXXXX";
        directory = mkdtemp(&pattern[0]);
        keyFile = directory + "/keys.kdb";
        makeCertificates();
        const std::string insertFile = directory + "/inserts.kdb";
        if (TRVKM_Init() != 0 || TRVKM_CreateNewKeyDb(keyFile.c_str(), PASSWORD, 0, &handle) != 0 ||
            TRVKM_CreateNewKeyDb(insertFile.c_str(), PASSWORD, 0, &insertHandle) != 0) {
            std::fprintf(stderr, "no key databases in %s\n", directory.c_str());
            std::exit(1);
        }
        sql = newTable("keys.sqlite");
        writer = newTable("inserts.sqlite");
        sqlite3_prepare_v2(writer, INSERT, -1, &insert, nullptr);
        sqlite3_stmt* fill = nullptr;
        sqlite3_prepare_v2(sql, INSERT, -1, &fill, nullptr);
        prepare();
        // The CAs first, trusted, so that every certificate validates.
        for (const Certificate& ca : cas)
            fillWith(ca, fill);
        for (int i = 0; i < COUNT; ++i)
            fillWith(certificates[i], fill);
        sqlite3_finalize(fill);
    }
    // The certificate into both databases of each side.
    void fillWith(const Certificate& c, sqlite3_stmt* fill)
    {
        const int stored = storeInsert(handle, c), storedToo = storeInsert(insertHandle, c);
        const int inserted = sqlInsert(fill, c), insertedToo = sqlInsert(insert, c);
        if (stored != 0 || storedToo != 0 || inserted != SQLITE_DONE || insertedToo != SQLITE_DONE) {
            std::fprintf(stderr, "%s: TRVKM_InsertKey %d and %d, SQLite %d and %d\n", c.label.c_str(), stored,
                         storedToo, inserted, insertedToo);
            std::exit(1);
        }
    }
    // Called from main, while the store's library is still loaded.
    void finish()
    {
        TRVKM_CloseKeyDb(handle);
        TRVKM_CloseKeyDb(insertHandle);
        closeSQL();
        sqlite3_finalize(insert);
        sqlite3_close(writer);
        std::filesystem::remove_all(directory);
    }

    void makeCertificates()
    {
        CertificateMaker maker;
        for (int i = 0; i < CertificateMaker::CAS; ++i)
            cas.push_back(maker.ca(i));
        // The padding that makes the first certificate 978 bytes long.
        size_t padding = 0;
        while (padding < 1000 && maker.make(0, padding).der.size() < 978)
            ++padding;
        for (int i = 0; i < COUNT + SPARE; ++i)
            certificates.push_back(maker.make(i, padding));
        std::printf("%d certificates of %zu bytes under %d CAs\n", COUNT, certificates[0].der.size(),
                    CertificateMaker::CAS);
    }

    static constexpr const char* INSERT = "INSERT INTO keys (label, record) VALUES (?, ?)";

    sqlite3* openConnection(const char* file)
    {
        sqlite3* connection = nullptr;
        sqlite3_open((directory + "/" + file).c_str(), &connection);
        sqlite3_exec(connection, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        return connection;
    }
    // A new database of the file in WAL mode with the table.
    sqlite3* newTable(const char* file)
    {
        sqlite3* connection = openConnection(file);
        for (const char* statement : {"PRAGMA journal_mode=WAL",
                                      "CREATE TABLE keys (id INTEGER PRIMARY KEY, label TEXT UNIQUE, record BLOB)"})
            sqlite3_exec(connection, statement, nullptr, nullptr, nullptr);
        return connection;
    }
    void openSQL() { sql = openConnection("keys.sqlite"); }
    void prepare() { sqlite3_prepare_v2(sql, "SELECT record FROM keys WHERE label = ?", -1, &lookup, nullptr); }
    void closeSQL()
    {
        sqlite3_finalize(lookup);
        sqlite3_close(sql);
    }

    static int storeInsert(TRVKM_DB_HANDLE into, const Certificate& c)
    {
        return TRVKM_InsertKey(into, c.label.c_str(), static_cast<unsigned int>(c.der.size()), c.der.data(), 0,
                               nullptr, 1, 0);
    }
    // One transaction of its own (autocommit), as a user's insert.
    static int sqlInsert(sqlite3_stmt* statement, const Certificate& c)
    {
        sqlite3_bind_text(statement, 1, c.label.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 2, c.der.data(), static_cast<int>(c.der.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        return rc;
    }

    const Certificate& anyStored() { return certificates[random() % COUNT]; }
    // n distinct indexes of stored certificates, in random order.
    std::vector<int> distinctStored(size_t n)
    {
        std::vector<int> all(COUNT);
        for (int i = 0; i < COUNT; ++i)
            all[i] = i;
        std::shuffle(all.begin(), all.end(), random);
        all.resize(std::min(n, all.size()));
        return all;
    }

    bool storeLookup(const Certificate& c)
    {
        TRVKM_KeyItem* item = nullptr;
        const int rc = TRVKM_GetKeyItemByLabel(handle, c.label.c_str(), &item);
        TRVKM_FreeKeyItem(item);
        return rc == 0;
    }
    // The record's bytes in the caller's hands, as the key item's are.
    bool sqlLookup(const Certificate& c)
    {
        sqlite3_bind_text(lookup, 1, c.label.c_str(), -1, SQLITE_STATIC);
        bool found = false;
        if (sqlite3_step(lookup) == SQLITE_ROW) {
            const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(lookup, 0));
            const Bytes copy(bytes, bytes + sqlite3_column_bytes(lookup, 0));
            found = !copy.empty();
        }
        sqlite3_reset(lookup);
        return found;
    }
    // The record's bytes taken apart as far as a key item takes them: the
    // certificate decoded, both names as text, the key's size.
    bool sqlParsedLookup(const Certificate& c)
    {
        sqlite3_bind_text(lookup, 1, c.label.c_str(), -1, SQLITE_STATIC);
        bool found = false;
        if (sqlite3_step(lookup) == SQLITE_ROW) {
            const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(lookup, 0));
            X509* certificate = d2i_X509(nullptr, &bytes, sqlite3_column_bytes(lookup, 0));
            found = certificate != nullptr && nameText(X509_get_subject_name(certificate)) > 0 &&
                    nameText(X509_get_issuer_name(certificate)) > 0 &&
                    EVP_PKEY_get_bits(X509_get0_pubkey(certificate)) > 0;
            X509_free(certificate);
        }
        sqlite3_reset(lookup);
        return found;
    }
    static size_t nameText(const X509_NAME* name)
    {
        BIO* text = BIO_new(BIO_s_mem());
        X509_NAME_print_ex(text, name, 0, XN_FLAG_RFC2253);
        const size_t length = BIO_ctrl_pending(text);
        BIO_free(text);
        return length;
    }
};

// The work every validated durable insert does, done with libcrypto and
// two system calls alone.
class InsertFloorWork {
public:
    explicit InsertFloorWork(const Setup& s)
        : m_log(open((s.directory + "/floor.log").c_str(), O_RDWR | O_CREAT, 0600)), m_slot(SLOT, 0)
    {
        for (const Certificate& ca : s.cas) {
            const unsigned char* bytes = ca.der.data();
            X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(ca.der.size()));
            EVP_PKEY_CTX* verifier = EVP_PKEY_CTX_new(X509_get0_pubkey(certificate), nullptr);
            EVP_PKEY_verify_init(verifier);
            EVP_PKEY_CTX_set_rsa_padding(verifier, RSA_PKCS1_PADDING);
            EVP_PKEY_CTX_set_signature_md(verifier, EVP_sha1());
            m_verifiers.push_back(verifier);
            X509_free(certificate);
        }
        for (const Certificate& c : s.certificates)
            m_signed.push_back(signedOf(c));
        // A log of its full length, as the store's is kept from one commit
        // to the next.
        const Bytes zeros(LOG, 0);
        if (m_log < 0 || pwrite(m_log, zeros.data(), zeros.size(), 0) != static_cast<ssize_t>(LOG) ||
            fsync(m_log) != 0) {
            std::fprintf(stderr, "no floor log in %s\n", s.directory.c_str());
            std::exit(1);
        }
    }
    ~InsertFloorWork()
    {
        for (EVP_PKEY_CTX* verifier : m_verifiers)
            EVP_PKEY_CTX_free(verifier);
        EVP_MD_CTX_free(m_md5);
        close(m_log);
    }
    InsertFloorWork(const InsertFloorWork&) = delete;
    InsertFloorWork& operator=(const InsertFloorWork&) = delete;

    // The certificate i of the set, signed by CA i % 4.
    bool insert(const Certificate& c, int i)
    {
        const Signed& taken = m_signed[static_cast<size_t>(i)];
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(taken.part.data(), taken.part.size(), digest, &length, EVP_sha1(), nullptr);
        if (EVP_PKEY_verify(m_verifiers[i % m_verifiers.size()], taken.signature.data(), taken.signature.size(),
                            digest, length) != 1)
            return false;
        std::copy(c.der.begin(), c.der.end(), m_slot.begin());
        EVP_DigestInit_ex(m_md5, EVP_md5(), nullptr);
        EVP_DigestUpdate(m_md5, m_slot.data(), m_slot.size());
        EVP_DigestFinal_ex(m_md5, digest, nullptr);
        const bool written = pwrite(m_log, m_slot.data(), FRAMES, m_offset) == static_cast<ssize_t>(FRAMES) &&
                             fdatasync(m_log) == 0;
        m_offset = (m_offset + FRAMES) % (LOG - FRAMES);
        return written;
    }

private:
    static constexpr size_t SLOT = 5000, FRAMES = 5148, LOG = 4 << 20;
    // What a verify takes of a certificate, taken out before the runs.
    struct Signed {
        Bytes part;
        Bytes signature;
    };
    static Signed signedOf(const Certificate& c)
    {
        const unsigned char* bytes = c.der.data();
        X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(c.der.size()));
        unsigned char* part = nullptr;
        const int length = i2d_re_X509_tbs(certificate, &part);
        const ASN1_BIT_STRING* signature = nullptr;
        X509_get0_signature(&signature, nullptr, certificate);
        Signed taken {Bytes(part, part + length), Bytes(signature->data, signature->data + signature->length)};
        OPENSSL_free(part);
        X509_free(certificate);
        return taken;
    }

    int m_log;
    Bytes m_slot;
    std::vector<EVP_PKEY_CTX*> m_verifiers;
    std::vector<Signed> m_signed;  // of every certificate of the set, by index
    EVP_MD_CTX* m_md5 = EVP_MD_CTX_new();
    off_t m_offset = 0;
};

Setup& setup()
{
    static Setup* s = new Setup;  // never destroyed: the store's library may be gone first; main finishes it
    return *s;
}

void StoreInsert(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        if (s.storeInsert(s.insertHandle, s.certificates[s.storeNext++ % (COUNT + SPARE)]) != 0)
            state.SkipWithError("TRVKM_InsertKey failed");
}

void InsertFloor(benchmark::State& state)
{
    Setup& s = setup();
    static InsertFloorWork floor(s);
    static int next = COUNT;
    for (auto _ : state) {
        const int i = next++ % (COUNT + SPARE);
        if (!floor.insert(s.certificates[i], i))
            state.SkipWithError("the floor's verify or write failed");
    }
}

void SQLiteInsert(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        if (s.sqlInsert(s.insert, s.certificates[s.sqlNext++ % (COUNT + SPARE)]) != SQLITE_DONE)
            state.SkipWithError("SQLite's insert failed");
}

// Every label looked up once, untimed, so that the timed lookups meet the
// state a long-lived handle is in.
void StoreLookup(benchmark::State& state)
{
    Setup& s = setup();
    for (int i = 0; i < COUNT; ++i)
        s.storeLookup(s.certificates[i]);
    for (auto _ : state)
        if (!s.storeLookup(s.anyStored()))
            state.SkipWithError("a lookup missed");
}

void SQLiteLookup(benchmark::State& state)
{
    Setup& s = setup();
    for (int i = 0; i < COUNT; ++i)
        s.sqlLookup(s.certificates[i]);
    for (auto _ : state)
        if (!s.sqlLookup(s.anyStored()))
            state.SkipWithError("a lookup missed");
}

// Distinct labels on a handle just opened (untimed).
void StoreFreshLookup(benchmark::State& state)
{
    Setup& s = setup();
    TRVKM_CloseKeyDb(s.handle);
    if (TRVKM_OpenKeyDb(s.keyFile.c_str(), PASSWORD, &s.handle) != 0)
        state.SkipWithError("reopen failed");
    const std::vector<int> order = s.distinctStored(static_cast<size_t>(state.max_iterations));
    size_t next = 0;
    for (auto _ : state)
        if (!s.storeLookup(s.certificates[order[next++]]))
            state.SkipWithError("a lookup missed");
}

// Distinct labels on a connection just opened (untimed).
void freshSQLLookups(benchmark::State& state, bool (Setup::*lookup)(const Certificate&))
{
    Setup& s = setup();
    s.closeSQL();
    s.openSQL();
    s.prepare();
    const std::vector<int> order = s.distinctStored(static_cast<size_t>(state.max_iterations));
    size_t next = 0;
    for (auto _ : state)
        if (!(s.*lookup)(s.certificates[order[next++]]))
            state.SkipWithError("a lookup missed");
}

void SQLiteFreshLookup(benchmark::State& state)
{
    freshSQLLookups(state, &Setup::sqlLookup);
}

void SQLiteParsedFreshLookup(benchmark::State& state)
{
    freshSQLLookups(state, &Setup::sqlParsedLookup);
}

void StoreReopen(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        TRVKM_CloseKeyDb(s.handle);
        if (TRVKM_OpenKeyDb(s.keyFile.c_str(), PASSWORD, &s.handle) != 0 || !s.storeLookup(s.anyStored()))
            state.SkipWithError("reopen failed");
    }
}

void SQLiteReopen(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        s.closeSQL();
        s.openSQL();
        s.prepare();
        if (!s.sqlLookup(s.anyStored()))
            state.SkipWithError("reopen failed");
    }
}

// The table files read and hashed once, as md5sum does.
void MD5OfTables(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<char> chunk(1 << 16);
    for (auto _ : state) {
        for (const char* extension : {".kdb", ".rdb", ".crl"}) {
            std::ifstream in(s.directory + "/keys" + extension, std::ios::binary);
            EVP_MD_CTX* md5 = EVP_MD_CTX_new();
            EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
            while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
                EVP_DigestUpdate(md5, chunk.data(), static_cast<size_t>(in.gcount()));
            unsigned char digest[EVP_MAX_MD_SIZE];
            EVP_DigestFinal_ex(md5, digest, nullptr);
            EVP_MD_CTX_free(md5);
            benchmark::DoNotOptimize(digest);
        }
    }
}

// Keeps the runs until the end, then prints the ratios of the medians
// first and the runs after them.
class RatioFirstReporter : public benchmark::ConsoleReporter {
public:
    bool ReportContext(const Context& context) override
    {
        m_context.reset(new Context(context));
        return true;
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times.add(run.run_name.function_name, run.GetAdjustedRealTime());
        m_runs.push_back(runs);
    }
    void Finalize() override
    {
        std::printf("\nstore time / anchor time, medians of interleaved repetitions (goal):\n");
        ratio("durable insert", "StoreInsert", "SQLiteInsert", "SQLite's", "<= 1.0");
        ratio("durable insert", "StoreInsert", "InsertFloor", "its floor: verify, slot MD5, one log write and sync", "");
        ratio("insert's floor", "InsertFloor", "SQLiteInsert", "SQLite's", "");
        ratio("lookup, warm", "StoreLookup", "SQLiteLookup", "SQLite's", "<= 1.0");
        ratio("lookup, fresh", "StoreFreshLookup", "SQLiteFreshLookup", "SQLite's", "<= 1.0");
        ratio("lookup, fresh", "StoreFreshLookup", "SQLiteParsedFreshLookup", "SQLite's + d2i_X509, names, key size", "");
        ratio("reopen + lookup", "StoreReopen", "MD5OfTables", "md5sum of the tables", "<= 1.5");
        ratio("reopen + lookup", "StoreReopen", "SQLiteReopen", "SQLite's reopen + lookup", "");
        std::printf("\n");
        if (m_context)
            ConsoleReporter::ReportContext(*m_context);
        for (const std::vector<Run>& runs : m_runs)
            ConsoleReporter::ReportRuns(runs);
        ConsoleReporter::Finalize();
    }

private:
    void ratio(const char* work, const char* ours, const char* theirs, const char* anchor, const char* goal)
    {
        const double store = m_times.median(ours), other = m_times.median(theirs);
        if (store > 0 && other > 0)
            std::printf("  %-16s %7.2fx %s%s%s%s\n", work, store / other, anchor, *goal ? " (goal " : "", goal,
                        *goal ? ")" : "");
    }

    std::unique_ptr<Context> m_context;
    BenchMedians m_times;
    std::vector<std::vector<Run>> m_runs;
};

}  // namespace

int main(int argc, char** argv)
{
    const int repetitions = 9;
    benchmark::RegisterBenchmark("StoreInsert", StoreInsert)->Iterations(INSERTS)->Repetitions(repetitions)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SQLiteInsert", SQLiteInsert)->Iterations(INSERTS)->Repetitions(repetitions)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("InsertFloor", InsertFloor)->Iterations(INSERTS)->Repetitions(repetitions)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("StoreLookup", StoreLookup)->Iterations(20000)->Repetitions(repetitions)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SQLiteLookup", SQLiteLookup)->Iterations(20000)->Repetitions(repetitions)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("StoreFreshLookup", StoreFreshLookup)->Iterations(2000)->Repetitions(repetitions)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SQLiteFreshLookup", SQLiteFreshLookup)->Iterations(2000)->Repetitions(repetitions)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SQLiteParsedFreshLookup", SQLiteParsedFreshLookup)->Iterations(2000)->Repetitions(repetitions)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("StoreReopen", StoreReopen)->Iterations(3)->Repetitions(repetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SQLiteReopen", SQLiteReopen)->Iterations(3)->Repetitions(repetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MD5OfTables", MD5OfTables)->Iterations(3)->Repetitions(repetitions)->Unit(benchmark::kMillisecond);
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    setup();
    RatioFirstReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    setup().finish();
    return 0;
}
