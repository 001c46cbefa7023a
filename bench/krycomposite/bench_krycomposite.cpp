// SHA-1 and three-key triple DES (CBC) on 1 KiB, each iteration one whole
// request as a caller of the toolkit makes it: make the algorithm object
// through a factory, run it once, delete it.  "composite" asks a composite
// with the software provider attached; "provider" asks that very provider
// object straight, so the pair differs only by the composite's dispatch.
// Runs are repeated, the repetitions of all four interleaved at random (so
// a busy spell of the machine hits both sides alike), and each side's
// fastest repetition is compared.
#include "trvcmsglobal.h"
#include "trvkrycompositealgorithmfactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

TRVCMSGlobal s_cmsGlobal;

const std::vector<unsigned char> DATA(1024, 0xA5);
const std::vector<unsigned char> KEY24(24, 0x5a);
const std::vector<unsigned char> IV(8, 0x42);

struct Factories
{
    TRVKRYCompositeAlgorithmFactory composite;
    const TRVKRYAlgorithmFactory* provider;
    Factories() : provider(composite.attachImpl(TRVKRYAttachInfo::SOFTWARE())) {}
};

Factories& factories()
{
    static Factories instance;
    return instance;
}

r_buffer_t data()
{
    return r_buffer_t(DATA.data(), DATA.size());
}

void sha1(benchmark::State& state, const TRVKRYAlgorithmFactory& factory)
{
    for (auto _ : state) {
        std::unique_ptr<TRVKRYDigestAlgorithm> digest(factory.make_SHA1_DigestAlgorithm());
        benchmark::DoNotOptimize(digest->digestData(data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DATA.size()));
}

void des3(benchmark::State& state, const TRVKRYAlgorithmFactory& factory)
{
    const TRVKRYKey key(TRVKRYKey::TYPE_SECRET, TRVKRYKey::ALGORITHM_DES3KEY, TRVKRYKey::FORMAT_CLEAR_BUFFER,
                        r_buffer_t(KEY24.data(), KEY24.size()));
    for (auto _ : state) {
        std::unique_ptr<TRVKRYEncryptionAlgorithm> cipher(
            factory.make_DES3KEYEDECBCIV8_EncryptionAlgorithm(key, r_buffer_t(IV.data(), IV.size()), 0));
        benchmark::DoNotOptimize(cipher->encryptData(data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DATA.size()));
}

// Keeps each benchmark's fastest repetition, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedRealTime();
            const auto found = fastest.find(name);
            fastest[name] = found == fastest.end() ? time : std::min(found->second, time);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fastest;
};

} // namespace

int main(int argc, char** argv)
{
    typedef void (*Body)(benchmark::State&, const TRVKRYAlgorithmFactory&);
    const std::pair<const char*, Body> algorithms[] = {{"SHA1", sha1}, {"3DES-CBC", des3}};
    for (const auto& algorithm : algorithms) {
        const Body body = algorithm.second;
        benchmark::RegisterBenchmark((std::string("composite/") + algorithm.first + "/1024").c_str(),
                                     [body](benchmark::State& s) { body(s, factories().composite); })
            ->Repetitions(15);
        benchmark::RegisterBenchmark((std::string("provider/") + algorithm.first + "/1024").c_str(),
                                     [body](benchmark::State& s) { body(s, *factories().provider); })
            ->Repetitions(15);
    }
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-12s %8s %22s\n", "algorithm", "bytes", "composite / provider");
    for (const auto& algorithm : algorithms) {
        const std::string suffix = std::string(algorithm.first) + "/1024";
        const auto ours = reporter.fastest.find("composite/" + suffix);
        const auto theirs = reporter.fastest.find("provider/" + suffix);
        if (ours != reporter.fastest.end() && theirs != reporter.fastest.end() && theirs->second > 0)
            std::printf("%-12s %8d %22.3f\n", algorithm.first, 1024, ours->second / theirs->second);
    }
    benchmark::Shutdown();
    return 0;
}
