/*
 * FileDBTransaction: one scope of a transaction of the write-ahead log,
 * begun on construction.  commit ends it (the outermost scope commits the
 * transaction); a scope left without commit, by an exception or an early
 * return, undoes its own changes.
 */
#ifndef FILEDBTRANSACTION_H
#define FILEDBTRANSACTION_H

#include "filedblog.h"
#include "filedbtrace.h"

class FileDBTransaction {
public:
    explicit FileDBTransaction(FileDBLog& log) : m_log(log), m_open(true) { m_log.begin(); }
    ~FileDBTransaction()
    {
        if (!m_open)
            return;
        try {
            m_log.rollback();
        } catch (const TRVException& failure) {
            traceDroppedFailure(failure);
        } catch (...) {
        }
    }

    // A failed commit has undone the scope and ended it.
    void commit()
    {
        m_open = false;
        m_log.commit();
    }

private:
    FileDBTransaction(const FileDBTransaction&) = delete;
    FileDBTransaction& operator=(const FileDBTransaction&) = delete;

    FileDBLog& m_log;
    bool m_open;
};

#endif
