/*
 * Turns the init, update and final calls of BSAFEUtility into single calls on whole byte vectors.
 * Output goes into a buffer with room to spare, and only as many bytes as the kit reports are
 * kept. Ciphers and Base64 decoding take their input in the pieces that splits() lays out, while
 * digests, signatures and Base64 encoding use one update. Key generation, ciphers and signatures
 * draw on random().
 */
#include "kitrunner.h"

#include "randomdatagenutility.h"

#include <algorithm>

namespace kitrunner {

namespace {

// The given piece sizes, cut to the input, and the rest as the last piece.
std::vector<size_t> splits(size_t total, const std::vector<size_t>& pieces)
{
    // The sizes add up to total whatever the caller asks for: a total of 10 with pieces {4, 20}
    // gives 4, 6, 0.
    std::vector<size_t> out;
    size_t used = 0;
    for (size_t piece : pieces) {
        // The cut keeps used from passing total, where the unsigned subtraction would wrap to a
        // huge size.
        piece = std::min(piece, total - used);
        out.push_back(piece);
        used += piece;
    }
    // Added even when nothing is left, so an empty input still gets one update, of zero bytes.
    out.push_back(total - used);
    return out;
}

} // namespace

Bytes digest(kit::AI type, const Bytes& data)
{
    const BSAFEUtility::Algorithm digester(type, nullptr);
    BSAFEUtility::digestInit(digester.obj(), nullptr, BSAFEUtility::DIGEST_CHOOSER);
    BSAFEUtility::digestUpdate(digester.obj(), data.data(), static_cast<unsigned>(data.size()));
    // 20 bytes hold a SHA-1 digest; MD2 and MD5 need 16. A longer digest would need both this size
    // and the limit given to digestFinal raised.
    Bytes out(20);
    unsigned length = 0;
    BSAFEUtility::digestFinal(digester.obj(), out.data(), &length, 20);
    out.resize(length);
    return out;
}

BSAFEUtility::Key itemKey(const Bytes& key)
{
    // The item points at the caller's bytes and holds no copy; the const_cast is needed because
    // its field takes a non-const pointer.
    kit::Item item = {const_cast<unsigned char*>(key.data()), static_cast<unsigned>(key.size())};
    return BSAFEUtility::Key(kit::KI::Item, &item);
}

BSAFEUtility::Key encodedKey(kit::KI type, const Bytes& der)
{
    kit::Item item = {const_cast<unsigned char*>(der.data()), static_cast<unsigned>(der.size())};
    return BSAFEUtility::Key(type, &item);
}

void generateRSAKeyPair(unsigned bits, const BSAFEUtility::Key& publicKey,
                        const BSAFEUtility::Key& privateKey)
{
    // Big-endian bytes of the public exponent: 1 * 65536 + 0 * 256 + 1 = 65537.
    const unsigned char exponent[] = {1, 0, 1};
    const kit::RSAKeyGenParams params = {bits, {const_cast<unsigned char*>(exponent), 3}};
    const BSAFEUtility::Algorithm generator(kit::AI::RSAKeyGen, &params);
    BSAFEUtility::generateInit(generator.obj(), BSAFEUtility::KEYGEN_CHOOSER);
    // The keys are const references, yet they are filled here: the const covers the wrapper, not
    // the kit object that obj() hands out.
    BSAFEUtility::generateKeypair(generator.obj(), publicKey.obj(), privateKey.obj(), random().obj());
}

BSAFEUtility::Algorithm random()
{
    return RandomDataGenUtility::getBSAFERandomDataGenAlgorithm();
}

Bytes cipher(const BSAFEUtility::Algorithm& algorithm, const BSAFEUtility::Key& key, bool encrypt,
             const Bytes& input, const std::vector<size_t>& pieces)
{
    // Init, update and final are picked by the same flag, so both directions share one loop; the
    // three must always belong to the same direction.
    const auto init = encrypt ? BSAFEUtility::encryptInit : BSAFEUtility::decryptInit;
    const auto update = encrypt ? BSAFEUtility::encryptUpdate : BSAFEUtility::decryptUpdate;
    const auto final = encrypt ? BSAFEUtility::encryptFinal : BSAFEUtility::decryptFinal;
    init(algorithm.obj(), key.obj(), encrypt ? BSAFEUtility::ENCRYPTION_CHOOSER
                                             : BSAFEUtility::DECRYPTION_CHOOSER);
    const BSAFEUtility::Algorithm rnd = random();
    Bytes out;
    size_t at = 0;
    for (size_t piece : splits(input.size(), pieces)) {
        // An update can write more than its own piece, because a block cipher holds back
        // incomplete blocks: after 5 bytes, a piece of 3 can release a block of 8. The extra room
        // also gives an empty piece a real buffer.
        Bytes chunk(piece + 1024);
        unsigned written = 0;
        update(algorithm.obj(), chunk.data(), &written, static_cast<unsigned>(chunk.size()),
               input.data() + at, static_cast<unsigned>(piece), rnd.obj());
        out.insert(out.end(), chunk.begin(), chunk.begin() + written);
        at += piece;
    }
    // Final writes what is still held back, such as the last block with its padding.
    Bytes last(1024);
    unsigned written = 0;
    final(algorithm.obj(), last.data(), &written, static_cast<unsigned>(last.size()), rnd.obj());
    out.insert(out.end(), last.begin(), last.begin() + written);
    return out;
}

BSAFEUtility::Algorithm desCBC(const Bytes& iv, bool pad)
{
    // The IV is passed as a bare pointer without a length, so the caller must supply the full 8
    // bytes.
    return BSAFEUtility::Algorithm(pad ? kit::AI::DES_CBCPadIV8 : kit::AI::DES_CBC_IV8, iv.data());
}

BSAFEUtility::Algorithm des3CBC(const Bytes& iv, bool pad)
{
    return BSAFEUtility::Algorithm(pad ? kit::AI::DES_EDE3_CBCPadIV8 : kit::AI::DES_EDE3_CBC_IV8,
                                   iv.data());
}

BSAFEUtility::Algorithm rc2CBC(const Bytes& iv, unsigned effectiveBits, bool pad)
{
    const kit::RC2CBCParams params = {effectiveBits, iv.data()};
    return BSAFEUtility::Algorithm(pad ? kit::AI::RC2_CBCPad : kit::AI::RC2_CBC, &params);
}

BSAFEUtility::Algorithm rc4()
{
    return BSAFEUtility::Algorithm(kit::AI::RC4, nullptr);
}

Bytes encodeBase64(const Bytes& data)
{
    const BSAFEUtility::Algorithm coder(kit::AI::RFC1113Recode, nullptr);
    BSAFEUtility::encodeInit(coder.obj());
    // Three bytes become four characters, and the 20 covers the incomplete last group: 10 bytes
    // get 12 + 20 = 32, where their Base64 text takes 16.
    Bytes out(data.size() / 3 * 4 + 20);
    unsigned a = 0, b = 0;
    BSAFEUtility::encodeUpdate(coder.obj(), out.data(), &a, static_cast<unsigned>(out.size()),
                               data.data(), static_cast<unsigned>(data.size()));
    // Continues behind the a bytes already written, with the limit reduced to the room that is
    // left.
    BSAFEUtility::encodeFinal(coder.obj(), out.data() + a, &b, static_cast<unsigned>(out.size() - a));
    out.resize(a + b);
    return out;
}

Bytes decodeBase64(const Bytes& text, const std::vector<size_t>& pieces)
{
    const BSAFEUtility::Algorithm coder(kit::AI::RFC1113Recode, nullptr);
    BSAFEUtility::decodeInit(coder.obj());
    Bytes out;
    size_t at = 0;
    for (size_t piece : splits(text.size(), pieces)) {
        // Ample, since decoding shrinks the text: a piece of 8 characters gets 28 bytes and
        // carries at most 6. The 20 also leaves room for characters held over from the piece
        // before.
        Bytes chunk(piece / 3 * 4 + 20);
        unsigned written = 0;
        BSAFEUtility::decodeUpdate(coder.obj(), chunk.data(), &written,
                                   static_cast<unsigned>(chunk.size()), text.data() + at,
                                   static_cast<unsigned>(piece));
        out.insert(out.end(), chunk.begin(), chunk.begin() + written);
        at += piece;
    }
    Bytes last(20);
    unsigned written = 0;
    BSAFEUtility::decodeFinal(coder.obj(), last.data(), &written, 20);
    out.insert(out.end(), last.begin(), last.begin() + written);
    return out;
}

Bytes sign(kit::AI type, const BSAFEUtility::Key& privateKey, const Bytes& data)
{
    const BSAFEUtility::Algorithm signer(type, nullptr);
    BSAFEUtility::signInit(signer.obj(), privateKey.obj(), BSAFEUtility::SIGNATURE_CHOOSER);
    BSAFEUtility::signUpdate(signer.obj(), data.data(), static_cast<unsigned>(data.size()));
    // Room for an RSA signature of up to 8192 bits; a 1024-bit key fills 128 bytes, and the resize
    // below drops the rest.
    Bytes out(1024);
    unsigned length = 0;
    BSAFEUtility::signFinal(signer.obj(), out.data(), &length, static_cast<unsigned>(out.size()),
                            random().obj());
    out.resize(length);
    return out;
}

bool verify(kit::AI type, const BSAFEUtility::Key& publicKey, const Bytes& data, const Bytes& signature)
{
    const BSAFEUtility::Algorithm verifier(type, nullptr);
    BSAFEUtility::verifyInit(verifier.obj(), publicKey.obj(), BSAFEUtility::VERIFICATION_CHOOSER);
    BSAFEUtility::verifyUpdate(verifier.obj(), data.data(), static_cast<unsigned>(data.size()));
    // The signature enters only at this last step, after all the data, and the result is the kit's
    // own verdict.
    return BSAFEUtility::verifyFinal(verifier.obj(), signature.data(),
                                     static_cast<unsigned>(signature.size()), random().obj());
}

} // namespace kitrunner
