// TRVKRYUtility: signatures over data and certificates, chosen by the OID
// of the signature algorithm.  Only the OID is compared; the algorithm's
// parameters (absent, NULL or anything else) are never looked at.
#include "trvkryutility.h"

#include "asn_bitstring.h"
#include "privatekeyinfo.h"
#include "subjectpublickeyinfo.h"
#include "trvasnutility.h"
#include "trvbytecache.h"
#include "trvkryutilityimpl.h"
#include "trvtracescope.h"
#include "x509_certificate.h"

#include <cstdint>
#include <string>
#include <typeinfo>

using namespace trvkryutility;

namespace {

using Factory = TRVKRYAlgorithmFactory;

struct SignatureRow {
    const TRVASNOID::arc_t* arcs;
    unsigned count;
    TRVBuffer (*sign)(const TRVKRYKey&, const r_buffer_t&, const Factory*);
    bool (*verify)(const TRVKRYKey&, const r_buffer_t&, const r_buffer_t&, const Factory*);
    TRVKRYVerificationAlgorithm* (Factory::*makeVerifier)(const TRVKRYKey&) const;
};

template <size_t N>
constexpr SignatureRow row(const TRVASNOID::arc_t (&arcs)[N], decltype(SignatureRow::sign) sign,
                           decltype(SignatureRow::verify) verify, decltype(SignatureRow::makeVerifier) makeVerifier)
{
    return {arcs, N, sign, verify, makeVerifier};
}

// Tried in this order; the first match wins.
const SignatureRow kSignatures[] = {
    row(TRVASNOID::VALUE_MD2WithRSASignature, &TRVKRYUtility::signData_MD2WithRSA,
        &TRVKRYUtility::verifyData_MD2WithRSA, &Factory::make_MD2WithRSA_VerificationAlgorithm),
    row(TRVASNOID::VALUE_MD5WithRSASignature, &TRVKRYUtility::signData_MD5WithRSA,
        &TRVKRYUtility::verifyData_MD5WithRSA, &Factory::make_MD5WithRSA_VerificationAlgorithm),
    row(TRVASNOID::VALUE_SHA1WithRSASignature, &TRVKRYUtility::signData_SHA1WithRSA,
        &TRVKRYUtility::verifyData_SHA1WithRSA, &Factory::make_SHA1WithRSA_VerificationAlgorithm),
    row(TRVASNOID::VALUE_SHA1WithDSASignature, &TRVKRYUtility::signData_SHA1WithDSA,
        &TRVKRYUtility::verifyData_SHA1WithDSA, &Factory::make_SHA1WithDSA_VerificationAlgorithm),
};

const SignatureRow& signatureRow(const AlgorithmIdentifier& algorithm, int line)
{
    for (const SignatureRow& candidate : kSignatures)
        if (algorithm.algorithm.is_equal(candidate.arcs, candidate.count))
            return candidate;
    raise(line, TRVKRY_ERR_INVALID_ALGORITHM);
}

// Certificates whose signature verified, by the exact bytes checked and the
// kind of factory that checked them (validators check through duplicates
// of one factory, so its address would never repeat): a CA's own
// certificate is checked again for every certificate validated under it.
// Only successes are kept, and each is a pure function of its key, so a hit
// changes nothing but time.
TRVByteCache<bool>& verifiedCertificates()
{
    static TRVByteCache<bool> cache(1024, 8u << 20);
    return cache;
}

void appendField(std::string& key, const r_buffer_t& field)
{
    const uint32_t n = static_cast<uint32_t>(field.length);
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    key.append(reinterpret_cast<const char*>(field.data), field.length);
}

std::string signatureKey(const x509_certificate& certificate, const x509_certificate& issuer,
                         const r_buffer_t& signedPart, const Factory* factory)
{
    const TRVBuffer issuerKey = TRVASNUtility::getDEREncoding(issuer.tbsCertificate.subjectPublicKeyInfo);
    const TRVBuffer algorithm = TRVASNUtility::getDEREncoding(certificate.signatureAlgorithm);
    const TRVBuffer signature = TRVASNUtility::getDEREncoding(certificate.signature);
    std::string key(typeid(*factory).name());
    key.push_back('\0');
    for (const TRVBuffer* field : {&issuerKey, &algorithm, &signature})
        appendField(key, field->get());
    appendField(key, signedPart);
    return key;
}

}  // namespace

// The key and the signature algorithm are not matched here: a provider
// refuses a pair that does not fit.
void TRVKRYUtility::signData(const PrivateKeyInfo& privateKey, const AlgorithmIdentifier& signatureAlgorithm,
                             const r_buffer_t& data, asn_bitstring& signature, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "signData");
    const TRVKRYKey key = convertPrivateKey(privateKey);
    const SignatureRow& chosen = signatureRow(signatureAlgorithm, __LINE__);
    const TRVBuffer value = chosen.sign(key, data, factory);
    convertBitString(value.get(), signature);
}

// Both conversions come first, so an unsupported key is reported as such
// even when the signature algorithm is unknown too.
bool TRVKRYUtility::verifyData(const SubjectPublicKeyInfo& publicKey, const AlgorithmIdentifier& signatureAlgorithm,
                               const r_buffer_t& data, const asn_bitstring& signature, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "verifyData");
    const TRVKRYKey key = convertPublicKey(publicKey);
    const TRVBuffer value = convertBitString(signature);
    const SignatureRow& chosen = signatureRow(signatureAlgorithm, __LINE__);
    return chosen.verify(key, data, value.get(), factory);
}

TRVKRYVerificationAlgorithm* TRVKRYUtility::newVerificationAlgorithm(const TRVKRYKey& publicKey,
                                                                     const AlgorithmIdentifier& signatureAlgorithm,
                                                                     const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "newVerificationAlgorithm");
    const SignatureRow& chosen = signatureRow(signatureAlgorithm, __LINE__);
    const Factory& source = factory != nullptr ? *factory : *getDefaultAlgorithmFactory();
    TRVKRYVerificationAlgorithm* algorithm = (source.*chosen.makeVerifier)(publicKey);
    if (algorithm == nullptr)
        raise(__LINE__, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
    return algorithm;
}

// The certificate's outer signatureAlgorithm decides, not the copy inside
// its tbsCertificate.  Whatever goes wrong means "not signed by".
bool TRVKRYUtility::isSignedBy(const x509_certificate& certificate, const x509_certificate& issuer,
                               const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "isSignedBy");
    try {
        const TRVBuffer signedPart = TRVASNUtility::getDEREncoding(certificate.tbsCertificate);
        const Factory* checker = factory != nullptr ? factory : getDefaultAlgorithmFactory();
        TRVByteCache<bool>::Key key(signatureKey(certificate, issuer, signedPart.get(), checker));
        if (verifiedCertificates().find(key))
            return true;
        if (!verifyData(issuer.tbsCertificate.subjectPublicKeyInfo, certificate.signatureAlgorithm, signedPart.get(),
                        certificate.signature, factory))
            return false;
        verifiedCertificates().insert(std::move(key), std::make_shared<const bool>(true), sizeof(bool));
        return true;
    } catch (...) {
        return false;
    }
}

// Names are not compared: self-signed means the signature verifies under
// the certificate's own key.
bool TRVKRYUtility::isSelfSigned(const x509_certificate& certificate, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "isSelfSigned");
    return isSignedBy(certificate, certificate, factory);
}
