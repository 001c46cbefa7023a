// Helpers of the chain validator's tests: fixture certificates and DER.
#ifndef VALTEST_H
#define VALTEST_H

#include "fixturefile.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace valtest {

using fixture::Bytes;

inline Bytes certificateDer(const std::string& name)
{
    const auto blocks = fixture::readPem(fixture::path("valnative/" + name), "CERTIFICATE");
    EXPECT_EQ(blocks.size(), 1u) << name;
    // EXPECT records a wrong block count but lets the function go on, so the empty case needs its
    // own result instead of indexing blocks[0].
    return blocks.empty() ? Bytes() : blocks[0];
}

inline std::unique_ptr<x509_certificate> certificate(const std::string& name)
{
    const Bytes der = certificateDer(name);
    auto cert = std::make_unique<x509_certificate>();
    r_buffer_t view(der.data(), der.size());
    // A failed read is recorded under the fixture's name and the object is still returned, so
    // callers get a non-null pointer either way.
    EXPECT_EQ(cert->read(view), 0) << name;
    return cert;
}

inline Bytes encode(const asn_object& object)
{
    buffer_t out;
    EXPECT_EQ(object.write(out), 0) << object.get_type_name();
    return Bytes(out.data, out.data + out.length);
}

// Reads the whole of der into object; the runtime's code.
inline int decode(asn_object& object, const Bytes& der, size_t* left = nullptr)
{
    r_buffer_t view(der.data(), der.size());
    const int rc = object.read(view);
    // Filled in when the read fails too. A caller that must rule out trailing bytes passes left
    // and checks it for zero.
    if (left)
        *left = view.length;
    return rc;
}

inline Bytes hex(const std::string& text) { return fixture::fromHex(text); }

}  // namespace valtest

#endif
