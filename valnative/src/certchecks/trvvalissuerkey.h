/*
 * TRVValIssuerKey: the public key of a certificate on a path as it checks
 * what the certificate issued (the certificate below it, the revocation
 * lists for that one).  The key is converted on first use and each
 * signature algorithm gets one verification object from the factory, kept
 * for the key's life, so the provider imports the key once per algorithm.
 * A key belongs to the wrapper of one validation request and ends with it.
 *
 * The converted key itself is kept across requests by the exact bytes of
 * its SubjectPublicKeyInfo, as a CA's key is met again by each request.
 *
 * Signatures that verified are remembered across requests by their exact
 * key, algorithm, signature and signed bytes (trvbytecache.h), so the
 * same certificate or list is not verified again; a failure is never
 * remembered.
 */
#ifndef TRVVALISSUERKEY_H
#define TRVVALISSUERKEY_H

#include "trvbuffer.h"
#include "trvkrykey.h"
#include "trvkryverificationalgorithm.h"

#include <memory>
#include <string>
#include <vector>

class AlgorithmIdentifier;
class asn_object;
class asn_bitstring;
class SubjectPublicKeyInfo;
class TRVKRYAlgorithmFactory;

class TRVValIssuerKey {
public:
    // The key, and its bytes as read, must outlive this object.
    TRVValIssuerKey(const SubjectPublicKeyInfo& key, const r_buffer_t& keyBytes);
    ~TRVValIssuerKey();
    TRVValIssuerKey(const TRVValIssuerKey&) = delete;
    TRVValIssuerKey& operator=(const TRVValIssuerKey&) = delete;

    // Whether the signature of a certificate or list verifies under the key
    // by its algorithm's OID, as TRVKRYUtility::verifyData chooses; raises
    // as it does (an unknown algorithm or key type, a declining factory).
    // signedObject's read elements key the remembered signatures.
    bool verifies(const asn_object& signedObject, const AlgorithmIdentifier& algorithm,
                  const asn_bitstring& signature, const TRVKRYAlgorithmFactory* factory);

private:
    struct Verifier {
        std::string algorithm;   // the contents octets of the OID
        const TRVKRYAlgorithmFactory* factory;
        std::unique_ptr<TRVKRYVerificationAlgorithm> object;
    };

    TRVKRYVerificationAlgorithm& verifier(const AlgorithmIdentifier& algorithm, const TRVKRYAlgorithmFactory* factory);

    const SubjectPublicKeyInfo& m_info;
    const r_buffer_t m_infoBytes;
    // Held by value: the key type is not meant to be deleted through a
    // pointer (its one virtual slot is dump).
    TRVKRYKey m_key;
    bool m_converted = false;
    std::vector<Verifier> m_verifiers;
};

#endif
