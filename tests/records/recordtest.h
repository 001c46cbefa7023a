// Small helpers of the record, container and signed-data tests: fixture
// files into ASN.1 objects and back.
#ifndef RECORDTEST_H
#define RECORDTEST_H

#include "asn1.h"
#include "fixturefile.h"
#include "trvasnutility.h"
#include "trvexception.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace recordtest {

using fixture::Bytes;

// Moves DER between byte vectors, TRVBuffer and ASN.1 objects, splits an element into the elements
// inside it, and turns a thrown TRVException into a plain value. load reads a fixture and hands it
// to decode, while derOf goes the other way through the encoder, so a test can compare an object's
// encoding with the bytes it came from.
inline TRVBuffer bufferOf(const Bytes& bytes)
{
    return TRVBuffer(static_cast<unsigned int>(bytes.size()), bytes.data());
}

inline Bytes bytesOf(const TRVBuffer& buffer)
{
    return Bytes(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

inline Bytes derOf(const asn_object& object)
{
    return bytesOf(TRVASNUtility::getDEREncoding(object));
}

inline void decode(const Bytes& der, asn_object& object)
{
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), object);
}

// A fixture file below tests/data decoded into the object.
inline Bytes load(const std::string& file, asn_object& object)
{
    const Bytes der = fixture::readBytes(fixture::path(file));
    decode(der, object);
    return der;
}

// The elements inside the constructed element at the start of der.
inline std::vector<Bytes> elementsOf(const Bytes& der)
{
    // The two Asn calls move p forward and lower left as they consume a header.
    const unsigned char* p = der.data();
    unsigned long left = der.size();
    unsigned long tag, length;
    int constructed, cls, definite;
    std::vector<Bytes> out;
    if (AsnGetType(&p, &left, &tag, &constructed, &cls) || AsnGetLength(&p, &left, &definite, &length))
        return out;
    // Bytes after the outer element are left out: for 3003020105FF, 4 bytes remain after the
    // header and left becomes 3.
    left = std::min(left, length);
    while (left > 0) {
        const unsigned char* start = p;
        // Stops at the first element that cannot be read or runs past the end, keeping those found
        // before it. Testing length against left first keeps the subtraction from wrapping.
        if (AsnGetType(&p, &left, &tag, &constructed, &cls) ||
            AsnGetLength(&p, &left, &definite, &length) || length > left)
            break;
        p += length;
        left -= length;
        out.emplace_back(start, p);
    }
    return out;
}

struct Raised {
    int code = 0;
    std::string file;
    std::string message;
    bool asn = false;   // a TRVASNException
};

// If f throws nothing, the result keeps code 0 and empty strings. Exceptions other than
// TRVException pass through to the test.
inline Raised raised(const std::function<void()>& f)
{
    Raised r;
    try {
        f();
    } catch (const TRVException& e) {
        r.code = e.getError();
        r.file = e.getFile().c_str();
        r.message = e.getMessage().c_str();
        r.asn = e.isKindOf("TRVASNException");
    }
    return r;
}

}  // namespace recordtest

#endif
