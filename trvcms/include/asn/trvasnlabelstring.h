/*
 * The label of a key-database record, unique within its table:
 *   LabelString ::= CHOICE { PrintableString, VisibleString }
 * The selection index is the alternative's position.
 */
#ifndef TRVASNLABELSTRING_H
#define TRVASNLABELSTRING_H

#include "asn_choice.h"
#include "asn_record.h"
#include "asn_strings.h"
#include "trvbase.h"

class TRV_EXPORT TRVASNLabelString : public asn_choice {
public:
    enum { PRINTABLE = 0, VISIBLE = 1 };

    asn_printableString printableLabel;
    asn_visibleString visibleLabel;

    explicit TRVASNLabelString(security_t sec = ASN_ORDINARY) : asn_choice(sec)
    {
        set_type_name("LabelString");
        asn_register_members(*this, printableLabel, visibleLabel);
    }
    ~TRVASNLabelString() override;
};

#endif
