/*
 * FileDBJournal: one change of a table file as a transaction, under a
 * rollback journal beside the table (its name followed by ".journal",
 * created exclusively with mode 0600).
 *
 *   FileDBJournal change(file);
 *   change.save(0, 80);            // every range about to change
 *   change.begin();                // the old bytes and length, on disk
 *   ... write the table ...
 *   change.commit();               // the table on disk, the journal gone
 *
 * A change that is left without commit (an exception, a full disk) is
 * rolled back from the journal at once; a process that dies mid-change
 * leaves the journal, and the next update open of the table restores the
 * old bytes from it before reading anything (recover).  The journal ends
 * in a checksum over all of it: a journal that is incomplete was never
 * finished, so the table was not touched yet, and it is simply removed.
 *
 * Journal layout (big-endian): "TRVSJRN1", old table length (8), number
 * of ranges (4); per range its offset (8), length (8) and bytes; then an
 * FNV-1a 64-bit checksum of everything before it (8).
 */
#ifndef FILEDBJOURNAL_H
#define FILEDBJOURNAL_H

#include "trvconststring.h"
#include "trvstring.h"

#include <cstdint>
#include <utility>
#include <vector>

class FileDBBinaryFile;

class FileDBJournal {
public:
    static TRVString pathFor(const TRVConstString& tableName);
    static bool exists(const TRVConstString& tableName);
    // Puts back what an unfinished change of the table (open for update)
    // overwrote, then removes the journal; nothing when there is none.
    static void recover(FileDBBinaryFile& table);

    explicit FileDBJournal(FileDBBinaryFile& table);
    // Rolls back a change that was begun and not committed; failures go to
    // the trace and leave the journal for the next open.
    ~FileDBJournal();

    // A range of the table as it is now; before begin only.
    void save(uint64_t offset, uint64_t length);
    void begin();
    void commit();

private:
    FileDBJournal(const FileDBJournal&) = delete;
    FileDBJournal& operator=(const FileDBJournal&) = delete;

    void writeJournal(FileDBBinaryFile& journal);
    void rollback();

    FileDBBinaryFile& m_table;
    TRVString m_path;
    std::vector<std::pair<uint64_t, uint64_t> > m_ranges;
    enum { IDLE, CREATED, BEGUN, DONE } m_state;
};

#endif
