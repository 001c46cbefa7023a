/*
 * Makes each key pair on first use and shares it between tests, and records the process-wide
 * default trace into a temporary file. recordTrace() must come before recorded(), which ends the
 * recording before it reads the file.
 */
#include "factoryfixture.h"

#include "trvtrace.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

const TRVKRYKeyPair& FactoryTest::rsaKeyPair()
{
    static const TRVKRYKeyPair pair = [] {
        SoftwareKRYAlgorithmFactory factory{TRVKRYAttachInfo::SOFTWARE()};
        std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> generator(factory.make_RSA_PublicKeyGenAlgorithm(1024));
        return generator->generateKeyPair();
    }();
    return pair;
}

const TRVKRYKeyPair& FactoryTest::dsaKeyPair()
{
    static const TRVKRYKeyPair pair = [] {
        SoftwareKRYAlgorithmFactory factory{TRVKRYAttachInfo::SOFTWARE()};
        std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> generator(factory.make_DSA_PublicKeyGenAlgorithm(1024));
        return generator->generateKeyPair();
    }();
    return pair;
}

void FactoryTest::recordTrace(unsigned long levels)
{
    // The process id keeps test programs that run at the same time out of each other's file.
    tracePath_ = (std::filesystem::temp_directory_path() /
                  ("trvsoft-trace-" + std::to_string(::getpid()) + ".log"))
                     .string();
    // Removes a leftover file, so that recorded() cannot return records of an earlier run.
    std::remove(tracePath_.c_str());
    ASSERT_NE(TRVTrace::s_defaultTracePtr, nullptr);
    ASSERT_EQ(TRVTrace::s_defaultTracePtr->turnOn(0, TRVTRACE_KRY, levels, tracePath_.c_str(),
                                                  1 << 20, 1),
              1);
}

std::string FactoryTest::recorded()
{
    TRVTrace::s_defaultTracePtr->turnOff();
    std::ifstream in(tracePath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void FactoryTest::TearDown()
{
    // The path is empty unless the test called recordTrace().
    if (!tracePath_.empty())
        std::remove(tracePath_.c_str());
}
