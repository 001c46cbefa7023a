/*
 * Turns ASN.1 objects into the values a key database works with: SHA-1 digests of encodings, typed
 * references, record IDs and label bytes. It also makes random default labels. The downcast
 * methods share one template that checks both the C++ class and the ASN.1 type name and throws
 * TRVDBException on a mismatch. Failure codes from the ASN.1 library become TRVASNException
 * through one helper.
 */
#include "trvdbutility.h"

#include "asn_strings.h"
#include "asn_x500name.h"
#include "issuerandserialnumber.h"
#include "subjectpublickeyinfo.h"
#include "tbscertificate.h"
#include "tbscertlist.h"
#include "trvasnexception.h"
#include "trvasnlabelstring.h"
#include "trvasnutility.h"
#include "trvdbexception.h"
#include "trvkrydigestalgorithm.h"
#include "trvkryexception.h"
#include "trvtracescope.h"
#include "trvkryutility.h"
#include "trvutility.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

const char kSource[] = "trvcms/src/trvdbutility";

// Zero means success. Callers pass their own __LINE__, so the exception points at the failed call
// and not at this helper.
void raiseOnASNError(int rc, unsigned int line)
{
    if (rc != 0)
        throw TRVASNException(kSource, line, rc, "");
}

// Both tests must pass: an object of class T that reports another type name is refused as well.
// typeName is compared with what the object reports, while className only completes the error
// text.
template <class T>
const T& downcast(const asn_object& object, const char* typeName, const char* className)
{
    const T* seen = dynamic_cast<const T*>(&object);
    if (seen == nullptr || std::strcmp(object.get_type_name(), typeName) != 0) {
        TRVString message("asnObj type does not match index type - ");
        message += className;
        throw TRVDBException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, message);
    }
    return *seen;
}

// Each step shifts the value up by one byte, so 01 02 gives 0x0102, or 258. With more than four
// bytes the leading ones would be shifted out, so asnToRecordID limits the length first.
uint32_t bigEndian32(const unsigned char* bytes, unsigned long length)
{
    uint32_t value = 0;
    for (unsigned long i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The byte order is fixed, so the result is the same on every host. Each byte is widened before
// its shift, because a promoted int could not hold a top byte of 0x80 or more shifted by 24.
uint32_t littleEndian32(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

// Hashes the full DER encoding of the object. Names have their own overload, which works from
// their kept encoding.
TRVBuffer TRVDBUtility::getSHA1Digest(const asn_object& object, const TRVKRYAlgorithmFactory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "getSHA1Digest");
    TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    return TRVKRYUtility::digestData_SHA1(der.get(), factory);
}

namespace {

// The name's kept encoding, copied into the room on the stack when it fits.
template <class Digest>
TRVBuffer digestOfName(const asn_x500name& name, Digest digest)
{
    unsigned char room[256];
    buffer_t der(room, sizeof room, ASN_ORDINARY);
    const r_buffer_t contents = TRVASNUtility::getKeptDEREncoding(name, der);
    der.append(contents);
    return digest(der);
}

}  // namespace

TRVBuffer TRVDBUtility::getSHA1Digest(const asn_x500name& name, const TRVKRYAlgorithmFactory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "getSHA1Digest");
    return digestOfName(name, [factory](const r_buffer_t& der) { return TRVKRYUtility::digestData_SHA1(der, factory); });
}

// The caller brings the algorithm object, so one instance can serve many digests. Its kind is not
// checked here: it has to be SHA-1 for the result to agree with the factory overloads.
TRVBuffer TRVDBUtility::getSHA1Digest(const asn_object& object, TRVKRYDigestAlgorithm& sha1)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "getSHA1Digest");
    const TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    return sha1.digestData(der.get());
}

TRVBuffer TRVDBUtility::getSHA1Digest(const asn_x500name& name, TRVKRYDigestAlgorithm& sha1)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "getSHA1Digest");
    return digestOfName(name, [&sha1](const r_buffer_t& der) { return sha1.digestData(der); });
}

const asn_integer& TRVDBUtility::downcastInteger(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "downcastInteger");
    return downcast<asn_integer>(object, "INTEGER", "asn_integer");
}

const TRVASNLabelString& TRVDBUtility::downcastLabelString(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "downcastLabelString");
    return downcast<TRVASNLabelString>(object, "LabelString", "TRVASNLabelString");
}

const asn_UTF8String& TRVDBUtility::downcastUTF8String(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "downcastUTF8String");
    // The comparison is case-sensitive, so the small s in "UTF8string" must stay as it is.
    return downcast<asn_UTF8String>(object, "UTF8string", "asn_UTF8String");
}

const asn_bitstring& TRVDBUtility::downcastBitString(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "downcastBitString");
    return downcast<asn_bitstring>(object, "BITSTRING", "asn_bitstring");
}

const asn_x500name& TRVDBUtility::downcastX500name(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "downcastX500name");
    return downcast<asn_x500name>(object, "X500NAME", "asn_x500name");
}

const TBSCertificate& TRVDBUtility::downcastTBSCertificate(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "downcastTBSCertificate");
    return downcast<TBSCertificate>(object, "TBSCert", "TBSCertificate");
}

const IssuerAndSerialNumber& TRVDBUtility::downcastIssuerAndSerialNumber(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "downcastIssuerAndSerialNumber");
    // SEQUENCE is a general ASN.1 type name, so here it is the dynamic_cast that tells this class
    // from other sequences.
    return downcast<IssuerAndSerialNumber>(object, "SEQUENCE", "IssuerAndSerialNumber");
}

const SubjectPublicKeyInfo& TRVDBUtility::downcastSubjectPublicKeyInfo(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "downcastSubjectPublicKeyInfo");
    return downcast<SubjectPublicKeyInfo>(object, "SubPubKeyInfo", "SubjectPublicKeyInfo");
}

const TBSCertList& TRVDBUtility::downcastTBSCertList(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "downcastTBSCertList");
    return downcast<TBSCertList>(object, "TBSCertList", "TBSCertList");
}

// Accepts both the signed form that recordIDToASN writes and the positive form. The single byte FF
// and the five bytes 00 FF FF FF FF therefore both give 0xFFFFFFFF. An empty or too long value
// throws.
uint32_t TRVDBUtility::asnToRecordID(const asn_integer& integer)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "asnToRecordID");
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    raiseOnASNError(integer.get_value(bytes, length), __LINE__);
    // This has to come before the tests below, which read bytes[0].
    if (length == 0)
        raiseOnASNError(ASN_INVALID_LENGTH, __LINE__);
    // Up to four bytes are the ID's 32 bits as a signed number; five bytes
    // must be the positive form, a zero byte before the 32 bits.
    if (length == 5 && bytes[0] == 0x00)
        return bigEndian32(bytes + 1, 4);
    // What gets this far with more than four bytes is either five bytes with a nonzero lead or
    // longer still, and neither form is accepted as an ID.
    if (length > 4)
        raiseOnASNError(ASN_VALUE_OVERFLOW, __LINE__);
    // Short values are sign-extended. For the single byte FE the fill is shifted to 0xFFFFFF00 and
    // the result is 0xFFFFFFFE; for 7F the fill is zero and the result is 0x7F.
    const uint32_t fill = (bytes[0] & 0x80) != 0 ? 0xFFFFFFFFu : 0u;
    const uint32_t value = bigEndian32(bytes, length);
    // Four bytes need no fill and must skip the shift, since shifting a 32-bit value by 32 is
    // undefined in C++.
    return length == 4 ? value : (fill << (8 * length)) | value;
}

void TRVDBUtility::recordIDToASN(uint32_t recordID, asn_integer& integer)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "recordIDToASN");
    // Going through int32_t makes IDs from 0x80000000 up negative whatever the width of long.
    // 0xFFFFFFFF is stored as -1, and asnToRecordID turns that back into 0xFFFFFFFF.
    raiseOnASNError(integer.set_value(static_cast<long>(static_cast<int32_t>(recordID))), __LINE__);
}

TRVBuffer TRVDBUtility::asnToLabelBuffer(const TRVASNLabelString& label)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "asnToLabelBuffer");
    TRVString text = TRVUtility::hostStringToNetString(TRVASNUtility::getAsString(label));
    const char* chars = text.c_str();
    // The length comes from strlen, so the buffer leaves out the terminator and ends before the
    // first zero byte.
    return TRVBuffer(static_cast<unsigned int>(std::strlen(chars)), reinterpret_cast<const unsigned char*>(chars));
}

// Eight random bytes are read as two little-endian numbers and printed in decimal with no
// separator or padding. The bytes 01 00 00 00 02 00 00 00 would give the label "12".
void TRVDBUtility::setDefaultLabel(TRVASNLabelString& label, const TRVKRYAlgorithmFactory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "setDefaultLabel");
    TRVBuffer random = TRVKRYUtility::generateRandomData(8, nullptr, factory);
    // The two reads below take four bytes each, so a short answer must be turned away first.
    if (random.getLength() != 8)
        throw TRVKRYException(kSource, __LINE__, TRVKRY_ERR_RANDOMDATAGEN_FAILED, "");
    // Each number has at most ten digits, as in 4294967295, so two of them and the terminator need
    // 21 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu32 "%" PRIu32, littleEndian32(random.getValue()),
                  littleEndian32(random.getValue() + 4));
    raiseOnASNError(label.select(TRVASNLabelString::VISIBLE), __LINE__);
    raiseOnASNError(label.visibleLabel.set_value_visible(text), __LINE__);
}
