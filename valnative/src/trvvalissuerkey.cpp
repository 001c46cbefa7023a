/*
 * Checks signatures made with one issuer's key and keeps the costly set-up for reuse. verifies
 * converts the key on first use, then asks verifier for an object that fits the algorithm and
 * factory, which is built only when none is kept.
 */
#include "trvvalissuerkey.h"

#include "asn_bitstring.h"
#include "subjectpublickeyinfo.h"
#include "trvasnutility.h"
#include "trvkryutility.h"

TRVValIssuerKey::TRVValIssuerKey(const SubjectPublicKeyInfo& key) : m_info(key) {}

TRVValIssuerKey::~TRVValIssuerKey() {}

bool TRVValIssuerKey::verifies(const AlgorithmIdentifier& algorithm, const r_buffer_t& data,
                               const asn_bitstring& signature, const TRVKRYAlgorithmFactory* factory)
{
    // The flag is set after the conversion returns, so if that throws, the next call tries again.
    if (!m_converted) {
        m_key = TRVKRYUtility::convertPublicKey(m_info);
        m_converted = true;
    }
    const TRVBuffer value = TRVKRYUtility::convertBitString(signature);
    return verifier(algorithm, factory).verifyData(data, value.get());
}

TRVKRYVerificationAlgorithm& TRVValIssuerKey::verifier(const AlgorithmIdentifier& algorithm,
                                                       const TRVKRYAlgorithmFactory* factory)
{
    const TRVBuffer id = TRVASNUtility::getDEREncoding(algorithm.algorithm);
    for (const Verifier& kept : m_verifiers)
        if (kept.factory == factory && kept.algorithm == id)
            return *kept.object;
    std::unique_ptr<TRVKRYVerificationAlgorithm> object(
        TRVKRYUtility::newVerificationAlgorithm(m_key, algorithm, factory));
    m_verifiers.push_back(Verifier{id, factory, std::move(object)});
    // The object sits behind a pointer, so this reference stays good when m_verifiers grows.
    return *m_verifiers.back().object;
}
