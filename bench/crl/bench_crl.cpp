// Decoding and re-encoding CRLs of 1,000, 16,000 and 128,000 entries and a
// corpus of certificates: the toolkit's CertificateList and x509_certificate
// against OpenSSL's d2i/i2d, in one run.  Beside each time is the peak heap
// one decode plus re-encode holds (per CRL entry for the CRLs).  The
// repetitions of all of them are interleaved and the ratios of the medians
// printed at the end, so that a change of the machine's load in the middle
// of the run does not fall on one side only.
#include "benchmedians.h"
#include "certificatelist.h"
#include "heapcount.h"
#include "x509_certificate.h"

#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                out.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

// Toolkit round trip; false when the bytes do not come back unchanged.
template <class Record>
bool trv_round_trip(const Bytes& der)
{
    Record record;
    r_buffer_t view(der.data(), der.size());
    if (record.read(view) != 0 || view.length != 0)
        return false;
    buffer_t out;
    if (record.write(out) != 0 || out.length != der.size())
        return false;
    benchmark::DoNotOptimize(out.data);
    return true;
}

template <class T, T* (*d2i)(T**, const unsigned char**, long), int (*i2d)(const T*, unsigned char**),
          void (*release)(T*)>
bool openssl_round_trip(const Bytes& der)
{
    const unsigned char* p = der.data();
    T* x = d2i(nullptr, &p, static_cast<long>(der.size()));
    unsigned char* out = nullptr;
    const int n = x && p == der.data() + der.size() ? i2d(x, &out) : -1;
    benchmark::DoNotOptimize(out);
    OPENSSL_free(out);
    release(x);
    return n == static_cast<int>(der.size());
}

bool trv_cert(const Bytes& der) { return trv_round_trip<x509_certificate>(der); }
bool trv_crl(const Bytes& der) { return trv_round_trip<CertificateList>(der); }
bool ossl_cert(const Bytes& der) { return openssl_round_trip<X509, d2i_X509, i2d_X509, X509_free>(der); }
bool ossl_crl(const Bytes& der)
{
    return openssl_round_trip<X509_CRL, d2i_X509_CRL, i2d_X509_CRL, X509_CRL_free>(der);
}

// Every DER certificate both sides read and give back unchanged: the
// Mozilla roots, the certificate fixtures and the certificate fuzz corpus.
const std::vector<Bytes>& certificates()
{
    static const std::vector<Bytes> certs = [] {
        std::vector<Bytes> out;
        for (const std::string& path : files_in("/usr/share/ca-certificates/mozilla")) {
            FILE* f = fopen(path.c_str(), "r");
            X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
            if (f)
                fclose(f);
            unsigned char* der = nullptr;
            const int n = x ? i2d_X509(x, &der) : -1;
            if (n > 0)
                out.emplace_back(der, der + n);
            OPENSSL_free(der);
            X509_free(x);
        }
        // Only the .der files: the corpus's other seeds are hostile shapes.
        for (const char* dir : {"/fuzz/corpus/fuzz_x509", "/tests/data/x509"})
            for (const std::string& path : files_in(std::string(SOURCE_ROOT) + dir))
                if (path.size() > 4 && path.compare(path.size() - 4, 4, ".der") == 0)
                    out.push_back(read_file(path));
        std::vector<Bytes> kept;
        for (Bytes& der : out)
            if (!der.empty() && ossl_cert(der) && trv_cert(der))
                kept.push_back(std::move(der));
        return kept;
    }();
    return certs;
}

const Bytes& crl(int entries)
{
    static std::map<int, Bytes> crls;
    auto found = crls.find(entries);
    if (found == crls.end())
        found = crls.emplace(entries, read_file(std::string(CRL_DIR) + "/crl-" +
                                                std::to_string(entries) + ".der")).first;
    return found->second;
}

// One timed loop over the inputs, after one counted pass for the peak heap.
void run(benchmark::State& state, const std::vector<const Bytes*>& inputs, bool (*trip)(const Bytes&),
         double units)
{
    if (inputs.empty()) {
        state.SkipWithError("no inputs");
        return;
    }
    size_t peak = 0;
    for (const Bytes* der : inputs) {
        HeapPeak heap;
        if (!trip(*der)) {
            state.SkipWithError("round trip failed");
            return;
        }
        peak = std::max(peak, heap.peak());
    }
    size_t bytes = 0;
    for (auto _ : state)
        for (const Bytes* der : inputs) {
            trip(*der);
            bytes += der->size();
        }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["peak_heap"] = static_cast<double>(peak);
    state.counters["heap_per_unit"] = static_cast<double>(peak) / units;
}

void crl_bench(benchmark::State& state, bool (*trip)(const Bytes&))
{
    const int entries = static_cast<int>(state.range(0));
    const Bytes& der = crl(entries);
    run(state, {&der}, trip, der.empty() ? 1 : entries);
}

void cert_bench(benchmark::State& state, bool (*trip)(const Bytes&))
{
    std::vector<const Bytes*> inputs;
    for (const Bytes& der : certificates())
        inputs.push_back(&der);
    run(state, inputs, trip, 1);
    state.counters["certificates"] = static_cast<double>(inputs.size());
}

const int kRepetitions = 6;

BENCHMARK_CAPTURE(crl_bench, trv, trv_crl)->Name("CRL/trv")->Arg(1000)->Arg(16000)->Arg(128000)
    ->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(crl_bench, openssl, ossl_crl)->Name("CRL/openssl")->Arg(1000)->Arg(16000)
    ->Arg(128000)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(cert_bench, trv, trv_cert)->Name("Certificates/trv")->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(cert_bench, openssl, ossl_cert)->Name("Certificates/openssl")
    ->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

// Keeps each repetition's time and each benchmark's peak, by the name
// without the repetition count, so the medians can be compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                const std::string name = run.run_name.function_name +
                                         (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
                times.add(name, run.GetAdjustedRealTime());
                auto peak = run.counters.find("peak_heap");
                if (peak != run.counters.end())
                    peaks[name] = peak->second;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    BenchMedians times;
    std::map<std::string, double> peaks;
};

void print_ratio(RatioReporter& r, const std::string& trv, const std::string& ossl)
{
    const double t = r.times.median(trv), o = r.times.median(ossl);
    if (t <= 0 || o <= 0 || !r.peaks.count(trv) || !r.peaks.count(ossl))
        return;
    printf("%-28s median openssl/trv time %.2f (above 1: trv faster), trv/openssl peak heap %.2f\n",
           trv.c_str(), o / t, r.peaks.at(trv) / r.peaks.at(ossl));
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* n : {"1000", "16000", "128000"})
        print_ratio(reporter, std::string("CRL/trv/") + n, std::string("CRL/openssl/") + n);
    print_ratio(reporter, "Certificates/trv", "Certificates/openssl");
    return 0;
}
