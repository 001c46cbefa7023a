// The shared machinery of the contract's checks: the Init/Update/Final
// shapes of the interfaces and the checks run over any of them.
#ifndef KRYALGORITHMCONTRACTSTEPS_H
#define KRYALGORITHMCONTRACTSTEPS_H

#include "kryalgorithmcontract.h"
#include "trvexception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace trvkry_contract {

// Ways of cutting n bytes into Update pieces; each list sums to n.
std::vector<std::vector<size_t>> pieceSplits(size_t n);
std::string describe(const std::vector<size_t>& pieces);

// Runs one stage of a check; an exception the provider raises becomes a
// failure that names it, and the check goes on with its next stage.
template <class Stage>
void guarded(const std::string& stage, Stage run)
{
    try {
        run();
    } catch (const TRVException& e) {
        ADD_FAILURE() << stage << ": raised " << e.getInstanceName() << " " << e.getError() << " "
                      << e.getMessage();
    } catch (const std::exception& e) {
        ADD_FAILURE() << stage << ": raised " << e.what();
    }
}

// The four interfaces whose Update returns output, in one shape.
struct EncryptSteps
{
    using Alg = TRVKRYEncryptionAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.encryptData(d); }
    static void init(Alg& a) { a.encryptDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d) { return a.encryptDataUpdate(d); }
    static TRVBuffer final(Alg& a) { return a.encryptDataFinal(); }
};

struct DecryptSteps
{
    using Alg = TRVKRYDecryptionAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.decryptData(d); }
    static void init(Alg& a) { a.decryptDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d) { return a.decryptDataUpdate(d); }
    static TRVBuffer final(Alg& a) { return a.decryptDataFinal(); }
};

struct EncodeSteps
{
    using Alg = TRVKRYEncodeAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.encodeData(d); }
    static void init(Alg& a) { a.encodeDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d) { return a.encodeDataUpdate(d); }
    static TRVBuffer final(Alg& a) { return a.encodeDataFinal(); }
};

struct DecodeSteps
{
    using Alg = TRVKRYDecodeAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.decodeData(d); }
    static void init(Alg& a) { a.decodeDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d) { return a.decodeDataUpdate(d); }
    static TRVBuffer final(Alg& a) { return a.decodeDataFinal(); }
};

// Digest and signature: Update returns nothing, Final the result.
struct DigestSteps
{
    using Alg = TRVKRYDigestAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.digestData(d); }
    static void init(Alg& a) { a.digestDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d)
    {
        a.digestDataUpdate(d);
        return TRVBuffer();
    }
    static TRVBuffer final(Alg& a) { return a.digestDataFinal(); }
};

struct SignSteps
{
    using Alg = TRVKRYSignatureAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.signData(d); }
    static void init(Alg& a) { a.signDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d)
    {
        a.signDataUpdate(d);
        return TRVBuffer();
    }
    static TRVBuffer final(Alg& a) { return a.signDataFinal(); }
};

// Init, one Update per piece and Final; every Update's output so far must
// be a prefix of `whole` (pass null to skip that check).
template <class Steps>
Bytes runPieces(typename Steps::Alg& alg, const Bytes& input, const std::vector<size_t>& pieces,
                const Bytes* whole)
{
    Steps::init(alg);
    Bytes out;
    size_t offset = 0;
    for (size_t size : pieces) {
        Bytes piece(input.begin() + offset, input.begin() + offset + size);
        offset += size;
        out = concat(out, toBytes(Steps::update(alg, view(piece))));
        if (whole != nullptr) {
            EXPECT_LE(out.size(), whole->size()) << describe(pieces) << ": update gave more than the whole";
            EXPECT_TRUE(out.size() <= whole->size() && std::equal(out.begin(), out.end(), whole->begin()))
                << describe(pieces) << ": output so far " << toHex(out) << " is not a prefix of "
                << toHex(*whole);
        }
    }
    return concat(out, toBytes(Steps::final(alg)));
}

// One-shot against the vector, every way of cutting the input, a restart
// in the middle of a computation, and reuse after Final.
template <class Steps>
Bytes checkStepsMatchOneShot(typename Steps::Alg& alg, const Bytes& input, const Bytes* expected)
{
    Bytes whole = toBytes(Steps::oneShot(alg, view(input)));
    if (expected != nullptr) {
        EXPECT_EQ(toHex(whole), toHex(*expected)) << "one-shot result";
    }
    for (const auto& pieces : pieceSplits(input.size())) {
        EXPECT_EQ(toHex(runPieces<Steps>(alg, input, pieces, &whole)), toHex(whole)) << describe(pieces);
    }

    // The noise is a piece of the input itself, which every coder accepts.
    Steps::init(alg);
    Bytes noise(input.begin(), input.begin() + std::min<size_t>(5, input.size()));
    Steps::update(alg, view(noise));
    EXPECT_EQ(toHex(runPieces<Steps>(alg, input, {input.size()}, nullptr)), toHex(whole))
        << "Init must restart a computation under way";
    // The one-shot is Init, Update and Final: it, too, drops what was fed.
    Steps::init(alg);
    Steps::update(alg, view(noise));
    EXPECT_EQ(toHex(toBytes(Steps::oneShot(alg, view(input)))), toHex(whole))
        << "the one-shot must give the same result again, also over a computation under way";
    return whole;
}

template <class Alg>
void checkIdentity(const Alg& alg, const char* interfaceName)
{
    EXPECT_TRUE(alg.isKindOf(interfaceName));
    EXPECT_TRUE(alg.isKindOf("TRVKRYAlgorithm"));
    EXPECT_FALSE(alg.isKindOf("TRVKRYAlgorithmFactory"));
    EXPECT_FALSE(alg.getInstanceName() == TRVString(interfaceName))
        << "a provider's object names its own class, not " << interfaceName;
}

} // namespace trvkry_contract

#endif
