/*
 * TRVDBUtility: what the key-store implementations share for index keys,
 * record IDs and labels: the digest an index key is filed under, checks
 * that an index key handed in as a plain asn_object is of the class its
 * index needs, record IDs between their INTEGER and numeric forms, a
 * label's stored byte form and a random default label.
 */
#ifndef TRVDBUTILITY_H
#define TRVDBUTILITY_H

#include "trvbase.h"
#include "trvbuffer.h"

#include <cstdint>

class asn_bitstring;
class asn_integer;
class asn_object;
class asn_UTF8String;
class asn_x500name;
class IssuerAndSerialNumber;
class SubjectPublicKeyInfo;
class TRVKRYDigestAlgorithm;
class TBSCertificate;
class TBSCertList;
class TRVASNLabelString;
class TRVKRYAlgorithmFactory;

class TRV_EXPORT TRVDBUtility {
public:
    TRVDBUtility() {}
    ~TRVDBUtility() {}

    // The 20-byte SHA-1 digest of the object's DER; a null factory means the
    // default factory.
    static TRVBuffer getSHA1Digest(const asn_object& object, const TRVKRYAlgorithmFactory* factory);
    // The same for a name, which is digested as an index key again and
    // again while it stays unchanged (the issuer asked for by each step of
    // a validation): its encoding is kept by the name after the first.
    static TRVBuffer getSHA1Digest(const asn_x500name& name, const TRVKRYAlgorithmFactory* factory);
    // Both with a SHA-1 algorithm the caller keeps, for callers that digest
    // many keys.
    static TRVBuffer getSHA1Digest(const asn_object& object, TRVKRYDigestAlgorithm& sha1);
    static TRVBuffer getSHA1Digest(const asn_x500name& name, TRVKRYDigestAlgorithm& sha1);

    // The object itself, seen as the index key class.  The object must both
    // be of that class (or derived from it) and carry the class's type name;
    // anything else raises TRVDBException 571002 "asnObj type does not match
    // index type - <class>".  The class matters as well as the name because
    // several classes share the type name "SEQUENCE".
    static const asn_integer& downcastInteger(const asn_object& object);
    static const TRVASNLabelString& downcastLabelString(const asn_object& object);
    static const asn_UTF8String& downcastUTF8String(const asn_object& object);
    static const asn_bitstring& downcastBitString(const asn_object& object);
    static const asn_x500name& downcastX500name(const asn_object& object);
    static const TBSCertificate& downcastTBSCertificate(const asn_object& object);
    static const IssuerAndSerialNumber& downcastIssuerAndSerialNumber(const asn_object& object);
    static const SubjectPublicKeyInfo& downcastSubjectPublicKeyInfo(const asn_object& object);
    static const TBSCertList& downcastTBSCertList(const asn_object& object);

    // Record IDs are unsigned 32-bit.  They are written as the INTEGER of
    // their 32 bits read as a signed number (0x80000000 is 80 00 00 00,
    // 0xFFFFFFFF is FF), the form the stored files carry; reading also
    // takes the positive five-byte form (00 80 00 00 00).  Anything else,
    // an absent value among it, raises TRVASNException with the runtime's
    // code.
    static uint32_t asnToRecordID(const asn_integer& integer);
    static void recordIDToASN(uint32_t recordID, asn_integer& integer);

    // The label's text in network form, without a terminating NUL.
    static TRVBuffer asnToLabelBuffer(const TRVASNLabelString& label);
    // A new random label: eight random bytes read as two little-endian
    // unsigned 32-bit numbers, written one after the other in decimal
    // ("12" for 01 00 00 00 02 00 00 00), as a VisibleString.
    static void setDefaultLabel(TRVASNLabelString& label, const TRVKRYAlgorithmFactory* factory);
};

#endif
