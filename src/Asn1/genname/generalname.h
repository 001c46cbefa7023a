/*
 * GeneralName of RFC 5280 (the alternatives the toolkit handles) and the
 * comparisons that name matching needs.
 *   GeneralName ::= CHOICE {
 *       rfc822Name                [1] IMPLICIT IA5String,
 *       dNSName                   [2] IMPLICIT IA5String,
 *       directoryName             [4] EXPLICIT Name,
 *       ediPartyName              [5] IMPLICIT EDIPartyName,
 *       uniformResourceIdentifier [6] IMPLICIT IA5String,
 *       iPAddress                 [7] IMPLICIT OCTET STRING,
 *       registeredID              [8] IMPLICIT OBJECT IDENTIFIER }
 * otherName [0] and x400Address [3] are not alternatives of this type: such
 * an element matches nothing (absent when OPTIONAL, ASN_WRONG_TYPE when
 * required).  The selection index is the position in the list above.
 */
#ifndef GENERALNAME_H
#define GENERALNAME_H

#include "asn_choice.h"
#include "asn_strings.h"
#include "asn_implicit.h"
#include "asn_octetstring.h"
#include "asn_oid.h"
#include "asn_x500name.h"
#include "edipartyname.h"

class GeneralName : public asn_choice {
public:
    enum {
        RFC822_NAME = 0,
        DNS_NAME = 1,
        DIRECTORY_NAME = 2,
        EDI_PARTY_NAME = 3,
        URI = 4,
        IP_ADDRESS = 5,
        REGISTERED_ID = 6
    };

    asn_implicit<asn_ia5String, 1> rfc822Name;
    asn_implicit<asn_ia5String, 2> dNSName;
    asn_explicit<asn_x500name, 4> directoryName;
    asn_implicit<EDIPartyName, 5> ediPartyName;
    asn_implicit<asn_ia5String, 6> uniformResourceIdentifier;
    asn_implicit<asn_octetstring, 7> iPAddress;
    asn_implicit<asn_oid, 8> registeredID;

    explicit GeneralName(security_t sec = ASN_ORDINARY) : asn_choice(sec)
    {
        set_type_name("GeneralName");
        asn_register_members(*this, rfc822Name, dNSName, directoryName, ediPartyName,
                             uniformResourceIdentifier, iPAddress, registeredID);
    }
    ~GeneralName() override {}

    // Comparisons: 1 equal, 0 otherwise; none reports an error.
    unsigned char toupper_IA5(unsigned char c) const;
    int nocaseIa5Equal(const asn_ia5String& a, const asn_ia5String& b) const;
    int rfc822Equal(const asn_ia5String& a, const asn_ia5String& b) const;
    int dNSNameEqual(const asn_ia5String& a, const asn_ia5String& b) const;
    // The scheme (up to the first colon) without case, the rest exactly.
    int uRIEqual(const asn_ia5String& a, const asn_ia5String& b) const;
    // Mail addresses, host names, URIs and directory names compare by value;
    // every other alternative compares unequal, even to an identical value.
    int operator==(const GeneralName& other) const;
    int operator==(const asn_x500name& name) const;
};

#endif
