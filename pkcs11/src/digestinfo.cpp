/*
 * Builds the DER of a digest algorithm identifier and digest value, the structure an RSA PKCS #1
 * v1.5 signature pads; encode fills a temporary object, and checkASN turns a nonzero runtime code
 * into TRVASNException.
 */
#include "digestinfo.h"

#include "asn_null.h"
#include "trvasnexception.h"
#include "trvasnutility.h"

namespace {

const char kUnit[] = "pkcs11/src/digestinfo";

void checkASN(int rc, int line)
{
    if (rc != 0)
        throw TRVASNException(kUnit, line, rc, "");
}

} // namespace

DigestInfo::DigestInfo()
{
    set_type_name("DigestInfo");
    asn_register_members(*this, digestAlgorithm, digest);
}

DigestInfo::~DigestInfo() {}

TRVBuffer DigestInfo::encode(const unsigned long* arcs, unsigned int count, const TRVBuffer& digestValue)
{
    DigestInfo info;
    checkASN(info.digestAlgorithm.algorithm.set_value(arcs, count), __LINE__);
    // The parameters are read from finished DER, so NULL is encoded first, as 05 00.
    const TRVBuffer null = TRVASNUtility::getDEREncoding(asn_null());
    r_buffer_t parameters(null.getValue(), null.getLength());
    checkASN(info.digestAlgorithm.parameters.read(parameters), __LINE__);
    checkASN(info.digest.set_value(digestValue.getValue(), digestValue.getLength()), __LINE__);
    return TRVASNUtility::getDEREncoding(info);
}
