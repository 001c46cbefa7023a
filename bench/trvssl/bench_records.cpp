// 16 KiB application-data writes of an established TLS 1.0 connection
// through the engine's record write (RC4-128 with MD5, suite 04, and
// 3DES-EDE-CBC with SHA-1, suite 0A), over a transport that takes every
// byte and keeps none, against what a libcrypto user writes for the same
// bytes: the same records cut from the write, HMAC (RFC 2246 6.2.3.1) and
// cipher contexts made once and reused, the padding, the encryption in
// place.  The ratio of the anchor's median time to ours (medians of
// interleaved repetitions) comes first (1.00: as fast; above: faster).
#include "sslmd.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "sslsuiteparams.h"
#include "sslv31.h"
#include "sslv3io.h"
#include "trvbase.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const int kWrite = 16384;

struct Suite {
    const char* name;
    unsigned char code;
    const char* cipher;  // libcrypto's names
    const char* digest;
    int macSize;
    int block;  // 0 for a stream cipher
};

const Suite kSuites[] = {
    {"04", 0x04, "RC4", "MD5", 16, 0},
    {"0A", 0x0A, "DES-EDE3-CBC", "SHA1", 20, 8},
};

int sink(int, void*, int length) { return length; }

// The writing side of an established TLS 1.0 connection under a fixed
// master secret.
class Writer {
public:
    explicit Writer(const Suite& suite) : state(SSLV3_Create(-1, SSL_PROTOCOL_TLSV1))
    {
        SSLState& s = *state;
        s.md5 = MD_CreateContext(nullptr, SSL_MD_MD5);
        s.sha1 = MD_CreateContext(nullptr, SSL_MD_SHA1);
        s.sessionStore = static_cast<SSLSessionStore*>(trv_calloc(1, sizeof(SSLSessionStore), nullptr));
        s.sessionStore->session = new SSLSession(SSL_SESSION_V3);
        s.sessionStore->newSession = 1;
        s.versionMajor = 3;
        s.versionMinor = 1;
        std::memset(s.clientRandom, 0xC1, sizeof s.clientRandom);
        std::memset(s.serverRandom, 0x5E, sizeof s.serverRandom);
        const unsigned char master[48] = {0x4D};
        StoreMasterKey(s.sessionStore, master, sizeof master);
        const unsigned char code[2] = {0, suite.code};
        s.isServer = 1;
        ok = SetPendingCipherSpec(code, &s.pendingSpec) == 0 && UpdateWriteKey(state) == 0;
        s.hsState = SSL_HS_ESTABLISHED;
        s.writeFunction = &sink;
    }
    ~Writer() { SSLV3_Destroy(state, 1); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    SSLState* const state;
    bool ok = false;
};

void ours(benchmark::State& bench, const Suite& suite)
{
    Writer w(suite);
    const std::vector<char> data(kWrite, 'd');
    if (!w.ok) {
        bench.SkipWithError("no write keys");
        return;
    }
    for (auto _ : bench) {
        if (SSLV3_Write(w.state, data.data(), kWrite, SSL_CT_APPLICATION_DATA) != kWrite) {
            bench.SkipWithError("write failed");
            break;
        }
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * kWrite);
}

// libcrypto's contexts as a user keeps them: the HMAC key and the cipher
// key set once, each record's MAC started again on the kept key.
class Anchor {
public:
    explicit Anchor(const Suite& suite)
        : m_suite(suite),
          m_libctx(OSSL_LIB_CTX_new()),
          m_default(OSSL_PROVIDER_load(m_libctx, "default")),
          m_legacy(OSSL_PROVIDER_load(m_libctx, "legacy")),
          m_cipher(EVP_CIPHER_fetch(m_libctx, suite.cipher, nullptr)),
          m_mac(EVP_MAC_fetch(m_libctx, "HMAC", nullptr)),
          m_cipherCtx(EVP_CIPHER_CTX_new()),
          m_macCtx(m_mac != nullptr ? EVP_MAC_CTX_new(m_mac) : nullptr),
          m_out(kWrite + 2 * (5 + 64))
    {
        unsigned char key[24], iv[8], secret[20];
        std::memset(key, 0x4B, sizeof key);
        std::memset(iv, 0x17, sizeof iv);
        std::memset(secret, 0x53, sizeof secret);
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(suite.digest), 0),
            OSSL_PARAM_construct_end()};
        ok = m_cipher != nullptr && m_macCtx != nullptr &&
             EVP_EncryptInit_ex2(m_cipherCtx, m_cipher, key, suite.block != 0 ? iv : nullptr, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_padding(m_cipherCtx, 0) == 1 &&
             EVP_MAC_init(m_macCtx, secret, size_t(suite.macSize), params) == 1;
    }
    ~Anchor()
    {
        EVP_MAC_CTX_free(m_macCtx);
        EVP_CIPHER_CTX_free(m_cipherCtx);
        EVP_MAC_free(m_mac);
        EVP_CIPHER_free(m_cipher);
        OSSL_PROVIDER_unload(m_legacy);
        OSSL_PROVIDER_unload(m_default);
        OSSL_LIB_CTX_free(m_libctx);
    }
    Anchor(const Anchor&) = delete;
    Anchor& operator=(const Anchor&) = delete;

    // The records of one write, as ours cuts it.
    bool write(const unsigned char* data, int length)
    {
        const int largest = 16384 - m_suite.block - m_suite.macSize;
        unsigned char* out = m_out.data();
        for (int done = 0; done < length;) {
            const int n = std::min(largest, length - done);
            const int written = record(data + done, n, out);
            if (written < 0)
                return false;
            out += written;
            done += n;
        }
        return true;
    }

    bool ok = false;

private:
    int record(const unsigned char* fragment, int length, unsigned char* out)
    {
        const int unpadded = length + m_suite.macSize;
        const int padding = m_suite.block != 0 ? m_suite.block - unpadded % m_suite.block : 0;
        const int body = unpadded + padding;
        unsigned char header[13];
        for (int i = 0; i < 8; ++i)
            header[i] = static_cast<unsigned char>(m_sequence >> (56 - 8 * i));
        ++m_sequence;
        header[8] = 23;
        header[9] = 3;
        header[10] = 1;
        header[11] = static_cast<unsigned char>(length >> 8);
        header[12] = static_cast<unsigned char>(length);
        std::memcpy(out, header + 8, 3);
        out[3] = static_cast<unsigned char>(body >> 8);
        out[4] = static_cast<unsigned char>(body);
        unsigned char* bytes = out + 5;
        std::memcpy(bytes, fragment, size_t(length));
        size_t macLength = 0;
        if (EVP_MAC_init(m_macCtx, nullptr, 0, nullptr) != 1 || EVP_MAC_update(m_macCtx, header, sizeof header) != 1 ||
            EVP_MAC_update(m_macCtx, bytes, size_t(length)) != 1 ||
            EVP_MAC_final(m_macCtx, bytes + length, &macLength, size_t(m_suite.macSize)) != 1)
            return -1;
        std::memset(bytes + unpadded, padding - 1, size_t(padding));
        int outLength = 0;
        if (EVP_EncryptUpdate(m_cipherCtx, bytes, &outLength, bytes, body) != 1)
            return -1;
        return 5 + body;
    }

    const Suite& m_suite;
    OSSL_LIB_CTX* m_libctx;
    OSSL_PROVIDER* m_default;
    OSSL_PROVIDER* m_legacy;
    EVP_CIPHER* m_cipher;
    EVP_MAC* m_mac;
    EVP_CIPHER_CTX* m_cipherCtx;
    EVP_MAC_CTX* m_macCtx;
    std::vector<unsigned char> m_out;
    uint64_t m_sequence = 0;
};

void anchor(benchmark::State& bench, const Suite& suite)
{
    Anchor a(suite);
    const std::vector<unsigned char> data(kWrite, 'd');
    if (!a.ok) {
        bench.SkipWithError("libcrypto set-up failed");
        return;
    }
    for (auto _ : bench) {
        if (!a.write(data.data(), kWrite)) {
            bench.SkipWithError("libcrypto write failed");
            break;
        }
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * kWrite);
}

// Keeps each case's median and shows nothing, so that the ratios come first.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                failed = true;
            else if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv)
{
    for (const Suite& suite : kSuites) {
        const std::string name = suite.name;
        benchmark::RegisterBenchmark(("ours/" + name).c_str(), [&suite](benchmark::State& s) { ours(s, suite); })
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("libcrypto/" + name).c_str(),
                                     [&suite](benchmark::State& s) { anchor(s, suite); })
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    // Repetitions of ours and of libcrypto's take turns, so that a change of
    // the machine's load falls on both; a flag given later overrides.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.failed || reporter.medians.empty())
        return 1;
    for (const Suite& suite : kSuites) {
        const std::string name = suite.name;
        const double mine = reporter.medians["ours/" + name];
        const double theirs = reporter.medians["libcrypto/" + name];
        if (mine > 0)
            std::printf("suite %s, 16 KiB writes, libcrypto time / ours: %.3f\n", suite.name, theirs / mine);
    }
    for (const auto& [name, time] : reporter.medians)
        std::printf("  %-14s %10.0f ns a write (%.0f MB/s)\n", name.c_str(), time, kWrite / time * 1e3);
    benchmark::Shutdown();
    return 0;
}
