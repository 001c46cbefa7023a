// TRVKeyRecord: one own key of a key context, with its certificate chain
// in the form a Certificate message carries, its private-key operations
// and its validity and password checks.
//
// A key read from the key database is kept re-encrypted under a random
// nonce, and signatures decrypt a local copy that is wiped when the
// operation ends.  The key exchange, run on every full handshake, uses
// libcrypto's decoded form of the key instead, made once by init and wiped
// when the record goes: decoding the key each time cost more than the RSA
// operation.  No copy of the database password is kept, only an HMAC-SHA1
// of it under a random salt.
// A token key stays on its token, which performs its operations.
//
// Completed records are read-only and may be used by many connections at
// once.  A record whose completion failed keeps the code in initError.
#ifndef SSLKEY_H
#define SSLKEY_H

#include "encryptedprivatekeyinfo.h"
#include "trvbuffer.h"
#include "trvkrykey.h"
#include "trvssl.h"
#include "x509_certificate.h"

#include <memory>

class SSLRsaRawKey;
class TRVASNKeyRecord;
class TRVKeyCertItem;
class TRVKRYAlgorithmFactory;
class TRVVALManager;

class TRVKeyRecord {
public:
    // A key of the database; the record is owned from here on.
    explicit TRVKeyRecord(TRVASNKeyRecord* record);
    // A key on a token.
    explicit TRVKeyRecord(TRVKeyCertItem& item);
    ~TRVKeyRecord();
    TRVKeyRecord(const TRVKeyRecord&) = delete;
    TRVKeyRecord& operator=(const TRVKeyRecord&) = delete;

    // Complete the record; failures go to initError.  The manager serves
    // the chain building of these calls only.
    void init(TRVVALManager* manager, const TRVKRYAlgorithmFactory* factory, const char* password);
    void init_pkcs11(TRVVALManager* manager, const TRVKRYAlgorithmFactory* factory, const char* label);

    // 1 when now lies within the own certificate's validity and within the
    // window the CA certificates leave (both bounds inclusive).
    int getIsMyCertValid() const;
    int getIsMyCertValid(long now) const;
    // 1 for the database password of a database key, else 0.
    int getIsPasswordValid(const char* password) const;

    TRVBuffer RSAMD5_SignWithPrivate(const r_buffer_t& data) const;
    TRVBuffer RSAPKCS1_EncryptWithPrivate(const r_buffer_t& data) const;
    TRVBuffer RSAPKCS1_DecryptWithPrivate(const r_buffer_t& data, const TRVKRYKey* overrideKey) const;
    // Opens a PKCS #1 key-exchange block with the own key or the override
    // key: 0 and the message, or SSL_ERR_CRYPTO with message untouched for
    // a block that is not one (also one carrying the SSL 2.0 rollback
    // marker, when refuseRollback is set), decided without a path or trace
    // record of its own.  Raises only for failures that do not depend on
    // the block.
    int RSAPKCS1_OpenKeyExchange(const r_buffer_t& block, const TRVKRYKey* overrideKey, bool refuseRollback,
                                 TRVBuffer& message) const;
    // Opens an SSL 3.0 or TLS pre-master block with the own key or the
    // override key into 48 bytes, as ssl_pkcs1SelectPremaster says: 0, or
    // SSL_ERR_CRYPTO (premaster the fallback) only when a token fails or the
    // key is unusable; a bad block shows only in the bytes.  Raises only for
    // failures that do not depend on the block.
    int RSAPKCS1_OpenPremaster(const r_buffer_t& block, const TRVKRYKey* overrideKey, unsigned int hello,
                               unsigned int alternative, const unsigned char* fallback,
                               unsigned char* premaster) const;

    int getInitError() const { return initError; }
    const char* getSubjectDN() const { return text(subjectDN); }
    const char* getLabel() const { return text(label); }
    const unsigned char* getCertChain() const { return certChain.getValue(); }
    unsigned int getCertChainLength() const { return certChain.getLength(); }
    int getKeySizeInBits() const { return keySizeInBits; }
    trv_cert_data_element* getOwnCertData() const { return ownCertData; }
    unsigned int getOwnCertDataCount() const { return ownCertDataCount; }
    const trv_string_list* getChainSubjects() const { return chainSubjects; }
    long getNotBefore() const { return notBefore; }
    long getNotAfter() const { return notAfter; }
    long getCANotBefore() const { return caNotBefore; }
    long getCANotAfter() const { return caNotAfter; }
    bool isSoftware() const { return isSoftwareKey != 0; }

private:
    template <class Body>
    void completing(Body body);
    int tokenPremaster(const r_buffer_t& block, unsigned int hello, unsigned int alternative,
                       const unsigned char* fallback, unsigned char* premaster) const;
    void initNonce();
    void buildCertChain(const x509_certificate& certificate);
    void keepOwnCertData(const TRVBuffer& der);
    void setPasswordCheck(const TRVBuffer& password);
    TRVBuffer passwordMac(const TRVBuffer& password) const;
    template <class Operation>
    TRVBuffer withPrivateKey(Operation operation) const;
    static const char* text(const TRVBuffer& buffer)
    {
        return buffer.getLength() != 0 ? reinterpret_cast<const char*>(buffer.getValue()) : nullptr;
    }

    std::unique_ptr<TRVASNKeyRecord> keyRecord;
    TRVVALManager* validatorManager;
    const TRVKRYAlgorithmFactory* algorithmFactory;
    int initError;
    long notBefore;
    long notAfter;
    long caNotBefore;
    long caNotAfter;
    TRVBuffer label;
    TRVBuffer subjectDN;
    EncryptedPrivateKeyInfo protectedPrivateKey;
    int keySizeInBits;
    TRVBuffer certChain;
    x509_certificate certificate;
    TRVBuffer nonce;
    TRVKRYKey tokenPrivateKey;
    int isSoftwareKey;
    trv_string_list* chainSubjects;
    trv_cert_data_element* ownCertData;
    unsigned int ownCertDataCount;
    TRVBuffer passwordSalt;
    TRVBuffer passwordCheck;
    // The clear key as libcrypto holds it, decoded once for the key exchanges.
    std::unique_ptr<const SSLRsaRawKey> rawPrivateKey;
};

#endif
