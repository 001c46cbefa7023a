// The check of a decrypted TLS 1.0 CBC record (3DES-EDE-CBC, HMAC-SHA1):
// the time it takes must not tell good padding from bad, nor a long
// padding from a short one (Lucky 13, AlFardan and Paterson 2013).  Each
// iteration opens one body of the same length: good padding of 1 and of
// 256 bytes, a bad byte in a 256-byte padding, a bad MAC.  The ratio of the slowest median to the fastest comes first; 1.00
// is no difference.
#include "sslerr.h"
#include "sslmd.h"
#include "sslstate.h"
#include "sslv3io.h"
#include "sslv3mac.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const int kBody = 320;  // a multiple of the block: 44 data bytes, a MAC and 256 bytes of padding
const int kMac = 20;

enum class Body { ShortPadding, LongPadding, BadPaddingByte, BadMac };

// The reading side's state: TLS 1.0, SHA-1 MAC, its secret.
struct Reader {
    Reader() : state(SSLV3_Create(-1, SSL_PROTOCOL_TLSV1))
    {
        state->versionMajor = 3;
        state->versionMinor = 1;
        state->recordHeader[0] = SSL_CT_APPLICATION_DATA;
        state->recordHeader[1] = 3;
        state->recordHeader[2] = 1;
        state->readSpec.macSize = kMac;
        state->readSpec.macAlgorithm = SSL_MAC_SHA1;
        state->readSpec.isBlockCipher = 1;
        state->readMacDigest = MD_CreateContext(nullptr, SSL_MD_SHA1);
        std::memset(state->readMacSecret, 0x5A, kMac);
    }
    ~Reader() { SSLV3_Destroy(state, 1); }
    SSLState* state;
};

// A decrypted body with data, MAC (made for sequence 0) and padding.
std::vector<unsigned char> makeBody(Reader& r, Body kind)
{
    const int padding = kind == Body::LongPadding ? 256 : 1;
    const int data = kBody - kMac - padding;
    std::vector<unsigned char> body(kBody, 'd');
    uint32_t low = 0, high = 0;
    CalcV3MAC(r.state->readMacDigest, r.state->readMacSecret, &r.state->readSpec, body.data(), data,
              r.state->recordHeader, &low, &high, body.data() + data);
    std::fill(body.begin() + data + kMac, body.end(), static_cast<unsigned char>(padding - 1));
    if (kind == Body::BadMac)
        body[data] ^= 1;
    if (kind == Body::BadPaddingByte) {
        std::fill(body.end() - 256, body.end(), 255);
        body[kBody - 100] = 0;
    }
    return body;
}

void open(benchmark::State& bench, Body kind, int expected)
{
    Reader r;
    const std::vector<unsigned char> body = makeBody(r, kind);
    int data = 0;
    for (auto _ : bench) {
        r.state->readSeqLow = 0;
        const int rc = SSL_OpenCbcBody(r.state, body.data(), kBody, &data);
        benchmark::DoNotOptimize(rc);
        if (rc != expected) {
            bench.SkipWithError("unexpected result");
            break;
        }
    }
}

// Keeps each case's median and shows nothing, so that the ratio comes first.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::pair<const char*, Body> cases[] = {
        {"good/padding-1", Body::ShortPadding},     {"good/padding-256", Body::LongPadding},
        {"bad/padding-byte", Body::BadPaddingByte}, {"bad/mac", Body::BadMac},
    };
    for (const auto& [name, kind] : cases) {
        const int expected = kind == Body::ShortPadding || kind == Body::LongPadding ? 0 : int(SSL_ERR_BAD_MAC);
        benchmark::RegisterBenchmark(name, [kind = kind, expected](benchmark::State& s) { open(s, kind, expected); })
            ->Repetitions(15)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.medians.empty())
        return 1;
    double fastest = 1e300, slowest = 0;
    for (const auto& [name, time] : reporter.medians) {
        fastest = std::min(fastest, time);
        slowest = std::max(slowest, time);
    }
    std::printf("slowest / fastest median: %.3f\n", slowest / fastest);
    for (const auto& [name, time] : reporter.medians)
        std::printf("  %-24s %10.1f ns  (%.3f of the fastest)\n", name.c_str(), time, time / fastest);
    benchmark::Shutdown();
    return 0;
}
