/*
 * TRVPKCS11ASNKeyRecord: the reference to a private key that stays on a
 * PKCS #11 token, carried as the key bytes of a FORMAT_PKCS11 key.
 *   PKCS11KeyRecord ::= SEQUENCE {
 *       objectId   OCTET STRING,      -- the key object's CKA_ID
 *       tokenLabel PrintableString }  -- the label of the token holding it
 * Every runtime failure is raised as a TRVASNException with its code.
 */
#ifndef TRVPKCS11ASNKEYRECORD_H
#define TRVPKCS11ASNKEYRECORD_H

#include "asn_octetstring.h"
#include "asn_sequence.h"
#include "asn_strings.h"
#include "trvbase.h"
#include "trvbuffer.h"
#include "trvstring.h"

class TRV_EXPORT TRVPKCS11ASNKeyRecord : public asn_sequence {
public:
    asn_octetstring objectId;
    asn_printableString tokenLabel;

    TRVPKCS11ASNKeyRecord();
    explicit TRVPKCS11ASNKeyRecord(const TRVBuffer& der);
    TRVPKCS11ASNKeyRecord(const TRVString& label, const TRVBuffer& id);
    ~TRVPKCS11ASNKeyRecord() override;

    TRVBuffer getBuffer() const;
    TRVBuffer getObjectId() const;
    TRVString getTokenLabel() const;

    void setBuffer(const TRVBuffer& der);
    void setObjectId(const TRVBuffer& id);
    void setTokenLabel(const TRVString& label);
    void setTokenLabel(const char* label);

private:
    void registerMembers();
};

#endif
