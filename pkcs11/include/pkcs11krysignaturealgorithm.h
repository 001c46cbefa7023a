/*
 * PKCS11KRYSignatureAlgorithm: MD5-with-RSA and SHA-1-with-RSA signatures
 * (PKCS #1 v1.5) made on the token with a key that stays there, and the
 * raw RSA PKCS #1 signature of data signed unchanged.
 *
 * A token that offers CKM_MD5_RSA_PKCS or CKM_SHA1_RSA_PKCS hashes and
 * signs in one mechanism.  Otherwise the data is hashed in software (the
 * default provider), also when it comes in parts, and the DER DigestInfo is
 * signed with CKM_RSA_PKCS at the end; the signature bytes are the same
 * either way.  Everything of that path that can fail (the digest, the
 * DigestInfo, the key lookup) runs before C_SignInit, and an operation that
 * fails after its C_SignInit is ended before the exception leaves: the slot
 * has one session, and an operation left active there would refuse every
 * later C_SignInit.
 *
 * signData holds the slot mutex from its first Cryptoki call to its last,
 * so one-shot signatures of many threads through handles of one slot never
 * interleave.  The multi-part form (signDataInit, signDataUpdate,
 * signDataFinal) holds no slot lock while the token hashes the parts: on
 * one slot, multi-part operations must not interleave with each other or
 * with one-shot operations; a caller that shares the slot between threads
 * serialises the whole sequence itself.
 */
#ifndef PKCS11KRYSIGNATUREALGORITHM_H
#define PKCS11KRYSIGNATUREALGORITHM_H

#include "pkcs11tokenkey.h"
#include "pkcs11types.h"
#include "trvkrydigestalgorithm.h"
#include "trvkrysignaturealgorithm.h"

#include <memory>

class SlotManager;

class PKCS11KRYSignatureAlgorithm : public TRVKRYSignatureAlgorithm
{
public:
    enum DigestType : unsigned char {
        DIGEST_MD5 = 0,
        DIGEST_SHA1 = 1,
        DIGEST_NONE = 2  // the data is signed as it is
    };

    // 577004 for a key of another token, 577005 for a key record without an
    // object id, 571004 for another digest type.
    PKCS11KRYSignatureAlgorithm(unsigned char digestType, const SlotManager& slot, const TRVKRYKey& key);
    ~PKCS11KRYSignatureAlgorithm() override;

    TRV_DECLARE_IDENTITY();

    TRVBuffer signData(const r_buffer_t& data) override;
    void signDataInit() override;
    void signDataUpdate(const r_buffer_t& data) override;
    TRVBuffer signDataFinal() override;

private:
    CK_MECHANISM_TYPE chooseMechanism();
    void startCollecting();
    TRVBuffer collected();
    // C_SignInit with CKM_RSA_PKCS, then C_Sign, under the slot mutex.
    TRVBuffer signOnce(const TRVBuffer& input);

    unsigned char m_digestType;
    PKCS11TokenKey m_key;
    // Set by an init that chose CKM_RSA_PKCS.
    bool m_wrapInDigestInfo;
    // Between such an init and its final: the parts are collected in
    // software (hashed by m_digest, or kept in m_parts for DIGEST_NONE)
    // and signed as one at the end.
    bool m_collecting;
    std::unique_ptr<TRVKRYDigestAlgorithm> m_digest;
    TRVBuffer m_parts;
    CK_OBJECT_HANDLE m_object;
};

#endif
