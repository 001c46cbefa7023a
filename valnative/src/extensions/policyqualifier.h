/*
 *   PolicyQualifier ::= CHOICE { cPSuri IA5String, userNotice UserNotice }
 * (the two qualifiers RFC 5280 defines, told apart by their tags).
 */
#ifndef POLICYQUALIFIER_H
#define POLICYQUALIFIER_H

#include "asn_choice.h"
#include "asn_strings.h"
#include "usernotice.h"

class PolicyQualifier : public asn_choice {
public:
    enum { CPS_URI = 0, USER_NOTICE = 1 };

    asn_ia5String cPSuri;
    UserNotice userNotice;

    explicit PolicyQualifier(security_t sec = ASN_ORDINARY) : asn_choice(sec)
    {
        set_type_name("PolicyQual");
        asn_register_members(*this, cPSuri, userNotice);
    }
    ~PolicyQualifier() override {}
};

#endif
