// A software factory, keys made through it, and what the default trace
// records while a test runs.
#ifndef TESTS_KRYSOFTWARE_FACTORYFIXTURE_H
#define TESTS_KRYSOFTWARE_FACTORYFIXTURE_H

#include "softwarekryalgorithmfactory.h"
#include "trvtrace.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <string>

// View of bytes for the framework's interfaces.
inline r_buffer_t rb(const Bytes& b)
{
    return r_buffer_t(b.data(), b.size());
}

inline Bytes bytesOf(const TRVBuffer& b)
{
    return Bytes(b.getValue(), b.getValue() + b.getLength());
}

inline TRVKRYKey secretKey(TRVKRYKey::Algorithm algorithm, const Bytes& bytes)
{
    return TRVKRYKey(TRVKRYKey::TYPE_SECRET, algorithm, TRVKRYKey::FORMAT_CLEAR_BUFFER, rb(bytes));
}

class FactoryTest : public ::testing::Test {
protected:
    // A 1024-bit RSA key pair, made once for the test program.
    static const TRVKRYKeyPair& rsaKeyPair();
    static const TRVKRYKeyPair& dsaKeyPair();

    // Starts recording the provider's decline messages (by default) or the
    // records of the given levels, under TRVTRACE_KRY.
    void recordTrace(unsigned long levels = TRVTRACE_KRYALGORITHM);
    // Stops recording; what was recorded since recordTrace.
    std::string recorded();

    void TearDown() override;

    SoftwareKRYAlgorithmFactory factory_{TRVKRYAttachInfo::SOFTWARE()};
    std::string tracePath_;
};

#endif
