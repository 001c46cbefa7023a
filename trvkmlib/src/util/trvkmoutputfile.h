/*
 * An output file that replaces its target only when complete: the bytes go
 * to a temporary file in the target's directory, renamed over the target
 * after every write and the close succeeded.  A file abandoned before
 * commit() is removed and the target stays as it was.  A null name writes
 * to standard output, which is flushed but left open.
 */
#ifndef TRVKMOUTPUTFILE_H
#define TRVKMOUTPUTFILE_H

#include <cstddef>
#include <string>

class KMOutputFile {
public:
    KMOutputFile() = default;
    ~KMOutputFile();
    KMOutputFile(const KMOutputFile&) = delete;
    KMOutputFile& operator=(const KMOutputFile&) = delete;

    // TRVKM_ERR_FILE_OPEN_TO_WRITE when the temporary file cannot be made.
    int open(const char* fileName);
    // The same for a file that holds keys: the temporary file (and so the
    // target) keeps mode 0600 whatever the target had.
    int openPrivate(const char* fileName);
    // TRVKM_ERR_FILE_WRITE on the first failed or short write; later
    // writes then do nothing.
    int write(const void* bytes, size_t length);
    int writeLine(const char* text, size_t length);
    // Closes and renames; TRVKM_ERR_FILE_WRITE when anything failed.
    int commit();

private:
    int start(const char* fileName, bool privateFile);
    void abandon();

    int m_fd = -1;
    bool m_stdout = false;
    bool m_failed = false;
    std::string m_target;
    std::string m_temporary;
};

// The armoured lines of Base64 text: the message type's header, 64
// characters a line, its footer; TRVKM_ERR_FILE_WRITE when a write
// failed.  Not committed.  (The armour unit's writer.)
int KMCMS_WriteArmourLines(KMOutputFile& output, const unsigned char* text, unsigned int length, int type);
// The DER armoured as the message type into a newly opened output (its
// temporary file), for the caller to commit once everything else is done.
int KMCMS_StageArmouredFile(KMOutputFile& output, const char* fileName, const unsigned char* der,
                            unsigned int length, int type);

#endif
