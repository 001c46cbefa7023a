/*
 * Where a record's encoding lies in a slot just read.  The slot's fields
 * are walked as the fields' reader reads them (filedbrecordfields.h has the
 * layouts) but nothing is copied, so a lookup decodes its record straight
 * from the slot buffer.  A field that runs past the slot's data ends the
 * walk with false; the caller then reads the fields as before, which
 * refuses the slot with the reader's own code.
 */
#ifndef FILEDBSLOTRECORD_H
#define FILEDBSLOTRECORD_H

#include "asn_buffer.h"

class FileDBBuffer;
class FileDBCRLRecordFields;
class FileDBKeyPairRecordFields;
class FileDBKeyRecordFields;

class FileDBSlotRecord {
public:
    // Fields is one of the three tables' field classes.
    template <class Fields>
    static bool encodingOf(const FileDBBuffer& slot, r_buffer_t& der);
};

template <>
bool FileDBSlotRecord::encodingOf<FileDBKeyRecordFields>(const FileDBBuffer& slot, r_buffer_t& der);
template <>
bool FileDBSlotRecord::encodingOf<FileDBKeyPairRecordFields>(const FileDBBuffer& slot, r_buffer_t& der);
template <>
bool FileDBSlotRecord::encodingOf<FileDBCRLRecordFields>(const FileDBBuffer& slot, r_buffer_t& der);

#endif
