// Helpers of the crypto toolbox tests: fixtures of tests/data/kryutility as
// bytes and decoded ASN.1 structures, and views for the toolbox.
#ifndef TESTS_KRYUTILITY_TOOLBOXTEST_H
#define TESTS_KRYUTILITY_TOOLBOXTEST_H

#include "asn_object.h"
#include "fixturefile.h"
#include "trvbuffer.h"
#include "trvexception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace toolboxtest {

using fixture::Bytes;

inline Bytes fixtureBytes(const std::string& name)
{
    return fixture::readBytes(fixture::path("kryutility/" + name));
}

inline r_buffer_t view(const Bytes& bytes)
{
    return r_buffer_t(bytes.data(), bytes.size());
}

inline Bytes bytes(const TRVBuffer& buffer)
{
    return Bytes(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

inline Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Reads the whole DER into the object; fails the test when it does not.
inline void decode(const Bytes& der, asn_object& object)
{
    r_buffer_t in = view(der);
    ASSERT_EQ(object.read(in), 0) << object.get_type_name();
    ASSERT_EQ(in.length, 0u) << object.get_type_name();
}

// The code of the exception the call raises; 0 when it raises none.
inline int raisedCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TRVException& e) {
        return e.getError();
    }
    return 0;
}

// The message of the exception the call raises.
inline std::string raisedMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TRVException& e) {
        return e.getMessage().c_str();
    }
    return "<nothing raised>";
}

}  // namespace toolboxtest

#endif
