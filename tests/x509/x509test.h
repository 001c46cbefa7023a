// Helpers of the X.509, PKCS and CMS type tests: decoding, encoding and
// reading values of the record types back as plain C++ values.
#ifndef X509TEST_H
#define X509TEST_H

#include "asn_integer.h"
#include "asn_object.h"
#include "asn_oid.h"
#include "fixturefile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace x509test {

using fixture::Bytes;

inline Bytes encode(const asn_object& object, int* rc = nullptr)
{
    buffer_t out;
    int result = object.write(out);
    if (rc)
        *rc = result;
    else
        EXPECT_EQ(result, 0) << "write of " << object.get_type_name();
    return Bytes(out.data, out.data + out.length);
}

// Reads the DER into the object; the result code of read.
inline int decode(asn_object& object, const Bytes& der)
{
    r_buffer_t view(der.data(), der.size());
    return object.read(view);
}

// Decodes, checks that the whole input was one element, and re-encodes.
template <class T>
std::unique_ptr<T> decodeWhole(const Bytes& der, const std::string& what)
{
    auto object = std::make_unique<T>(ASN_ORDINARY);
    r_buffer_t view(der.data(), der.size());
    int rc = object->read(view);
    EXPECT_EQ(rc, 0) << what << ": read failed with 0x" << std::hex << rc;
    EXPECT_EQ(view.length, 0u) << what << ": bytes left after the element";
    return rc == 0 ? std::move(object) : nullptr;
}

inline Bytes der(const std::string& hex) { return fixture::fromHex(hex); }
inline std::string hexOf(const asn_object& object) { return fixture::toHex(encode(object)); }

inline std::string dotted(const asn_oid& oid)
{
    buffer_t out;
    if (oid.display(out) != 0)
        return "<absent>";
    return std::string(reinterpret_cast<const char*>(out.data), out.length);
}

// Upper-case hex of the INTEGER contents without the sign byte a positive
// value with its top bit set carries (the form openssl prints serials in).
inline std::string serialHex(const asn_integer& serial)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    if (serial.get_value(bytes, length) != 0)
        return "<absent>";
    if (length > 1 && bytes[0] == 0)
        ++bytes, --length;
    std::string hex = fixture::toHex(bytes, length);
    for (char& c : hex)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return hex;
}

}  // namespace x509test

#endif
