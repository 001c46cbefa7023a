// MD5, SHA-1, HMAC-SHA1, three-key triple DES (CBC) and RC4 through the
// software provider's objects and straight through EVP, at 64 B, 1 KiB and
// 64 KiB, and SHA-1 with RSA-2048 signatures and verifications of 1 KiB.
// The EVP side works in the provider's own library context with the very
// algorithms the provider fetched, its contexts made once and reused, so
// that both sides differ only by what the provider adds.  Each digest
// iteration is one digestData; each HMAC iteration one digestData of a
// keyed digest made once, against EVP_MAC started again with the key it
// holds; each cipher iteration one whole encryptData: init (with the key),
// update and final; each signature iteration one signData or verifyData,
// against an EVP digest with the fetched SHA-1 and one key operation.  The
// keyed digest of 8 MiB fed in 1 KiB pieces is set against the same in one
// piece.
//
// The ratios come first: the speed of the provider as a fraction of EVP's
// (EVP's time over ours), the medians when the runs are repeated, which a
// busy machine wants: --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true.  The runs follow.
#include "kitcontext.h"
#include "randomdatagenutility.h"
#include "softwarekryalgorithmfactory.h"
#include "trvcmsglobal.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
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

const std::vector<unsigned char> HMAC_KEY(20, 0x0b);

void oursHMAC(benchmark::State& state)
{
    std::unique_ptr<TRVKRYDigestAlgorithm> hmac(
        factory().make_SHA1_KeyedDigestAlgorithm(r_buffer_t(HMAC_KEY.data(), HMAC_KEY.size())));
    const std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0xA5);
    for (auto _ : state)
        benchmark::DoNotOptimize(hmac->digestData(r_buffer_t(data.data(), data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// HMAC fetched once and keyed once; an init without a key starts the next
// message under the key the context holds.
void evpHMAC(benchmark::State& state)
{
    EVP_MAC* mac = EVP_MAC_fetch(kit::KitContext::libctx(), "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char sha1[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha1, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_MAC_init(ctx, HMAC_KEY.data(), HMAC_KEY.size(), params);
    const std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0xA5);
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t length = 0;
    for (auto _ : state) {
        EVP_MAC_init(ctx, nullptr, 0, nullptr);
        EVP_MAC_update(ctx, data.data(), data.size());
        EVP_MAC_final(ctx, out, &length, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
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

// What each RSA encryption step, DSA signature and key generation pays
// besides the work: a kit random object seeded with 256 bytes of the
// process-wide generator.
void operationRandom(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RandomDataGenUtility::getBSAFERandomDataGenAlgorithm());
}
BENCHMARK(operationRandom);

const size_t SIGNED_LENGTH = 1024;
const size_t HMAC_MESSAGE = 8 << 20;
const size_t HMAC_PIECE = 1024;

// One RSA-2048 key pair for both sides, with a signature of the message.
struct RSAFixture {
    TRVKRYKeyPair pair;
    EVP_PKEY* privateKey = nullptr;
    EVP_PKEY* publicKey = nullptr;
    std::vector<unsigned char> message = std::vector<unsigned char>(SIGNED_LENGTH, 0xA5);
    TRVBuffer signature;

    RSAFixture()
    {
        std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> generator(factory().make_RSA_PublicKeyGenAlgorithm(2048));
        pair = generator->generateKeyPair();
        const TRVBuffer& spki = pair.getPublicKey().getKeyBlob();
        const TRVBuffer& pkcs8 = pair.getPrivateKey().getKeyBlob();
        const unsigned char* p = spki.getValue();
        publicKey = d2i_PUBKEY_ex(nullptr, &p, spki.getLength(), kit::KitContext::libctx(), nullptr);
        p = pkcs8.getValue();
        PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, pkcs8.getLength());
        privateKey = EVP_PKCS82PKEY_ex(info, kit::KitContext::libctx(), nullptr);
        PKCS8_PRIV_KEY_INFO_free(info);
        std::unique_ptr<TRVKRYSignatureAlgorithm> signer(
            factory().make_SHA1WithRSA_SignatureAlgorithm(pair.getPrivateKey()));
        signature = signer->signData(r_buffer_t(message.data(), message.size()));
    }
    ~RSAFixture()
    {
        EVP_PKEY_free(privateKey);
        EVP_PKEY_free(publicKey);
    }
    RSAFixture(const RSAFixture&) = delete;
    RSAFixture& operator=(const RSAFixture&) = delete;
};

const RSAFixture& rsa()
{
    static const RSAFixture instance;
    return instance;
}

void oursSign(benchmark::State& state)
{
    std::unique_ptr<TRVKRYSignatureAlgorithm> signer(
        factory().make_SHA1WithRSA_SignatureAlgorithm(rsa().pair.getPrivateKey()));
    const r_buffer_t message(rsa().message.data(), rsa().message.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(signer->signData(message));
}

void oursVerify(benchmark::State& state)
{
    std::unique_ptr<TRVKRYVerificationAlgorithm> verifier(
        factory().make_SHA1WithRSA_VerificationAlgorithm(rsa().pair.getPublicKey()));
    const r_buffer_t message(rsa().message.data(), rsa().message.size());
    const r_buffer_t signature(rsa().signature.getValue(), rsa().signature.getLength());
    for (auto _ : state)
        if (!verifier->verifyData(message, signature))
            state.SkipWithError("signature does not verify");
}

// The SHA-1 digest of the message with the fetched algorithm, then one RSA
// operation over it, both on contexts set up once, as a caller of EVP who
// signs or verifies many times with one key writes it.
void evpSignature(benchmark::State& state, bool sign)
{
    const EVP_MD* md = kit::KitContext::digest(kit::KitContext::SHA1);
    EVP_MD_CTX* mdctx = EVP_MD_CTX_new();
    EVP_PKEY* key = sign ? rsa().privateKey : rsa().publicKey;
    const std::vector<unsigned char>& message = rsa().message;
    std::vector<unsigned char> signature(rsa().signature.getValue(),
                                         rsa().signature.getValue() + rsa().signature.getLength());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(kit::KitContext::libctx(), key, nullptr);
    (sign ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx));
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx, md);
    for (auto _ : state) {
        EVP_DigestInit_ex2(mdctx, md, nullptr);
        EVP_DigestUpdate(mdctx, message.data(), message.size());
        EVP_DigestFinal_ex(mdctx, digest, &digestLength);
        size_t length = signature.size();
        const int ok = sign ? EVP_PKEY_sign(ctx, signature.data(), &length, digest, digestLength)
                            : EVP_PKEY_verify(ctx, signature.data(), signature.size(), digest, digestLength);
        if (ok != 1)
            state.SkipWithError("EVP failed");
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_MD_CTX_free(mdctx);
}

void keyedDigest(benchmark::State& state)
{
    const size_t piece = static_cast<size_t>(state.range(0));
    const std::vector<unsigned char> key(20, 0x0b);
    std::unique_ptr<TRVKRYDigestAlgorithm> hmac(
        factory().make_SHA1_KeyedDigestAlgorithm(r_buffer_t(key.data(), key.size())));
    const std::vector<unsigned char> data(HMAC_MESSAGE, 0xA5);
    for (auto _ : state) {
        hmac->digestDataInit();
        for (size_t at = 0; at < data.size(); at += piece)
            hmac->digestDataUpdate(r_buffer_t(data.data() + at, piece));
        benchmark::DoNotOptimize(hmac->digestDataFinal());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// Keeps the runs and their times per iteration; shows them only when asked,
// so that the ratios can come first.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    bool ReportContext(const Context& context) override
    {
        m_context.emplace(context);
        return true;
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            m_runs.push_back(run);
        }
    }
    void showRuns()
    {
        if (m_context)
            ConsoleReporter::ReportContext(*m_context);
        ConsoleReporter::ReportRuns(m_runs);
    }
    // The median of repeated runs when there is one, else the one run.
    const double* time(const std::string& name) const
    {
        auto found = times.find(name + "_median");
        if (found == times.end())
            found = times.find(name);
        return found != times.end() && found->second > 0 ? &found->second : nullptr;
    }

    std::map<std::string, double> times;

private:
    std::optional<Context> m_context;
    std::vector<Run> m_runs;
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
    registerPair("HMAC-SHA1", oursHMAC, evpHMAC);
    registerPair("3DES-CBC", [](auto& s) { oursCipher(s, false); }, [](auto& s) { evpCipher(s, false); });
    registerPair("RC4", [](auto& s) { oursCipher(s, true); }, [](auto& s) { evpCipher(s, true); });
    benchmark::RegisterBenchmark("ours/RSA2048-SHA1-sign", oursSign);
    benchmark::RegisterBenchmark("evp/RSA2048-SHA1-sign", [](auto& s) { evpSignature(s, true); });
    benchmark::RegisterBenchmark("ours/RSA2048-SHA1-verify", oursVerify);
    benchmark::RegisterBenchmark("evp/RSA2048-SHA1-verify", [](auto& s) { evpSignature(s, false); });
    benchmark::RegisterBenchmark("keyed/HMAC-SHA1-8MiB", keyedDigest)
        ->Arg(static_cast<int64_t>(HMAC_PIECE))
        ->Arg(static_cast<int64_t>(HMAC_MESSAGE))
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("%-21s %8s %16s\n", "algorithm", "bytes", "speed / EVP's");
    for (const char* name : {"MD5", "SHA1", "HMAC-SHA1", "3DES-CBC", "RC4"}) {
        for (size_t size : SIZES) {
            const std::string suffix = std::string(name) + "/" + std::to_string(size);
            const double* ours = reporter.time("ours/" + suffix);
            const double* theirs = reporter.time("evp/" + suffix);
            if (ours != nullptr && theirs != nullptr)
                std::printf("%-21s %8zu %16.2f\n", name, size, *theirs / *ours);
        }
    }
    for (const char* name : {"RSA2048-SHA1-sign", "RSA2048-SHA1-verify"}) {
        const double* ours = reporter.time(std::string("ours/") + name);
        const double* theirs = reporter.time(std::string("evp/") + name);
        if (ours != nullptr && theirs != nullptr)
            std::printf("%-21s %8u %16.3f\n", name, unsigned(SIGNED_LENGTH), *theirs / *ours);
    }
    const std::string keyed = "keyed/HMAC-SHA1-8MiB/";
    const double* pieces = reporter.time(keyed + std::to_string(HMAC_PIECE));
    const double* whole = reporter.time(keyed + std::to_string(HMAC_MESSAGE));
    if (pieces != nullptr && whole != nullptr)
        std::printf("HMAC-SHA1 8 MiB, time in 1 KiB pieces / in one piece %8.2f\n", *pieces / *whole);
    std::printf("\n");
    std::fflush(stdout);
    reporter.showRuns();
    benchmark::Shutdown();
    return 0;
}
