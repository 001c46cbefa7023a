/*
 * UserFields ::= SEQUENCE OF UserField, the optional last member of every
 * key-database record.  A record without user fields writes no element.
 */
#ifndef TRVASNUSERFIELDS_H
#define TRVASNUSERFIELDS_H

#include "asn_sequence_of.h"
#include "trvasnuserfield.h"

class TRV_EXPORT TRVASNUserFields : public asn_sequence_of<TRVASNUserField> {
public:
    explicit TRVASNUserFields(security_t sec = ASN_ORDINARY) : asn_sequence_of<TRVASNUserField>(sec)
    {
        set_type_name("UserFields");
    }
    ~TRVASNUserFields() override;
};

#endif
