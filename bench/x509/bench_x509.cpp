// Decoding and re-encoding the roots of Debian's ca-certificates package:
// the toolkit's x509_certificate against OpenSSL's d2i_X509 and i2d_X509,
// in one run, with the ratio of the two printed at the end.
#include "x509_certificate.h"

#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <dirent.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Round-trips one shared corpus of certificates through two implementations and compares their
// times. The corpus is loaded once, and main asks for it before any benchmark runs, so disk and
// PEM work stay out of the timings. Each benchmark walks the whole corpus per iteration and stops
// with an error at the first certificate that fails. RatioReporter collects the times during the
// run, and main looks them up by benchmark name afterwards.
typedef std::vector<unsigned char> Bytes;

// The DER of every certificate of the corpus (read with OpenSSL's PEM code).
const std::vector<Bytes>& corpus()
{
    static const std::vector<Bytes> certs = [] {
        std::vector<Bytes> out;
        const std::string dir = "/usr/share/ca-certificates/mozilla";
        DIR* d = opendir(dir.c_str());
        if (!d)
            return out;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The length test comes first because size() - 4 would wrap around for names such as
            // "." and "..".
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".crt") != 0)
                continue;
            FILE* f = fopen((dir + "/" + name).c_str(), "r");
            if (!f)
                continue;
            X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
            fclose(f);
            unsigned char* der = nullptr;
            // A file that yields no certificate leaves n at -1 and der null, so nothing is
            // appended and both frees below do nothing.
            int n = x ? i2d_X509(x, &der) : -1;
            if (n > 0)
                out.emplace_back(der, der + n);
            OPENSSL_free(der);
            X509_free(x);
        }
        closedir(d);
        return out;
    }();
    return certs;
}

void ours(benchmark::State& state)
{
    const auto& certs = corpus();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const Bytes& der : certs) {
            // Made anew for each certificate, so construction and destruction are timed, as
            // d2i_X509 and X509_free are in the other benchmark.
            x509_certificate cert;
            r_buffer_t view(der.data(), der.size());
            if (cert.read(view) != 0) {
                state.SkipWithError("decoding failed");
                return;
            }
            buffer_t out;
            if (cert.write(out) != 0 || out.length != der.size()) {
                state.SkipWithError("encoding failed");
                return;
            }
            benchmark::DoNotOptimize(out.data);
            // Each certificate counts once per round trip, not once per direction: 100 iterations
            // over a 150,000-byte corpus report 15,000,000 bytes.
            bytes += der.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["certificates"] = static_cast<double>(certs.size());
}

void openssl(benchmark::State& state)
{
    const auto& certs = corpus();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const Bytes& der : certs) {
            // d2i_X509 advances the pointer it is given, hence a separate variable.
            const unsigned char* p = der.data();
            X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
            unsigned char* out = nullptr;
            int n = x ? i2d_X509(x, &out) : -1;
            // A failed decode gives n = -1, which matches no size, so this one test covers both
            // directions.
            if (n != static_cast<int>(der.size())) {
                state.SkipWithError("OpenSSL round trip failed");
                OPENSSL_free(out);
                X509_free(x);
                return;
            }
            benchmark::DoNotOptimize(out);
            OPENSSL_free(out);
            X509_free(x);
            bytes += der.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(ours)->Name("CorpusDecodeEncode/trv");
BENCHMARK(openssl)->Name("CorpusDecodeEncode/openssl");

// Keeps the time per iteration of each run so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Failed runs and aggregates such as means are left out; among repetitions under one name the
    // last time stays.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (corpus().empty()) {
        fprintf(stderr, "no certificates in /usr/share/ca-certificates/mozilla\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // These names must match those registered above. A benchmark that was filtered out or failed
    // has no entry, and then no ratio is printed. Times of 12 and 10 give 1.20.
    auto trv = reporter.times.find("CorpusDecodeEncode/trv");
    auto ossl = reporter.times.find("CorpusDecodeEncode/openssl");
    if (trv != reporter.times.end() && ossl != reporter.times.end() && ossl->second > 0)
        printf("decode+encode of %zu certificates: trv/openssl time ratio %.2f (below 1: trv faster)\n",
               corpus().size(), trv->second / ossl->second);
    return 0;
}
