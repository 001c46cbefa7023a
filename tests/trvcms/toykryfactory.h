// A toy provider for the algorithm contract: weak, simple algorithms with
// the buffering of real ones (a CBC block cipher that holds back partial
// blocks and, decrypting, the last block; a hex coder that holds back half a
// byte), plus switches that plant the faults the contract must catch.
// Nothing here is cryptography.
#ifndef TOYKRYFACTORY_H
#define TOYKRYFACTORY_H

#include "trvkryalgorithmfactory.h"
#include "trvkryexception.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace toykry {

using Bytes = std::vector<unsigned char>;

// Provides toy digests, ciphers, coders, signatures, generators and the factory that makes them,
// with faults that can be switched on. Input buffers are copied to Bytes, worked on there and
// handed back as TRVBuffer. The digest, cipher, hex decoder, signature and verifier carry state
// from Init through Update to Final. Encryption and decryption are thin wrappers over
// ToyBlockCipher, which needs init() before its first block, while signature and verification wrap
// a ToyDigest that starts with the key. ToyFactory passes its Faults to the digest, both ciphers
// and the verifier; the others have no switches.
inline Bytes bytesOf(const r_buffer_t& data)
{
    Bytes out(data.length);
    // A zero-length buffer may carry a null pointer, which memcpy must not be given even for no
    // bytes.
    if (data.length != 0)
        std::memcpy(out.data(), data.data, data.length);
    return out;
}

inline TRVBuffer bufferOf(const Bytes& bytes)
{
    // An empty result is passed as null with length 0, since data() of an empty vector may or may
    // not be null.
    return TRVBuffer(static_cast<unsigned int>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
}

[[noreturn]] inline void fail(const char* what)
{
    // __LINE__ expands here, so each failure reports the same position and only the text tells
    // them apart.
    throw TRVKRYException(TRVString("tests/trvcms/toykryfactory"), __LINE__, TRVKRY_ERR_INVALID_ALGORITHM,
                          TRVString(what));
}

// What to get wrong.
struct Faults
{
    // Read by ToyDigest alone; the ciphers' init() restarts regardless.
    bool initKeepsState = false;        // Init does not restart
    bool updateKeepsLastPiece = false;  // Update forgets earlier pieces
    bool forgetPadOnWholeBlocks = false;
    bool throwOnShortSignature = false;
    // Read in ToyBlockCipher::update when encrypting; decryption is unaffected.
    bool updateEmitsPartialBlock = false;  // emits bytes it must later change
    bool oneShotSkipsInit = false;         // the one-shot goes on from the state it finds
    bool inheritsInstanceName = false;     // names the interface, not its class

    // Not a fault: a cipher whose Update returns nothing and whose Final
    // returns all the output, as a provider may do.
    bool updateHoldsOutput = false;
};

// FNV-1a, 64 bits, big-endian.
class ToyDigest : public TRVKRYDigestAlgorithm
{
public:
    // The data starts out as the prefix, so a new digest can take Update without Init.
    // ToySignature and ToyVerification pass their key as the prefix.
    explicit ToyDigest(Faults faults = Faults(), Bytes prefix = Bytes())
        : m_faults(faults), m_prefix(prefix), m_data(prefix)
    {
    }

    TRVString getInstanceName() const override
    {
        return m_faults.inheritsInstanceName ? TRVKRYDigestAlgorithm::getInstanceName() : TRVString("ToyDigest");
    }

    TRVBuffer digestData(const r_buffer_t& data) override
    {
        // With the fault on, bytes of an unfinished Update sequence go into this digest too. After
        // a Final nothing is left over, so the fault does not show then.
        if (!m_faults.oneShotSkipsInit)
            digestDataInit();
        digestDataUpdate(data);
        return digestDataFinal();
    }
    void digestDataInit() override
    {
        if (!m_faults.initKeepsState)
            m_data = m_prefix;
    }
    void digestDataUpdate(const r_buffer_t& data) override
    {
        Bytes piece = bytesOf(data);
        // An empty piece does not trigger the fault, so a closing Update of length 0 leaves the
        // earlier data in place.
        if (m_faults.updateKeepsLastPiece && !piece.empty())
            m_data = m_prefix;
        m_data.insert(m_data.end(), piece.begin(), piece.end());
    }
    TRVBuffer digestDataFinal() override
    {
        // With no data and no prefix the loop does not run, and the result is this start value: cb
        // f2 9c e4 84 22 23 25. The multiplication wraps modulo 2^64, as unsigned arithmetic does.
        uint64_t h = 14695981039346656037ull;
        for (unsigned char b : m_data)
            h = (h ^ b) * 1099511628211ull;
        Bytes out(8);
        // Filled from the end: the lowest byte of h goes to out[7], then h moves down 8 bits for
        // out[6].
        for (int i = 7; i >= 0; --i, h >>= 8)
            out[i] = static_cast<unsigned char>(h);
        // Final restarts by itself, so initKeepsState shows only when Init comes after an Update
        // that had no Final.
        m_data = m_prefix;
        return bufferOf(out);
    }

private:
    Faults m_faults;
    Bytes m_prefix;
    Bytes m_data;
};

// CBC over the 8-byte "block cipher" x -> rotate(x xor key), PKCS #5 padding.
class ToyBlockCipher
{
public:
    static const size_t B = 8;

    // Key and IV must have at least B bytes, because the block functions index them without a
    // check; ToyFactory::usable sees to that. The chain stays empty until init(), so no block may
    // be processed before it.
    ToyBlockCipher(const Bytes& key, const Bytes& iv, bool padded, Faults faults)
        : m_key(key), m_iv(iv), m_padded(padded), m_faults(faults)
    {
    }

    void init()
    {
        // Also drops input and output left by a message that was abandoned or failed.
        m_chain = m_iv;
        m_pending.clear();
        m_held.clear();
    }

    Bytes update(const r_buffer_t& data, bool encrypt)
    {
        Bytes piece = bytesOf(data);
        m_pending.insert(m_pending.end(), piece.begin(), piece.end());
        // Decrypting with padding, the last whole block may be the padding.
        size_t keep = !encrypt && m_padded ? 1 : 0;
        Bytes out;
        // Padded decryption of 16 bytes: 16 >= 9 releases one block, then 8 >= 9 fails and the
        // last block waits for final(). Encryption has keep 0 and releases both blocks.
        while (m_pending.size() >= B + keep) {
            Bytes block(m_pending.begin(), m_pending.begin() + B);
            m_pending.erase(m_pending.begin(), m_pending.begin() + B);
            Bytes done = encrypt ? encryptBlock(block) : decryptBlock(block);
            out.insert(out.end(), done.begin(), done.end());
        }
        // The bytes go out as they came in and also stay pending. After 5 bytes the caller gets 5
        // raw bytes now and, with padding, their encrypted block again from Final.
        if (m_faults.updateEmitsPartialBlock && encrypt)
            out.insert(out.end(), m_pending.begin(), m_pending.end());
        if (m_faults.updateHoldsOutput) {
            // Appended, not assigned, because several updates may each produce output before Final
            // collects it.
            m_held.insert(m_held.end(), out.begin(), out.end());
            out.clear();
        }
        return out;
    }

    // Puts output held back by update() in front of the last block's, keeping message order. The
    // chain is not reset here, so the next message needs init().
    Bytes final(bool encrypt)
    {
        Bytes out = m_held;
        m_held.clear();
        Bytes rest = encrypt ? finalEncrypt() : finalDecrypt();
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }

private:
    Bytes finalEncrypt()
    {
        // With the fault on, input of whole blocks, or none at all, gets no padding block, and
        // finalDecrypt then has no valid padding to rely on.
        if (m_padded && !(m_faults.forgetPadOnWholeBlocks && m_pending.empty())) {
            // update() left fewer than 8 bytes, so pad is 1 to 8: 5 pending bytes get three bytes
            // of 3, and none pending get a full block of 8s.
            unsigned char pad = static_cast<unsigned char>(B - m_pending.size());
            // The equal arguments are a count and a value, not an iterator range.
            m_pending.insert(m_pending.end(), pad, pad);
        }
        // Only unpadded data can fail here, as padding always fills the block. Empty unpadded
        // input passes and gives no output.
        if (m_pending.size() % B != 0)
            fail("data is not a whole number of blocks");
        Bytes out;
        for (size_t at = 0; at < m_pending.size(); at += B) {
            Bytes done = encryptBlock(Bytes(m_pending.begin() + at, m_pending.begin() + at + B));
            out.insert(out.end(), done.begin(), done.end());
        }
        m_pending.clear();
        return out;
    }

    Bytes finalDecrypt()
    {
        // Without padding update() has already decrypted every whole block, so whatever remains is
        // a fragment.
        if (!m_padded) {
            if (!m_pending.empty())
                fail("data is not a whole number of blocks");
            return Bytes();
        }
        // Padded update() leaves 1 to 8 bytes once it has had input. Anything but 8 means the
        // input was empty or ended inside a block.
        if (m_pending.size() != B)
            fail("no padding block");
        Bytes last = decryptBlock(m_pending);
        m_pending.clear();
        unsigned char pad = last.back();
        // Checked before the loop below, where a pad above 8 would make B - pad wrap to a huge
        // index.
        if (pad == 0 || pad > B)
            fail("bad padding");
        // For pad 3 this compares last[5] to last[7], each of which must be 3.
        for (size_t i = B - pad; i < B; ++i)
            if (last[i] != pad)
                fail("bad padding");
        // A pad of 8 leaves an empty result: the block was padding only.
        last.resize(B - pad);
        return last;
    }

    Bytes encryptBlock(const Bytes& plain)
    {
        Bytes x(B);
        for (size_t i = 0; i < B; ++i)
            x[i] = plain[i] ^ m_chain[i] ^ m_key[i];
        Bytes c(B);
        // Rotates by three bytes: c[0] is x[3] and c[5] is x[0]. decryptBlock undoes this with the
        // same index on the other side.
        for (size_t i = 0; i < B; ++i)
            c[i] = x[(i + 3) % B];
        m_chain = c;
        return c;
    }

    Bytes decryptBlock(const Bytes& cipher)
    {
        Bytes x(B);
        for (size_t i = 0; i < B; ++i)
            x[(i + 3) % B] = cipher[i];
        Bytes p(B);
        for (size_t i = 0; i < B; ++i)
            p[i] = x[i] ^ m_chain[i] ^ m_key[i];
        // Must follow the loop, which still needs the previous ciphertext block. Both directions
        // chain on ciphertext, so the two sides stay in step.
        m_chain = cipher;
        return p;
    }

    Bytes m_key;
    Bytes m_iv;
    bool m_padded;
    Faults m_faults;
    // The previous ciphertext block, or the IV right after init().
    Bytes m_chain;
    // Input not yet processed: after update() under 8 bytes, or up to 8 when decrypting with
    // padding.
    Bytes m_pending;
    Bytes m_held;  // output that updateHoldsOutput keeps for Final
};

// Holds its own copy of the cipher, so the chain and pending bytes of one object never mix with
// another's.
class ToyEncryption : public TRVKRYEncryptionAlgorithm
{
public:
    explicit ToyEncryption(ToyBlockCipher cipher) : m_cipher(cipher) {}
    TRVString getInstanceName() const override { return TRVString("ToyEncryption"); }
    TRVBuffer encryptData(const r_buffer_t& data) override
    {
        encryptDataInit();
        // The buffer from Update is a temporary that lives to the end of this statement, so its
        // bytes are copied here. Update and Final are separate statements to fix their order.
        Bytes out = bytesOf(encryptDataUpdate(data).get());
        Bytes rest = bytesOf(encryptDataFinal().get());
        out.insert(out.end(), rest.begin(), rest.end());
        return bufferOf(out);
    }
    void encryptDataInit() override { m_cipher.init(); }
    TRVBuffer encryptDataUpdate(const r_buffer_t& data) override { return bufferOf(m_cipher.update(data, true)); }
    TRVBuffer encryptDataFinal() override { return bufferOf(m_cipher.final(true)); }
    const TRVBuffer* getKeyRecoveryBlock() override { return nullptr; }

private:
    ToyBlockCipher m_cipher;
};

class ToyDecryption : public TRVKRYDecryptionAlgorithm
{
public:
    explicit ToyDecryption(ToyBlockCipher cipher) : m_cipher(cipher) {}
    TRVString getInstanceName() const override { return TRVString("ToyDecryption"); }
    // A padding or length error leaves Final as an exception, so the caller gets nothing of what
    // Update had already decrypted.
    TRVBuffer decryptData(const r_buffer_t& data) override
    {
        decryptDataInit();
        Bytes out = bytesOf(decryptDataUpdate(data).get());
        Bytes rest = bytesOf(decryptDataFinal().get());
        out.insert(out.end(), rest.begin(), rest.end());
        return bufferOf(out);
    }
    void decryptDataInit() override { m_cipher.init(); }
    TRVBuffer decryptDataUpdate(const r_buffer_t& data) override { return bufferOf(m_cipher.update(data, false)); }
    TRVBuffer decryptDataFinal() override { return bufferOf(m_cipher.final(false)); }

private:
    ToyBlockCipher m_cipher;
};

// Lower-case hex: the encoder emits at once, the decoder holds half a byte.
class ToyHexEncode : public TRVKRYEncodeAlgorithm
{
public:
    TRVString getInstanceName() const override { return TRVString("ToyHexEncode"); }
    TRVBuffer encodeData(const r_buffer_t& data) override
    {
        // Final is not called, because each byte gives two digits at once and nothing is held
        // back.
        encodeDataInit();
        return encodeDataUpdate(data);
    }
    void encodeDataInit() override {}
    TRVBuffer encodeDataUpdate(const r_buffer_t& data) override
    {
        static const char digits[] = "0123456789abcdef";
        Bytes out;
        for (unsigned char b : bytesOf(data)) {
            // 0x4f gives '4' from the upper four bits, then 'f' from the lower.
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        return bufferOf(out);
    }
    TRVBuffer encodeDataFinal() override { return TRVBuffer(); }
};

class ToyHexDecode : public TRVKRYDecodeAlgorithm
{
public:
    TRVString getInstanceName() const override { return TRVString("ToyHexDecode"); }
    TRVBuffer decodeData(const r_buffer_t& data) override
    {
        decodeDataInit();
        Bytes out = bytesOf(decodeDataUpdate(data).get());
        Bytes rest = bytesOf(decodeDataFinal().get());
        out.insert(out.end(), rest.begin(), rest.end());
        return bufferOf(out);
    }
    void decodeDataInit() override { m_half = -1; }
    TRVBuffer decodeDataUpdate(const r_buffer_t& data) override
    {
        Bytes out;
        for (unsigned char c : bytesOf(data)) {
            // Upper-case digits, blanks and line ends all give -1 and are refused.
            int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (nibble < 0)
                fail("not hexadecimal");
            if (m_half < 0) {
                m_half = nibble;
            } else {
                // '4' then 'f' gives 4 << 4 | 15 = 0x4f. The two digits may come from different
                // Update calls.
                out.push_back(static_cast<unsigned char>(m_half << 4 | nibble));
                m_half = -1;
            }
        }
        return bufferOf(out);
    }
    TRVBuffer decodeDataFinal() override
    {
        // m_half keeps its digit when this throws, so Init must come before the object is used
        // again.
        if (m_half >= 0)
            fail("half a byte left");
        return TRVBuffer();
    }

private:
    // The first digit's value, 0 to 15, or -1 when none waits; 0 is a real digit and cannot mean
    // empty.
    int m_half = -1;
};

// "Signature" = the toy digest of the key followed by the data.
class ToySignature : public TRVKRYSignatureAlgorithm
{
public:
    // The key is the digest's prefix, which Init and Final restore, so it stays in force for
    // message after message. Default Faults keep the digest switches out of signatures.
    explicit ToySignature(const Bytes& key) : m_digest(Faults(), key) {}
    TRVString getInstanceName() const override { return TRVString("ToySignature"); }
    TRVBuffer signData(const r_buffer_t& data) override { return m_digest.digestData(data); }
    void signDataInit() override { m_digest.digestDataInit(); }
    void signDataUpdate(const r_buffer_t& data) override { m_digest.digestDataUpdate(data); }
    TRVBuffer signDataFinal() override { return m_digest.digestDataFinal(); }

private:
    ToyDigest m_digest;
};

class ToyVerification : public TRVKRYVerificationAlgorithm
{
public:
    // The inner digest gets no faults; only throwOnShortSignature matters here.
    ToyVerification(const Bytes& key, Faults faults) : m_digest(Faults(), key), m_faults(faults) {}
    TRVString getInstanceName() const override { return TRVString("ToyVerification"); }
    bool verifyData(const r_buffer_t& data, const r_buffer_t& signature) override
    {
        verifyDataInit();
        verifyDataUpdate(data);
        return verifyDataFinal(signature);
    }
    void verifyDataInit() override { m_digest.digestDataInit(); }
    void verifyDataUpdate(const r_buffer_t& data) override { m_digest.digestDataUpdate(data); }
    bool verifyDataFinal(const r_buffer_t& signature) override
    {
        // Taken before the length check, so the digest is back at its key even if that check
        // throws.
        TRVBuffer expected = m_digest.digestDataFinal();
        if (m_faults.throwOnShortSignature && signature.length < expected.getLength())
            fail("signature too short");
        return expected.compare(static_cast<unsigned int>(signature.length), signature.data) == 0;
    }

private:
    ToyDigest m_digest;
    Faults m_faults;
};

// xorshift64; the seed is mixed in.
class ToyRandom : public TRVKRYRandomDataGenAlgorithm
{
public:
    TRVString getInstanceName() const override { return TRVString("ToyRandom"); }
    TRVBuffer generateRandomData(unsigned int length) override
    {
        Bytes out(length);
        for (auto& b : out) {
            // The shifts and XORs never turn a nonzero state into zero, and each output byte costs
            // one full round.
            m_state ^= m_state << 13;
            m_state ^= m_state >> 7;
            m_state ^= m_state << 17;
            b = static_cast<unsigned char>(m_state >> 24);
        }
        return bufferOf(out);
    }
    void updateSeed(const r_buffer_t& seed) override
    {
        for (unsigned char b : bytesOf(seed))
            m_state = (m_state ^ b) * 1099511628211ull | 1;
    }

private:
    // A fixed start: unseeded generators all give the same sequence.
    uint64_t m_state = 88172645463325252ull;
};

class ToyDESKeyGen : public TRVKRYSecretKeyGenAlgorithm
{
public:
    TRVString getInstanceName() const override { return TRVString("ToyDESKeyGen"); }
    TRVKRYKey generateKey() override
    {
        // Eight bytes, the length usable() asks for. Each call moves m_random on, but a new
        // ToyDESKeyGen begins again with the same key.
        TRVBuffer bytes = m_random.generateRandomData(8);
        return TRVKRYKey(TRVKRYKey::TYPE_SECRET, TRVKRYKey::ALGORITHM_DES, TRVKRYKey::FORMAT_CLEAR_BUFFER,
                         bytes.get());
    }
    TRVBuffer generateInitVector(unsigned int length) override
    {
        // Length 0 means the default of 8, the only IV length the factory's ciphers accept.
        return m_random.generateRandomData(length == 0 ? 8 : length);
    }

private:
    ToyRandom m_random;
};

class ToyKeyPairGen : public TRVKRYPublicKeyGenAlgorithm
{
public:
    TRVString getInstanceName() const override { return TRVString("ToyKeyPairGen"); }
    TRVKRYKeyPair generateKeyPair() override
    {
        // Each call returns the same pair. The lengths 2 and 3 below are written by hand and must
        // follow any change to these arrays.
        static const unsigned char spki[] = {0x30, 0x00};
        static const unsigned char pkcs8[] = {0x30, 0x01, 0x00};
        return TRVKRYKeyPair(TRVKRYKey(TRVKRYKey::TYPE_PUBLIC, TRVKRYKey::ALGORITHM_RSA,
                                       TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, r_buffer_t(spki, 2)),
                             TRVKRYKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA,
                                       TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER, r_buffer_t(pkcs8, 3)));
    }
};

// Offers the toy algorithms under the names of real ones: MD5 digest, DES
// CBC, Base64 (as hex), MD5 with RSA, random data, DES keys, RSA pairs.
class ToyFactory : public TRVKRYAlgorithmFactory
{
public:
    explicit ToyFactory(Faults faults = Faults()) : m_faults(faults) {}

    // The copy carries the same faults. Like the make_ methods it returns a new object to which
    // the factory keeps no pointer.
    TRVKRYAlgorithmFactory* duplicate() const override { return new ToyFactory(*this); }

    TRVKRYDigestAlgorithm* make_MD5_DigestAlgorithm() const override { return new ToyDigest(m_faults); }

    TRVKRYEncryptionAlgorithm* make_DESCBCIV8_EncryptionAlgorithm(const TRVKRYKey& key, const r_buffer_t& iv,
                                                                   int padding) const override
    {
        return usable(key, iv) ? new ToyEncryption(cipher(key, iv, padding)) : nullptr;
    }
    // The last parameter is ignored. An unusable key or IV gives null, not an exception.
    TRVKRYDecryptionAlgorithm* make_DESCBCIV8_DecryptionAlgorithm(const TRVKRYKey& key, const r_buffer_t& iv,
                                                                   int padding, const r_buffer_t*) const override
    {
        return usable(key, iv) ? new ToyDecryption(cipher(key, iv, padding)) : nullptr;
    }

    TRVKRYEncodeAlgorithm* make_BASE64_EncodeAlgorithm() const override { return new ToyHexEncode; }
    TRVKRYDecodeAlgorithm* make_BASE64_DecodeAlgorithm() const override { return new ToyHexDecode; }

    TRVKRYSignatureAlgorithm* make_MD5WithRSA_SignatureAlgorithm(const TRVKRYKey& key) const override
    {
        // Only the raw key bytes count, with no check of type or algorithm. A signature verifies
        // only with a key whose blob has the same bytes.
        return new ToySignature(bytesOf(key.getKeyBlob().get()));
    }
    TRVKRYVerificationAlgorithm* make_MD5WithRSA_VerificationAlgorithm(const TRVKRYKey& key) const override
    {
        return new ToyVerification(bytesOf(key.getKeyBlob().get()), m_faults);
    }

    TRVKRYRandomDataGenAlgorithm* make_Default_RandomDataGenAlgorithm(const r_buffer_t* seed) const override
    {
        auto* random = new ToyRandom;
        // Without a seed the generator keeps its fixed start and repeats the same bytes each time.
        if (seed != nullptr)
            random->updateSeed(*seed);
        return random;
    }
    TRVKRYSecretKeyGenAlgorithm* make_DES_SecretKeyGenAlgorithm() const override { return new ToyDESKeyGen; }
    TRVKRYPublicKeyGenAlgorithm* make_RSA_PublicKeyGenAlgorithm(unsigned int bits) const override
    {
        // The size is only tested for 0; any other value gives the same fixed pair.
        return bits == 0 ? nullptr : new ToyKeyPairGen;
    }

private:
    static bool usable(const TRVKRYKey& key, const r_buffer_t& iv)
    {
        // The block functions read 8 bytes of key and IV, so other lengths must be stopped here.
        return iv.length == 8 && key.getKeyBlob().getLength() == 8 && key.getType() == TRVKRYKey::TYPE_SECRET;
    }
    ToyBlockCipher cipher(const TRVKRYKey& key, const r_buffer_t& iv, int padding) const
    {
        // Any nonzero padding value turns padding on.
        return ToyBlockCipher(bytesOf(key.getKeyBlob().get()), bytesOf(iv), padding != 0, m_faults);
    }

    Faults m_faults;
};

} // namespace toykry

#endif
