// Chain validation beside OpenSSL used as its users use it: an X509_STORE
// holding the trust anchor and the CRLs, loaded once and kept across
// calls, and X509_verify_cert with X509_V_FLAG_CRL_CHECK and
// X509_V_FLAG_CRL_CHECK_ALL over the caller's decoded end entity, the CA
// as the untrusted certificate, as a TLS peer sends it.  On our side the
// PKIX validator of TRVValidator::create, kept across calls, over
// in-memory sources (the anchor the one trust point, the CRLs by issuer),
// asked for the given chain (validateCertificateChain) and for the chain
// built from the end entity with the CA among the caller's certificates,
// as the secure-socket library hands on a peer's (validateCertificate);
// OpenSSL builds the path either way.
//
// Two workloads: PKITS 4.1.1 in its SHA-1 edition (root, GoodCA, end
// entity, the root's and GoodCA's CRLs) again and again, and 1,000
// distinct end entities under one CA (make-leaves.sh), taken in turn.
// The repetitions are interleaved and the medians compared; the headline
// is OpenSSL's time over ours, so above 1 we are the faster.
#include "benchmedians.h"
#include "memorysource.h"
#include "trvcmsglobal.h"

#include <benchmark/benchmark.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

TRVCMSGlobal s_cmsGlobal;

struct Workload {
    fixture::Bytes anchor, ca;
    std::vector<fixture::Bytes> leaves, crls;
};

fixture::Bytes pkits(const std::string& kind, const std::string& name, const char* suffix)
{
    return fixture::readBytes(std::string(TRV_PKITS_SHA1_DIR) + "/" + kind + "/" + name + suffix);
}

fixture::Bytes onePem(const std::string& file, const char* label)
{
    const auto blocks = fixture::readPem(file, label);
    return blocks.empty() ? fixture::Bytes() : blocks[0];
}

const Workload& sameChain()
{
    static const Workload w{pkits("certs", "TrustAnchorRootCertificate", ".crt"), pkits("certs", "GoodCACert", ".crt"),
                            {pkits("certs", "ValidCertificatePathTest1EE", ".crt")},
                            {pkits("crls", "TrustAnchorRootCRL", ".crl"), pkits("crls", "GoodCACRL", ".crl")}};
    return w;
}

const Workload& distinctLeaves()
{
    static const Workload w{onePem(std::string(TRV_BENCH_LEAVES_DIR) + "/root.pem", "CERTIFICATE"),
                            onePem(std::string(TRV_BENCH_LEAVES_DIR) + "/ca.pem", "CERTIFICATE"),
                            fixture::readPem(std::string(TRV_BENCH_LEAVES_DIR) + "/leaves.pem", "CERTIFICATE"),
                            {onePem(std::string(TRV_BENCH_LEAVES_DIR) + "/crl-root.pem", "X509 CRL"),
                             onePem(std::string(TRV_BENCH_LEAVES_DIR) + "/crl-ca.pem", "X509 CRL")}};
    return w;
}

std::unique_ptr<x509_certificate> ours(const fixture::Bytes& der)
{
    auto cert = std::make_unique<x509_certificate>();
    r_buffer_t view(der.data(), der.size());
    cert->read(view);
    return cert;
}

// Our validator over the workload's sources and the caller's decoded
// certificates: root, CA and each end entity.
struct Ours {
    valtest::MemorySource trust, crls;
    std::unique_ptr<TRVValidator> validator;
    std::unique_ptr<x509_certificate> anchor, ca;
    TRVASNCertificateContainer sent{OWNERSHIP_NOT_OWNED};   // the peer's CA
    std::vector<std::unique_ptr<x509_certificate> > leaves;

    explicit Ours(const Workload& w) : anchor(ours(w.anchor)), ca(ours(w.ca))
    {
        trust.store().certificates.push_back(w.anchor);
        crls.store().crls = w.crls;
        validator = valtest::makeValidator(true, {&trust}, {}, {&crls});
        sent.push_back(ca.get());
        for (const auto& der : w.leaves)
            leaves.push_back(ours(der));
    }
    int chain(size_t i)
    {
        TRVASNCertificateContainer path(OWNERSHIP_NOT_OWNED);
        path.push_back(anchor.get());
        path.push_back(ca.get());
        path.push_back(leaves[i].get());
        return validator->validateCertificateChain(path);
    }
    int build(size_t i) { return validator->validateCertificate(*leaves[i], &sent); }
};

template <class T, class F>
T* decoded(const fixture::Bytes& der, F d2i)
{
    const unsigned char* p = der.data();
    return d2i(nullptr, &p, static_cast<long>(der.size()));
}

// OpenSSL's store, kept: the anchor and the CRLs decoded and added once.
struct Theirs {
    X509_STORE* store = X509_STORE_new();
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    std::vector<X509*> leaves;

    explicit Theirs(const Workload& w)
    {
        X509* anchor = decoded<X509>(w.anchor, d2i_X509);
        X509_STORE_add_cert(store, anchor);
        X509_free(anchor);
        for (const auto& der : w.crls) {
            X509_CRL* crl = decoded<X509_CRL>(der, d2i_X509_CRL);
            X509_STORE_add_crl(store, crl);
            X509_CRL_free(crl);
        }
        X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
        sk_X509_push(untrusted, decoded<X509>(w.ca, d2i_X509));
        for (const auto& der : w.leaves)
            leaves.push_back(decoded<X509>(der, d2i_X509));
    }
    ~Theirs()
    {
        for (X509* leaf : leaves)
            X509_free(leaf);
        sk_X509_pop_free(untrusted, X509_free);
        X509_STORE_free(store);
    }
    Theirs(const Theirs&) = delete;
    Theirs& operator=(const Theirs&) = delete;

    bool verify(size_t i)
    {
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, store, leaves[i], untrusted);
        const int ok = X509_verify_cert(ctx);
        X509_STORE_CTX_free(ctx);
        return ok == 1;
    }
};

template <class Call>
void loop(benchmark::State& state, size_t count, Call call)
{
    for (size_t i = 0; i < count; ++i)
        if (!call(i)) {
            state.SkipWithError("a path of the workload is refused");
            return;
        }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(call(i));
        i = i + 1 == count ? 0 : i + 1;
    }
}

void trvChain(benchmark::State& state, const Workload& w)
{
    Ours o(w);
    loop(state, w.leaves.size(), [&](size_t i) { return o.chain(i) == 0; });
}

void trvBuild(benchmark::State& state, const Workload& w)
{
    Ours o(w);
    loop(state, w.leaves.size(), [&](size_t i) { return o.build(i) == 0; });
}

void openssl(benchmark::State& state, const Workload& w)
{
    Theirs t(w);
    loop(state, w.leaves.size(), [&](size_t i) { return t.verify(i); });
}

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times.add(run.run_name.function_name, run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    BenchMedians times;
};

}  // namespace

int main(int argc, char** argv)
{
    const struct {
        const char* name;
        const Workload& (*workload)();
    } workloads[] = {{"PKITS-4.1.1", sameChain}, {"1000-leaves", distinctLeaves}};
    for (const auto& w : workloads) {
        const Workload& data = w.workload();
        const std::string n = w.name;
        benchmark::RegisterBenchmark(("openssl-kept-store/" + n).c_str(), openssl, data)->Repetitions(15);
        benchmark::RegisterBenchmark(("trv-chain/" + n).c_str(), trvChain, data)->Repetitions(15);
        benchmark::RegisterBenchmark(("trv-build/" + n).c_str(), trvBuild, data)->Repetitions(15);
    }
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nOpenSSL with its store kept / trv, medians (above 1: trv is faster):\n");
    for (const auto& w : workloads) {
        const std::string n = w.name;
        const double theirs = reporter.times.median("openssl-kept-store/" + n);
        const double chain = reporter.times.median("trv-chain/" + n);
        const double build = reporter.times.median("trv-build/" + n);
        if (theirs > 0 && chain > 0 && build > 0)
            std::printf("  %-12s validateCertificateChain %.3f   validateCertificate %.3f\n", w.name, theirs / chain,
                        theirs / build);
    }
    benchmark::Shutdown();
    return 0;
}
