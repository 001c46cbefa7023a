// Reading a log that a process left behind: its committed transactions,
// and whether they belong to the tables found beside it.
#include "filedblog.h"

#include "filedblogchecksum.h"
#include "filedblogformat.h"
#include "trvtrace.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char SOURCE[] = "dbfile/src/filedblogrecovery";
const uint64_t CHUNK = 65536;
// Frames up to this length keep their bytes in memory; a longer one keeps only its position in the
// log.
const uint64_t COPY_LIMIT = 65536;

// A table's file, opened only to be looked at: no lock, no waiting.
class TableLook {
public:
    // O_NONBLOCK keeps the open from hanging if the path is a FIFO. A failed open leaves a
    // negative descriptor, which read() reports as false.
    explicit TableLook(const char* path) : m_fd(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~TableLook()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    TableLook(const TableLook&) = delete;
    TableLook& operator=(const TableLook&) = delete;

    // Device, inode and the first 80 bytes of a regular file.
    bool read(uint64_t& device, uint64_t& inode, unsigned char* header) const
    {
        struct stat info {};
        if (m_fd < 0 || fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        device = static_cast<uint64_t>(info.st_dev);
        inode = static_cast<uint64_t>(info.st_ino);
        const uint64_t n = FileDBLogFormat::TABLE_HEADER_SIZE;
        // A file shorter than the header gives a short read and so false; the outputs may be
        // partly filled by then and must not be used.
        return pread(m_fd, header, n, 0) == static_cast<ssize_t>(n);
    }

private:
    int m_fd;
};

}  // namespace

using namespace FileDBLogFormat;

// Takes over a log found on opening: read the committed frames, check them against the tables,
// then adopt them and build the index. Members are set only after both checks pass, so a rejected
// log leaves none of its frames behind.
void FileDBLog::load()
{
    if (!m_file.isOpen())
        return;
    std::vector<Frame> frames;
    uint64_t end = 0, salt = 0, sum = 0;
    const bool valid = readCommitted(frames, end, salt, sum);
    // A log with a good header but no complete transaction comes back valid with no frames. A
    // read-only open leaves such a file untouched.
    if (!valid || frames.empty()) {
        // Nothing was committed: an update open drops what lies there.
        if (m_update && m_file.getSize() > 0)
            reset(true);
        return;
    }
    if (!matchesTables(frames)) {
        discard("its tables are not the files it was written for");
        return;
    }
    m_frames = std::move(frames);
    m_committed = m_frames.size();
    m_end = end;
    // Salt and last checksum are kept together because both seed the checksum of the transaction
    // that follows.
    m_salt = salt;
    m_chain = sum;
    m_started = true;
    for (const Frame& frame : m_frames) {
        // Tables already identified in the log are marked again, since matchesTables needs an
        // identity ahead of a table's first change.
        if (frame.kind == IDENTITY)
            m_identified[frame.role] = true;
    }
    index();
}

// The frames of every transaction up to the first that is not whole, with
// the end and checksum of the last; false when there is no log header.
bool FileDBLog::readCommitted(std::vector<Frame>& frames, uint64_t& end, uint64_t& salt, uint64_t& sum)
{
    const uint64_t size = m_file.getSize();
    unsigned char header[HEADER_SIZE];
    if (size < HEADER_SIZE)
        return false;
    m_file.readAt(0, header, HEADER_SIZE);
    if (!getHeader(header, salt))
        return false;
    uint64_t at = HEADER_SIZE;
    // The first transaction is seeded with a previous sum of 0. Each later one is seeded with the
    // sum of the commit before it, so a transaction verifies only in its original place in the
    // chain.
    sum = 0;
    end = at;
    uint64_t running = FileDBLogChecksum::seed(salt, sum);
    std::vector<Frame> pending;
    std::vector<unsigned char> chunk(CHUNK);
    while (size - at >= FRAME_HEAD_SIZE) {
        unsigned char bytes[FRAME_HEAD_SIZE];
        m_file.readAt(at, bytes, FRAME_HEAD_SIZE);
        FrameHead head;
        // The loop condition guarantees the head fits, so this subtraction cannot wrap. A length
        // reaching past the end of the file marks a torn tail and ends the reading.
        if (!getFrameHead(bytes, ROLES, head) || head.length > size - at - FRAME_HEAD_SIZE)
            break;
        running = FileDBLogChecksum::add(running, bytes, FRAME_HEAD_SIZE);
        const uint64_t data = at + FRAME_HEAD_SIZE;
        if (head.kind == COMMIT) {
            unsigned char stored[8];
            m_file.readAt(data, stored, sizeof stored);
            // The running sum already covers the commit's own head, but not the 8 stored bytes it
            // is compared with. On a mismatch the pending frames are never handed over.
            if (get(stored, 8) != running)
                break;
            frames.insert(frames.end(), pending.begin(), pending.end());
            pending.clear();
            sum = running;
            end = at = data + 8;
            running = FileDBLogChecksum::seed(salt, sum);
            continue;
        }
        Frame frame {head.kind, head.role, head.offset, head.length, data, false, {}};
        // Large frames are summed piecewise to bound the buffer: 100000 bytes are read as 65536
        // and then 34464. Being over COPY_LIMIT, such a frame keeps no bytes.
        for (uint64_t done = 0; done < head.length; done += CHUNK) {
            const uint64_t piece = std::min(CHUNK, head.length - done);
            m_file.readAt(data + done, chunk.data(), piece);
            running = FileDBLogChecksum::add(running, chunk.data(), piece);
            if (head.length <= COPY_LIMIT)
                frame.bytes.insert(frame.bytes.end(), chunk.data(), chunk.data() + piece);
        }
        pending.push_back(std::move(frame));
        at = data + head.length;
    }
    return true;
}

// Every table the frames change was identified before them, is the same
// file now, and has the header recorded or one of the log's own.
bool FileDBLog::matchesTables(const std::vector<Frame>& frames)
{
    // The first identity of each role counts; later ones for the same role are ignored.
    const Frame* identity[ROLES] = {nullptr, nullptr, nullptr};
    for (const Frame& frame : frames) {
        if (frame.kind == IDENTITY && identity[frame.role] == nullptr)
            identity[frame.role] = &frame;
        else if (frame.kind != IDENTITY && identity[frame.role] == nullptr)
            return false;
    }
    for (int role = 0; role < ROLES; ++role) {
        if (identity[role] == nullptr)
            continue;
        uint64_t device = 0, inode = 0;
        unsigned char header[TABLE_HEADER_SIZE];
        const TableLook look(m_tablePaths[role].c_str());
        // The recorded bytes are the device in 8, the inode in 8, then the table header from byte
        // 16.
        const unsigned char* recorded = identity[role]->bytes.data();
        if (m_tablePaths[role].length() == 0 || !look.read(device, inode, header) || device != get(recorded, 8) ||
            inode != get(recorded + 8, 8))
            return false;
        bool known = std::equal(header, header + TABLE_HEADER_SIZE, recorded + 16);
        for (const Frame& frame : frames) {
            if (known)
                break;
            // A header page from the log is accepted too, because a process may have stopped after
            // copying it into the table but before the log was dropped. The length is tested
            // before the bytes are compared, so the comparison stays inside the frame.
            known = frame.kind == PAGE && frame.role == role && frame.offset == 0 &&
                    frame.length == TABLE_HEADER_SIZE &&
                    std::equal(header, header + TABLE_HEADER_SIZE, frame.bytes.begin());
        }
        if (!known)
            return false;
    }
    return true;
}

// The reason goes to the default trace, if there is one. Only an update open resets the file; a
// read-only one just goes on without its frames.
void FileDBLog::discard(const char* why)
{
    if (TRVTrace* trace = TRVTrace::getDefaultTrace()) {
        std::ostringstream text;
        text << "write-ahead log " << m_path.data() << " discarded: " << why;
        trace->write(SOURCE, __LINE__, TRVTRACE_DB, TRVTRACE_MESSAGE, text);
    }
    if (m_update)
        reset(true);
}
