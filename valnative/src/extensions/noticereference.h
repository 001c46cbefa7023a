/*
 *   NoticeReference ::= SEQUENCE {
 *       organization  DisplayText,
 *       noticeNumbers SEQUENCE OF INTEGER }
 */
#ifndef NOTICEREFERENCE_H
#define NOTICEREFERENCE_H

#include "asn_integer.h"
#include "asn_record.h"
#include "asn_sequence_of.h"
#include "displaytext.h"

/* Refers to numbered notices of an organization, as used inside a user notice. */
class NoticeReference : public asn_sequence {
public:
    DisplayText organization;
    asn_sequence_of<asn_integer> noticeNumbers;

    explicit NoticeReference(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("NoticeRef");
        /* Neither member is marked optional, so a reference needs both, in this order. */
        asn_register_members(*this, organization, noticeNumbers);
    }
    ~NoticeReference() override {}
};

#endif
