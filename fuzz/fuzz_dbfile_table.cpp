// A key table file of hostile bytes, opened and walked.  The input is the
// file; its header is resealed first (slot count fitted to the length,
// both hashes made for the password) so that the slots themselves, not
// only the hash checks, meet the open's index build and the record reads.
// Refusals are TRVExceptions or std::bad_alloc; anything else, and every
// sanitizer report, is a finding.
#include "filedbheader.h"
#include "filedbtable.h"
#include "trvexception.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace {

const char PASSWORD[] = "fuzz pw";

r_buffer_t password()
{
    return r_buffer_t(reinterpret_cast<const unsigned char*>(PASSWORD), sizeof PASSWORD - 1);
}

// A directory of the run's own, removed at exit with what is left in it.
class Scratch {
public:
    Scratch()
    {
        char pattern[] = "/tmp/fuzz_dbfile.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        m_directory = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
    std::string table() const { return m_directory + "/keys.kdb"; }

private:
    std::string m_directory;
};

const std::string& tablePath()
{
    static const Scratch scratch;
    static const std::string path = scratch.table();
    return path;
}

// The header of the input with a count its length holds and the hashes of
// its bytes under the password.
std::string resealed(const uint8_t* data, size_t size)
{
    std::string file(reinterpret_cast<const char*>(data), size);
    FileDBHeader header(nullptr, data);
    const uint32_t length = header.getFixedRecordLength();
    const uint64_t count = length > 0 ? (size - FileDBHeader::SIZE) / length : 0;
    header.setRecordsAllocated(static_cast<uint32_t>(count));
    file.resize(FileDBHeader::SIZE + count * length);
    header.setPasswordHeaderHash(password());
    TRVBuffer hash = header.computeHeaderShare(password());
    for (uint64_t i = 0; i < count; ++i) {
        const r_buffer_t slot(reinterpret_cast<const unsigned char*>(file.data()) + header.getSlotPosition(i), length);
        hash = FileDBDigest::xorHashes(hash, header.computeSlotHash(slot, password()));
    }
    header.setPasswordDatabaseHash(hash);
    file.replace(0, FileDBHeader::SIZE, reinterpret_cast<const char*>(header.bytes()), FileDBHeader::SIZE);
    return file;
}

void openAndWalk(const std::string& path)
{
    const TRVDBConnectInfo::FILE settings(TRVConstString("keys"), password(), TRVDBConnectInfo::CONNECTTYPE_OPEN,
                                          TRVDBConnectInfo::ACCESSMODE_UPDATE, nullptr, TRVConstString(".kdb"),
                                          TRVConstString(".rdb"), TRVConstString(".crl"));
    FileDBTable<FileDBKeyTable> table(settings, TRVConstString(path.c_str()));
    FileDBIterator iterator {TRVConstString(FileDBKeyTable::NAME)};
    for (unsigned i = 0; i < 64; ++i, iterator.advance()) {
        std::unique_ptr<TRVASNKeyRecord> record(table.getRecordAt(iterator));
        if (!record)
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < FileDBHeader::SIZE || size > (1u << 20))
        return 0;
    const std::string& path = tablePath();
    try {
        const std::string file = resealed(data, size);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), static_cast<std::streamsize>(file.size()));
        openAndWalk(path);
    } catch (const TRVException&) {
    } catch (const std::bad_alloc&) {
    }
    std::remove(path.c_str());
    std::remove((path + ".wal").c_str());
    return 0;
}
