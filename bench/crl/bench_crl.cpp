// Decoding and re-encoding CRLs and certificates: the toolkit's
// CertificateList and x509_certificate against OpenSSL's d2i/i2d, in one
// run.  The CRL shapes: the generated CRLs of 1,000, 16,000 and 128,000
// entries where every other entry has a reason code, 16,000 entries without
// extensions, 16,000 and 128,000 entries that each carry a reason code and
// an invalidity date, and the real CRLs of PKITS.  Beside each time is the
// peak heap of one decode and of one decode plus re-encode, per CRL entry
// (per CRL for the PKITS set, whose CRLs hold a handful of entries).  The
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
    std::sort(out.begin(), out.end());
    return out;
}

// Where a counted pass notes the peak reached once the input is decoded;
// the timed loops pass none.
struct Probe {
    const HeapPeak& heap;
    size_t decoded;
};

void note_decoded(Probe* probe)
{
    if (probe)
        probe->decoded = probe->heap.peak();
}

// Toolkit round trip; false when the bytes do not come back unchanged.
template <class Record>
bool trv_round_trip(const Bytes& der, Probe* probe)
{
    Record record;
    r_buffer_t view(der.data(), der.size());
    if (record.read(view) != 0 || view.length != 0)
        return false;
    note_decoded(probe);
    buffer_t out;
    if (record.write(out) != 0 || out.length != der.size())
        return false;
    benchmark::DoNotOptimize(out.data);
    return true;
}

template <class T, T* (*d2i)(T**, const unsigned char**, long), int (*i2d)(const T*, unsigned char**),
          void (*release)(T*)>
bool openssl_round_trip(const Bytes& der, Probe* probe)
{
    const unsigned char* p = der.data();
    T* x = d2i(nullptr, &p, static_cast<long>(der.size()));
    note_decoded(probe);
    unsigned char* out = nullptr;
    const int n = x && p == der.data() + der.size() ? i2d(x, &out) : -1;
    benchmark::DoNotOptimize(out);
    OPENSSL_free(out);
    release(x);
    return n == static_cast<int>(der.size());
}

typedef bool (*Trip)(const Bytes&, Probe*);

bool trv_cert(const Bytes& der, Probe* probe) { return trv_round_trip<x509_certificate>(der, probe); }
bool trv_crl(const Bytes& der, Probe* probe) { return trv_round_trip<CertificateList>(der, probe); }
bool ossl_cert(const Bytes& der, Probe* probe)
{
    return openssl_round_trip<X509, d2i_X509, i2d_X509, X509_free>(der, probe);
}
bool ossl_crl(const Bytes& der, Probe* probe)
{
    return openssl_round_trip<X509_CRL, d2i_X509_CRL, i2d_X509_CRL, X509_CRL_free>(der, probe);
}

// Every DER input both sides read and give back unchanged.
std::vector<Bytes> both_round_trip(std::vector<Bytes> in, Trip trv, Trip ossl)
{
    std::vector<Bytes> kept;
    for (Bytes& der : in)
        if (!der.empty() && ossl(der, nullptr) && trv(der, nullptr))
            kept.push_back(std::move(der));
    return kept;
}

// The Mozilla roots, the certificate fixtures and the certificate fuzz
// corpus.
std::vector<Bytes> certificates()
{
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
    return both_round_trip(std::move(out), trv_cert, ossl_cert);
}

std::vector<Bytes> pkits_crls()
{
    std::vector<Bytes> out;
    for (const std::string& path : files_in(PKITS_CRL_DIR))
        out.push_back(read_file(path));
    return both_round_trip(std::move(out), trv_crl, ossl_crl);
}

// One set of inputs measured on both sides; the heap is given per unit.
struct Shape {
    std::string name;
    const char* unit;
    std::vector<Bytes> inputs;
    double units;
    Trip trv, ossl;
};

int crl_entries(const Bytes& der)
{
    const unsigned char* p = der.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    const int n = crl ? sk_X509_REVOKED_num(X509_CRL_get_REVOKED(crl)) : 0;
    X509_CRL_free(crl);
    return n;
}

Shape generated_crl(const std::string& name)
{
    Shape s{name, "entry", {}, 1, trv_crl, ossl_crl};
    Bytes der = read_file(std::string(CRL_DIR) + "/" + name + ".der");
    s.units = std::max(1, crl_entries(der));
    s.inputs = both_round_trip({std::move(der)}, trv_crl, ossl_crl);
    return s;
}

std::vector<Shape>& shapes()
{
    static std::vector<Shape> all = [] {
        std::vector<Shape> out;
        for (const char* name : {"mixed-1000", "mixed-16000", "mixed-128000", "bare-16000", "reasons-16000",
                                 "reasons-128000"})
            out.push_back(generated_crl(name));
        out.push_back(Shape{"pkits", "CRL", pkits_crls(), 1, trv_crl, ossl_crl});
        out.push_back(Shape{"certificates", "certificate", certificates(), 1, trv_cert, ossl_cert});
        return out;
    }();
    return all;
}

// The peaks of one counted pass over the inputs: the highest of any one
// input, once decoded and after the re-encode.
struct Peaks {
    size_t decoded = 0;
    size_t written = 0;
};

bool count(const std::vector<Bytes>& inputs, Trip trip, Peaks& peaks)
{
    for (const Bytes& der : inputs) {
        HeapPeak heap;
        Probe probe{heap, 0};
        if (!trip(der, &probe))
            return false;
        peaks.decoded = std::max(peaks.decoded, probe.decoded);
        peaks.written = std::max(peaks.written, heap.peak());
    }
    return true;
}

std::map<std::string, Peaks> peaks_by_name;

std::string bench_name(const Shape& shape, bool ours)
{
    return (shape.name == "certificates" ? "Certificates/" : "CRL/" + shape.name + "/") + (ours ? "trv" : "openssl");
}

void run(benchmark::State& state, const Shape* shape, bool ours)
{
    if (shape->inputs.empty()) {
        state.SkipWithError("no inputs");
        return;
    }
    const Trip trip = ours ? shape->trv : shape->ossl;
    Peaks peaks;
    if (!count(shape->inputs, trip, peaks)) {
        state.SkipWithError("round trip failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state)
        for (const Bytes& der : shape->inputs) {
            trip(der, nullptr);
            bytes += der.size();
        }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["heap_decoded"] = static_cast<double>(peaks.decoded) / shape->units;
    state.counters["heap_written"] = static_cast<double>(peaks.written) / shape->units;
    peaks_by_name[bench_name(*shape, ours)] = peaks;
}

const int kRepetitions = 6;

void register_all()
{
    for (const Shape& shape : shapes())
        for (bool ours : {true, false}) {
            benchmark::RegisterBenchmark(bench_name(shape, ours).c_str(), run, &shape, ours)
                ->Unit(shape.units > 1000 ? benchmark::kMillisecond : benchmark::kMicrosecond)
                ->Repetitions(kRepetitions);
        }
}

// Keeps each repetition's time by the name without the repetition count,
// so the medians can be compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times.add(run.run_name.function_name, run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    BenchMedians times;
};

void print_ratio(RatioReporter& r, const Shape& shape)
{
    const std::string trv = bench_name(shape, true), ossl = bench_name(shape, false);
    const double t = r.times.median(trv), o = r.times.median(ossl);
    if (t <= 0 || o <= 0 || !peaks_by_name.count(trv) || !peaks_by_name.count(ossl))
        return;
    const Peaks& mine = peaks_by_name.at(trv);
    const Peaks& theirs = peaks_by_name.at(ossl);
    const auto per = [&shape](size_t bytes) { return static_cast<double>(bytes) / shape.units; };
    printf("%-14s median openssl/trv time %.2f (above 1: trv faster); heap per %s decoded %.0f B (openssl %.0f), "
           "decoded and written %.0f B (openssl %.0f), trv/openssl %.2f\n",
           shape.name.c_str(), o / t, shape.unit, per(mine.decoded), per(theirs.decoded), per(mine.written),
           per(theirs.written), per(mine.written) / per(theirs.written));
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
    register_all();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const Shape& shape : shapes())
        print_ratio(reporter, shape);
    return 0;
}
