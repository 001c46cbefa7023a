// ASN.1 objects to and from the byte vectors of the test fixtures.
#ifndef TRVTEST_ASNBYTES_H
#define TRVTEST_ASNBYTES_H

#include "trvasnutility.h"

#include <memory>
#include <vector>

namespace trvtest {

// Returns a copy of the encoding, independent of the buffer it was read from.
inline std::vector<unsigned char> derOf(const asn_object& object)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    return std::vector<unsigned char>(der.getValue(), der.getValue() + der.getLength());
}

inline void decode(const std::vector<unsigned char>& der, asn_object& object)
{
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), object);
}

// T needs a default constructor and asn_object as a base. The object is owned before decoding
// starts, so an exception from decode frees it.
template <class T>
std::unique_ptr<T> decoded(const std::vector<unsigned char>& der)
{
    std::unique_ptr<T> object(new T);
    decode(der, *object);
    return object;
}

}  // namespace trvtest

#endif
