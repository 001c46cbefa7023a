/*
 * EDIPartyName of RFC 5280: the EDI alternative of a GeneralName.
 *   EDIPartyName ::= SEQUENCE {
 *       nameAssigner [0] EXPLICIT DirectoryString OPTIONAL,
 *       partyName    [1] EXPLICIT DirectoryString }
 */
#ifndef EDIPARTYNAME_H
#define EDIPARTYNAME_H

#include "asn_directorystring.h"
#include "asn_explicit.h"
#include "asn_record.h"
#include "asn_sequence.h"

class EDIPartyName : public asn_sequence {
public:
    asn_explicit<asn_directoryString, 0> nameAssigner;
    asn_explicit<asn_directoryString, 1> partyName;

    explicit EDIPartyName(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("EDIPartyName");
        nameAssigner.set_optional(1);
        asn_register_members(*this, nameAssigner, partyName);
    }
    ~EDIPartyName() override {}
};

#endif
