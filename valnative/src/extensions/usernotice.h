/*
 *   UserNotice ::= SEQUENCE {
 *       noticeRef    NoticeReference OPTIONAL,
 *       explicitText DisplayText OPTIONAL }
 */
#ifndef USERNOTICE_H
#define USERNOTICE_H

#include "noticereference.h"

/* Holds the text or the notice reference to show to a user of the certificate. */
class UserNotice : public asn_sequence {
public:
    NoticeReference noticeRef;
    DisplayText explicitText;

    explicit UserNotice(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("UserNotice");
        /* With both members optional, an empty notice is still a valid value. */
        noticeRef.set_optional(1);
        explicitText.set_optional(1);
        asn_register_members(*this, noticeRef, explicitText);
    }
    ~UserNotice() override {}
};

#endif
