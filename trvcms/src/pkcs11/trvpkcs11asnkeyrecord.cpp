/*
 * Defines an ASN.1 record made of an object ID and a token label, which can be read from DER and
 * written back. Each constructor registers the members first and then, if given data, decodes it
 * or goes through the setters. ASN.1 error codes from the direct member calls are raised as
 * TRVASNException.
 */
#include "trvpkcs11asnkeyrecord.h"

#include "trvasnexception.h"
#include "trvasnutility.h"

namespace {

const char kSource[] = "trvcms/src/trvpkcs11asnkeyrecord";

}  // namespace

TRVPKCS11ASNKeyRecord::TRVPKCS11ASNKeyRecord()
{
    registerMembers();
}

TRVPKCS11ASNKeyRecord::TRVPKCS11ASNKeyRecord(const TRVBuffer& der)
{
    registerMembers();
    setBuffer(der);
}

// A label that the setter refuses makes the constructor throw, so no half-filled record comes out
// of it.
TRVPKCS11ASNKeyRecord::TRVPKCS11ASNKeyRecord(const TRVString& label, const TRVBuffer& id)
{
    registerMembers();
    setTokenLabel(label);
    setObjectId(id);
}

TRVPKCS11ASNKeyRecord::~TRVPKCS11ASNKeyRecord() {}

// The order of registration is the order of the fields in the encoding, so changing it would break
// the reading of existing records.
void TRVPKCS11ASNKeyRecord::registerMembers()
{
    set_type_name("PKCS11KeyRecord");
    register_child(&objectId);
    register_child(&tokenLabel);
}

TRVBuffer TRVPKCS11ASNKeyRecord::getBuffer() const
{
    return TRVASNUtility::getDEREncoding(*this);
}

TRVBuffer TRVPKCS11ASNKeyRecord::getObjectId() const
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    // The pointer and length are used only after the code has been checked.
    const int rc = objectId.get_value(bytes, length);
    if (rc != 0)
        throw TRVASNException(kSource, __LINE__, rc, "");
    return TRVBuffer(static_cast<unsigned int>(length), bytes);
}

TRVString TRVPKCS11ASNKeyRecord::getTokenLabel() const
{
    return TRVASNUtility::getAsString(tokenLabel);
}

void TRVPKCS11ASNKeyRecord::setBuffer(const TRVBuffer& der)
{
    TRVASNUtility::setDEREncoding(der.get(), *this);
}

void TRVPKCS11ASNKeyRecord::setObjectId(const TRVBuffer& id)
{
    TRVASNUtility::setASNOctetString(objectId, id);
}

void TRVPKCS11ASNKeyRecord::setTokenLabel(const TRVString& label)
{
    setTokenLabel(label.c_str());
}

void TRVPKCS11ASNKeyRecord::setTokenLabel(const char* label)
{
    // Through the IA5 setter, which checks every character against the
    // PrintableString set (the direct setter stores any bytes).
    const int rc = tokenLabel.set_value_IA5(label, 1);
    if (rc != 0)
        throw TRVASNException(kSource, __LINE__, rc, "");
}
