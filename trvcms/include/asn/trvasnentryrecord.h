/*
 * The members shared by the rows of the key and request tables of a key
 * database:
 *   SEQUENCE {
 *       recordID   INTEGER,          -- the row's number, set by the store
 *       entry      KeyRecordEntry,
 *       label      LabelString,      -- unique within the table
 *       flags      KeyRecordFlags,
 *       userFields UserFields OPTIONAL }
 * A record without user fields, or with an empty list of them, writes four
 * elements.
 */
#ifndef TRVASNENTRYRECORD_H
#define TRVASNENTRYRECORD_H

#include "asn_integer.h"
#include "trvasnkeyrecordentry.h"
#include "trvasnkeyrecordflags.h"
#include "trvasnlabelstring.h"
#include "trvasnuserfields.h"

class TRV_EXPORT TRVASNEntryRecord : public asn_sequence {
public:
    asn_integer recordID;
    TRVASNKeyRecordEntry entry;
    TRVASNLabelString label;
    TRVASNKeyRecordFlags flags;
    TRVASNUserFields userFields;

    ~TRVASNEntryRecord() override;

protected:
    TRVASNEntryRecord(security_t sec, const char* typeName) : asn_sequence(sec)
    {
        set_type_name(typeName);
        userFields.set_optional(1);
        asn_register_members(*this, recordID, entry, label, flags, userFields);
    }
    // Raised by the accessors when the entry holds something else.
    [[noreturn]] static void raiseWrongEntry(int line);
};

#endif
