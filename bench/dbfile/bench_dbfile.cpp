// The file store and SQLite doing the same indexed work on the same 10,000
// certificates: open, find by label, by subject, by issuer and serial
// number, and insert.  Both make each insert durable (the store's journal;
// SQLite in WAL mode, synchronous=FULL, one transaction per insert), and
// both hand back a decoded record.  The ratios (SQLite time / store time,
// above 1 when the store is faster) are printed at the end.
#include "issuerandserialnumber.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvdbutility.h"
#include "x509_certificate.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int COUNT = 10000;
const char PASSWORD[] = "bench password";

typedef std::vector<unsigned char> Bytes;

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Certificate i: the openssl-made leaf with its serial, subject and the
// end of its signature made unique (lengths unchanged, so the DER stays
// well formed), under a label of the same length, i in hex.
Bytes variant(const Bytes& base, int i)
{
    Bytes der(base);
    const auto at = [&](const std::string& pattern) {
        const auto found = std::search(der.begin(), der.end(), pattern.begin(), pattern.end());
        return static_cast<size_t>(found - der.begin());
    };
    const size_t serial = at(std::string("\x02\x02\x10\x00", 4)) + 2;
    der[serial] = static_cast<unsigned char>(0x10 + (i >> 8));
    der[serial + 1] = static_cast<unsigned char>(i & 0xFF);
    char text[16];
    std::snprintf(text, sizeof text, "%04x", i & 0xFFFF);
    std::copy(text, text + 4, der.begin() + at("Twin"));
    const size_t label = at("\x13\x05leaf1");
    for (int b = 0; b < 4; ++b)
        der[label - 1 - b] = static_cast<unsigned char>(i >> (8 * b));
    std::snprintf(text, sizeof text, "%05x", i & 0xFFFFF);
    std::copy(text, text + 5, der.begin() + label + 2);
    return der;
}

std::unique_ptr<TRVASNKeyRecord> recordOf(const Bytes& der)
{
    std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), *record);
    return record;
}

Bytes derOf(const asn_object& object)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    return Bytes(der.getValue(), der.getValue() + der.getLength());
}

// One lookup's keys, taken from certificate i.
struct Keys {
    std::unique_ptr<TRVASNKeyRecord> record;
    IssuerAndSerialNumber issuerAndSerial;
    Bytes labelText, subject, issuerAndSerialDER;
};

struct Setup {
    std::string directory;
    Bytes base;
    std::vector<Bytes> records;
    std::unique_ptr<TRVDBManager> store;
    sqlite3* sql = nullptr;
    int inserted = COUNT;

    Setup()
    {
        char pattern[] = "/tmp/trvbench.XXXXXX";
        directory = mkdtemp(pattern);
        base = readBytes(TRV_TEST_DATA_DIR "/dbmanager/key-leaf1.der");
        store.reset(TRVDBManager::connectDB(info(TRVDBConnectInfo::CONNECTTYPE_CREATE)));
        sqlite3_open((directory + "/bench.sqlite").c_str(), &sql);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE keys (id INTEGER PRIMARY KEY, label BLOB UNIQUE, subject BLOB, "
             "issuerserial BLOB UNIQUE, record BLOB)");
        exec("CREATE INDEX bysubject ON keys(subject)");
        for (int i = 0; i < COUNT; ++i)
            insertBoth(i);
    }
    ~Setup()
    {
        store.reset();
        sqlite3_close(sql);
        std::filesystem::remove_all(directory);
    }

    TRVDBConnectInfo::FILE info(TRVDBConnectInfo::ConnectType type) const
    {
        return TRVDBConnectInfo::FILE(TRVConstString((directory + "/store").c_str()),
                                      r_buffer_t(reinterpret_cast<const unsigned char*>(PASSWORD), sizeof PASSWORD - 1),
                                      type, TRVDBConnectInfo::ACCESSMODE_UPDATE, nullptr, TRVConstString(".kdb"),
                                      TRVConstString(".rdb"), TRVConstString(".crl"));
    }

    void exec(const char* statement) { sqlite3_exec(sql, statement, nullptr, nullptr, nullptr); }

    // On the heap: ASN.1 objects are not copied.
    std::unique_ptr<Keys> keys(int i) const
    {
        std::unique_ptr<Keys> made(new Keys);
        Keys& k = *made;
        k.record = recordOf(variant(base, i));
        const TBSCertificate& tbs = k.record->getCertificate().tbsCertificate;
        TRVASNUtility::getIssuerAndSerialNumber(tbs.issuer, tbs.serialNumber, k.issuerAndSerial);
        const TRVBuffer label = TRVDBUtility::asnToLabelBuffer(k.record->label);
        k.labelText.assign(label.getValue(), label.getValue() + label.getLength());
        k.subject = derOf(tbs.subject);
        k.issuerAndSerialDER = derOf(k.issuerAndSerial);
        return made;
    }

    void insertStore(TRVASNKeyRecord& record) { store->insertKey(record); }

    void insertSQL(const Keys& k, const Bytes& der)
    {
        sqlite3_stmt* statement = nullptr;
        exec("BEGIN");
        sqlite3_prepare_v2(sql, "INSERT INTO keys (label, subject, issuerserial, record) VALUES (?, ?, ?, ?)", -1,
                           &statement, nullptr);
        sqlite3_bind_blob(statement, 1, k.labelText.data(), static_cast<int>(k.labelText.size()), SQLITE_STATIC);
        sqlite3_bind_blob(statement, 2, k.subject.data(), static_cast<int>(k.subject.size()), SQLITE_STATIC);
        sqlite3_bind_blob(statement, 3, k.issuerAndSerialDER.data(), static_cast<int>(k.issuerAndSerialDER.size()),
                          SQLITE_STATIC);
        sqlite3_bind_blob(statement, 4, der.data(), static_cast<int>(der.size()), SQLITE_STATIC);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
        exec("COMMIT");
    }

    void insertBoth(int i)
    {
        std::unique_ptr<Keys> k = keys(i);
        insertStore(*k->record);
        insertSQL(*k, derOf(*k->record));
    }

    // The records one indexed query finds, decoded.
    int querySQL(const char* query, const Bytes& key) const
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(sql, query, -1, &statement, nullptr);
        sqlite3_bind_blob(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int found = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
            const int length = sqlite3_column_bytes(statement, 0);
            TRVASNKeyRecord record;
            TRVASNUtility::setDEREncoding(r_buffer_t(bytes, static_cast<unsigned int>(length)), record);
            ++found;
        }
        sqlite3_finalize(statement);
        return found;
    }
};

// Made on first use and deleted by main, while the plug-in is loaded.
Setup* s_setup = nullptr;

Setup& setup()
{
    if (s_setup == nullptr)
        s_setup = new Setup;
    return *s_setup;
}

void StoreOpen(benchmark::State& state)
{
    Setup& s = setup();
    s.store.reset();
    for (auto _ : state)
        std::unique_ptr<TRVDBManager>(TRVDBManager::connectDB(s.info(TRVDBConnectInfo::CONNECTTYPE_OPEN)));
    s.store.reset(TRVDBManager::connectDB(s.info(TRVDBConnectInfo::CONNECTTYPE_OPEN)));
}

void SQLiteOpen(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open((s.directory + "/bench.sqlite").c_str(), &db);
        sqlite3_exec(db, "SELECT count(*) FROM keys", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

template <class Lookup>
void lookups(benchmark::State& state, Lookup lookup)
{
    Setup& s = setup();
    std::vector<std::unique_ptr<Keys> > keys;
    for (int i = 0; i < 100; ++i)
        keys.push_back(s.keys(i * 97 % COUNT));
    int found = 0;
    for (auto _ : state)
        found += lookup(s, *keys[state.iterations() % keys.size()]);
    if (found != static_cast<int>(state.iterations()))
        state.SkipWithError("a lookup missed");
}

void StoreFindLabel(benchmark::State& state)
{
    lookups(state, [](Setup& s, const Keys& k) {
        return std::unique_ptr<TRVASNKeyRecord>(s.store->getKeyByIndex(TRVDBManager::KEY_LABEL, k.record->label)) ? 1 : 0;
    });
}

void SQLiteFindLabel(benchmark::State& state)
{
    lookups(state, [](Setup& s, const Keys& k) { return s.querySQL("SELECT record FROM keys WHERE label = ?", k.labelText); });
}

void StoreFindSubject(benchmark::State& state)
{
    lookups(state, [](Setup& s, const Keys& k) {
        std::unique_ptr<TRVASNKeyRecordContainer> found(
            s.store->getKeyByIndex(TRVDBManager::KEY_SUBJECT_NAME, k.record->getCertificate().tbsCertificate.subject));
        return static_cast<int>(found->size());
    });
}

void SQLiteFindSubject(benchmark::State& state)
{
    lookups(state, [](Setup& s, const Keys& k) { return s.querySQL("SELECT record FROM keys WHERE subject = ?", k.subject); });
}

void StoreFindIssuerSerial(benchmark::State& state)
{
    lookups(state, [](Setup& s, const Keys& k) {
        return std::unique_ptr<TRVASNKeyRecord>(
                   s.store->getKeyByIndex(TRVDBManager::KEY_ISSUER_AND_SERIAL_NUMBER, k.issuerAndSerial))
                   ? 1
                   : 0;
    });
}

void SQLiteFindIssuerSerial(benchmark::State& state)
{
    lookups(state, [](Setup& s, const Keys& k) {
        return s.querySQL("SELECT record FROM keys WHERE issuerserial = ?", k.issuerAndSerialDER);
    });
}

// New certificates beyond the first 10,000 (serials stay below 0x8000).
void StoreInsert(benchmark::State& state)
{
    Setup& s = setup();
    int next = COUNT + 100000;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Keys> k = s.keys(next++ % 0x6FFF + COUNT);
        state.ResumeTiming();
        s.insertStore(*k->record);
        state.PauseTiming();
        s.store->deleteKeyByIndex(TRVDBManager::KEY_RECORD_ID, k->record->recordID);
        state.ResumeTiming();
    }
}

void SQLiteInsert(benchmark::State& state)
{
    Setup& s = setup();
    int next = COUNT + 100000;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Keys> k = s.keys(next++ % 0x6FFF + COUNT);
        const Bytes der = derOf(*k->record);
        state.ResumeTiming();
        s.insertSQL(*k, der);
        state.PauseTiming();
        s.exec("BEGIN");
        s.exec("DELETE FROM keys WHERE id = (SELECT max(id) FROM keys)");
        s.exec("COMMIT");
        state.ResumeTiming();
    }
}

BENCHMARK(StoreOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(SQLiteOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreFindLabel)->Unit(benchmark::kMicrosecond);
BENCHMARK(SQLiteFindLabel)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreFindSubject)->Unit(benchmark::kMicrosecond);
BENCHMARK(SQLiteFindSubject)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreFindIssuerSerial)->Unit(benchmark::kMicrosecond);
BENCHMARK(SQLiteFindIssuerSerial)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreInsert)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(SQLiteInsert)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Collects each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nSQLite time / store time (above 1: the store is faster)\n");
    for (const char* work : {"Open", "FindLabel", "FindSubject", "FindIssuerSerial", "Insert"}) {
        const auto store = reporter.times.find(std::string("Store") + work);
        const auto sql = reporter.times.find(std::string("SQLite") + work);
        if (store != reporter.times.end() && sql != reporter.times.end() && store->second > 0)
            std::printf("  %-18s %10.4f\n", work, sql->second / store->second);
    }
    delete s_setup;
    return 0;
}
