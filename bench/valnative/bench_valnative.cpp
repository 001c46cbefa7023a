// PKITS 4.1.1 (Valid Signatures Test1: root, GoodCA, end entity, with the
// root's and GoodCA's CRLs) in its SHA-1 edition, each iteration one whole
// chain validation with revocation checks of every certificate below the
// anchor.  "trv" asks the PKIX validator of TRVValidator::create over
// in-memory sources (the anchor as trust point, the CRLs by issuer);
// "openssl" runs X509_verify_cert with X509_V_FLAG_CRL_CHECK and
// X509_V_FLAG_CRL_CHECK_ALL.  The repetitions of both are interleaved; the
// medians are compared.
//
// Both sides start each iteration from the same inputs in the same form:
// the path below the anchor decoded once beforehand (the caller's objects),
// the anchor and the CRLs as DER.  Our sources decode the anchor and each
// CRL they answer with on every request, so the OpenSSL side decodes them
// in its loop too and hands them to the context as its trusted stack and
// its CRLs.  "openssl-predecoded" (a store of objects decoded once, whose
// keys and extension caches outlive the iterations) is shown beside it and
// stays out of the ratio.
#include "benchmedians.h"
#include "memorysource.h"
#include "trvcmsglobal.h"

#include <benchmark/benchmark.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

TRVCMSGlobal s_cmsGlobal;

const char* const kPath[] = {"TrustAnchorRootCertificate", "GoodCACert", "ValidCertificatePathTest1EE"};
const char* const kCrls[] = {"TrustAnchorRootCRL", "GoodCACRL"};

fixture::Bytes file(const std::string& kind, const std::string& name, const char* suffix)
{
    return fixture::readBytes(std::string(TRV_PKITS_SHA1_DIR) + "/" + kind + "/" + name + suffix);
}

void trv(benchmark::State& state)
{
    valtest::MemorySource trust;
    trust.store().certificates.push_back(file("certs", kPath[0], ".crt"));
    valtest::MemorySource crls;
    for (const char* c : kCrls)
        crls.store().crls.push_back(file("crls", c, ".crl"));
    const auto validator = valtest::makeValidator(true, {&trust}, {}, {&crls});
    TRVASNCertificateContainer chain(OWNERSHIP_OWNED);
    for (const char* n : kPath) {
        auto cert = std::make_unique<x509_certificate>();
        const fixture::Bytes der = file("certs", n, ".crt");
        r_buffer_t view(der.data(), der.size());
        cert->read(view);
        chain.push_back(cert.release());
    }
    if (validator->validateCertificateChain(chain) != 0)
        state.SkipWithError("the PKIX validator refuses 4.1.1");
    for (auto _ : state)
        benchmark::DoNotOptimize(validator->validateCertificateChain(chain));
}

template <class T, class F>
T* decoded(const fixture::Bytes& der, F d2i)
{
    const unsigned char* p = der.data();
    return d2i(nullptr, &p, static_cast<long>(der.size()));
}

// One verification of the leaf over the untrusted GoodCA, the anchor and
// the CRLs in the given store, or (store null) decoded from DER now.
struct OpenSSLInputs {
    fixture::Bytes anchorDer;
    std::vector<fixture::Bytes> crlDers;
    X509* ca = nullptr;
    X509* leaf = nullptr;
    STACK_OF(X509)* untrusted = nullptr;

    OpenSSLInputs() : anchorDer(file("certs", kPath[0], ".crt"))
    {
        for (const char* c : kCrls)
            crlDers.push_back(file("crls", c, ".crl"));
        ca = decoded<X509>(file("certs", kPath[1], ".crt"), d2i_X509);
        leaf = decoded<X509>(file("certs", kPath[2], ".crt"), d2i_X509);
        untrusted = sk_X509_new_null();
        sk_X509_push(untrusted, ca);
    }
    ~OpenSSLInputs()
    {
        sk_X509_free(untrusted);
        X509_free(leaf);
        X509_free(ca);
    }
    OpenSSLInputs(const OpenSSLInputs&) = delete;
    OpenSSLInputs& operator=(const OpenSSLInputs&) = delete;
};

const unsigned long kCrlFlags = X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL;

int verifyDecodingNow(X509_STORE* empty, const OpenSSLInputs& in)
{
    X509* anchor = decoded<X509>(in.anchorDer, d2i_X509);
    STACK_OF(X509)* trusted = sk_X509_new_null();
    sk_X509_push(trusted, anchor);
    STACK_OF(X509_CRL)* crls = sk_X509_CRL_new_null();
    for (const fixture::Bytes& der : in.crlDers)
        sk_X509_CRL_push(crls, decoded<X509_CRL>(der, d2i_X509_CRL));
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, empty, in.leaf, in.untrusted);
    X509_STORE_CTX_set0_trusted_stack(ctx, trusted);
    X509_STORE_CTX_set0_crls(ctx, crls);
    X509_STORE_CTX_set_flags(ctx, kCrlFlags);
    const int ok = X509_verify_cert(ctx);
    X509_STORE_CTX_free(ctx);
    sk_X509_CRL_pop_free(crls, X509_CRL_free);
    sk_X509_pop_free(trusted, X509_free);
    return ok;
}

void openssl(benchmark::State& state)
{
    const OpenSSLInputs in;
    X509_STORE* empty = X509_STORE_new();
    if (verifyDecodingNow(empty, in) != 1)
        state.SkipWithError("openssl refuses 4.1.1");
    for (auto _ : state)
        benchmark::DoNotOptimize(verifyDecodingNow(empty, in));
    X509_STORE_free(empty);
}

void opensslPredecoded(benchmark::State& state)
{
    const OpenSSLInputs in;
    X509_STORE* store = X509_STORE_new();
    X509* anchor = decoded<X509>(in.anchorDer, d2i_X509);
    X509_STORE_add_cert(store, anchor);
    for (const fixture::Bytes& der : in.crlDers) {
        X509_CRL* crl = decoded<X509_CRL>(der, d2i_X509_CRL);
        X509_STORE_add_crl(store, crl);
        X509_CRL_free(crl);
    }
    X509_STORE_set_flags(store, kCrlFlags);
    const auto verify = [&] {
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, store, in.leaf, in.untrusted);
        const int ok = X509_verify_cert(ctx);
        X509_STORE_CTX_free(ctx);
        return ok;
    };
    if (verify() != 1)
        state.SkipWithError("openssl refuses 4.1.1");
    for (auto _ : state)
        benchmark::DoNotOptimize(verify());
    X509_free(anchor);
    X509_STORE_free(store);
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
    double median(const std::string& name) { return times.median(name); }
    BenchMedians times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("trv/PKITS-4.1.1", trv)->Repetitions(15);
    benchmark::RegisterBenchmark("openssl/PKITS-4.1.1", openssl)->Repetitions(15);
    benchmark::RegisterBenchmark("openssl-predecoded/PKITS-4.1.1", opensslPredecoded)->Repetitions(15);
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.median("trv/PKITS-4.1.1");
    const double theirs = reporter.median("openssl/PKITS-4.1.1");
    if (ours > 0)
        std::printf("\nPKITS 4.1.1 with CRLs, median openssl / trv: %.3f\n", theirs / ours);
    const double predecoded = reporter.median("openssl-predecoded/PKITS-4.1.1");
    if (ours > 0 && predecoded > 0)
        std::printf("(OpenSSL over a store decoded once, outside the ratio: %.3f)\n", predecoded / ours);
    benchmark::Shutdown();
    return 0;
}
