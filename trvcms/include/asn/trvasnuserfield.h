/*
 * An application's own data in a key-database record:
 *   UserField ::= SEQUENCE { type OBJECT IDENTIFIER, value ANY DEFINED BY type }
 */
#ifndef TRVASNUSERFIELD_H
#define TRVASNUSERFIELD_H

#include "asn_any.h"
#include "asn_oid.h"
#include "asn_record.h"
#include "asn_sequence.h"
#include "trvbase.h"

class TRV_EXPORT TRVASNUserField : public asn_sequence {
public:
    asn_oid type;
    asn_any value;

    explicit TRVASNUserField(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("UserField");
        asn_register_members(*this, type, value);
    }
    ~TRVASNUserField() override;
};

#endif
