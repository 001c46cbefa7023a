// MD5, SHA-1, three-key triple DES (CBC) and RC4 through the software
// provider's objects and straight through EVP, at 64 B, 1 KiB and 64 KiB.
// The EVP side works in the provider's own library context with the very
// algorithms the provider fetched, so that both sides differ only by what
// the provider adds.  Each cipher iteration is one whole encryptData: init
// (with the key), update and final.
#include "kitcontext.h"
#include "randomdatagenutility.h"
#include "softwarekryalgorithmfactory.h"
#include "trvcmsglobal.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

TRVCMSGlobal s_cmsGlobal;

const size_t SIZES[] = {64, 1024, 65536};
const std::vector<unsigned char> KEY24(24, 0x5a);
const std::vector<unsigned char> IV(8, 0x42);

const SoftwareKRYAlgorithmFactory& factory()
{
    static const SoftwareKRYAlgorithmFactory instance{TRVKRYAttachInfo::SOFTWARE()};
    return instance;
}

TRVKRYKey secret(TRVKRYKey::Algorithm algorithm, size_t length)
{
    return TRVKRYKey(TRVKRYKey::TYPE_SECRET, algorithm, TRVKRYKey::FORMAT_CLEAR_BUFFER,
                     r_buffer_t(KEY24.data(), length));
}

void oursDigest(benchmark::State& state, TRVKRYDigestAlgorithm* (SoftwareKRYAlgorithmFactory::*maker)() const)
{
    std::unique_ptr<TRVKRYDigestAlgorithm> digest((factory().*maker)());
    const std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0xA5);
    for (auto _ : state)
        benchmark::DoNotOptimize(digest->digestData(r_buffer_t(data.data(), data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void evpDigest(benchmark::State& state, kit::KitContext::DigestKind kind)
{
    const EVP_MD* md = kit::KitContext::digest(kind);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0xA5);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, out, &length);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void oursCipher(benchmark::State& state, bool rc4)
{
    std::unique_ptr<TRVKRYEncryptionAlgorithm> cipher(
        rc4 ? factory().make_RC4_EncryptionAlgorithm(secret(TRVKRYKey::ALGORITHM_RC4, 16))
            : factory().make_DES3KEYEDECBCIV8_EncryptionAlgorithm(secret(TRVKRYKey::ALGORITHM_DES3KEY, 24),
                                                                  r_buffer_t(IV.data(), IV.size()), 0));
    const std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0xA5);
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher->encryptData(r_buffer_t(data.data(), data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void evpCipher(benchmark::State& state, bool rc4)
{
    const EVP_CIPHER* cipher =
        kit::KitContext::cipher(rc4 ? kit::KitContext::RC4 : kit::KitContext::DES_EDE3_CBC);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0xA5);
    std::vector<unsigned char> out(data.size() + 16);
    int length = 0;
    for (auto _ : state) {
        EVP_EncryptInit_ex2(ctx, cipher, KEY24.data(), rc4 ? nullptr : IV.data(), nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &length, data.data(), static_cast<int>(data.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + length, &length);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// What each RSA cipher step, signature and verification step pays besides
// the work: a kit random object seeded with 256 bytes of the process-wide
// generator.
void operationRandom(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RandomDataGenUtility::getBSAFERandomDataGenAlgorithm());
}
BENCHMARK(operationRandom);

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void registerPair(const std::string& name, const std::function<void(benchmark::State&)>& ours,
                  const std::function<void(benchmark::State&)>& theirs)
{
    for (size_t size : SIZES) {
        benchmark::RegisterBenchmark(("ours/" + name).c_str(), ours)->Arg(static_cast<int64_t>(size));
        benchmark::RegisterBenchmark(("evp/" + name).c_str(), theirs)->Arg(static_cast<int64_t>(size));
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerPair("MD5", [](auto& s) { oursDigest(s, &SoftwareKRYAlgorithmFactory::make_MD5_DigestAlgorithm); },
                 [](auto& s) { evpDigest(s, kit::KitContext::MD5); });
    registerPair("SHA1", [](auto& s) { oursDigest(s, &SoftwareKRYAlgorithmFactory::make_SHA1_DigestAlgorithm); },
                 [](auto& s) { evpDigest(s, kit::KitContext::SHA1); });
    registerPair("3DES-CBC", [](auto& s) { oursCipher(s, false); }, [](auto& s) { evpCipher(s, false); });
    registerPair("RC4", [](auto& s) { oursCipher(s, true); }, [](auto& s) { evpCipher(s, true); });
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-12s %8s %12s\n", "algorithm", "bytes", "ours / evp");
    for (const char* name : {"MD5", "SHA1", "3DES-CBC", "RC4"}) {
        for (size_t size : SIZES) {
            const std::string suffix = std::string(name) + "/" + std::to_string(size);
            const auto ours = reporter.times.find("ours/" + suffix);
            const auto theirs = reporter.times.find("evp/" + suffix);
            if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0)
                std::printf("%-12s %8zu %12.2f\n", name, size, ours->second / theirs->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
