// A key table file of hostile bytes, opened and walked.  The input is the
// file; its header is resealed first (slot count fitted to the length,
// both hashes made for the password) so that the slots themselves, not
// only the hash checks, meet the open's index build and the record reads.
// Refusals are TRVExceptions or std::bad_alloc; anything else, and every
// sanitizer report, is a finding.  Each record walked is also found by its
// label both ways a lookup finds one, decoded and as stored bytes: the two
// must give the same record or the same refusal.
#include "filedbheader.h"
#include "filedbtable.h"
#include "trvasnutility.h"
#include "trvdbutility.h"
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

// The record the label index finds for the label, as getRecordByIndex
// decodes it and as getRecordDERByIndexKey hands out its bytes.
void checkFoundBothWays(FileDBTable<FileDBKeyTable>& table, const TRVASNLabelString& label)
{
    int decodedRefusal = 0, bytesRefusal = 0;
    std::unique_ptr<TRVASNKeyRecord> decoded;
    TRVBuffer der;
    try {
        decoded.reset(table.getRecordByIndex(FileDBKeyTable::Unique(TRVDBManager::KEY_LABEL), label));
    } catch (const TRVException& e) {
        decodedRefusal = e.getError();
    }
    const TRVBuffer key = TRVDBUtility::asnToLabelBuffer(label);
    try {
        table.getRecordDERByIndexKey(FileDBKeyTable::Unique(TRVDBManager::KEY_LABEL),
                                     r_buffer_t(key.getValue(), key.getLength()), der);
    } catch (const TRVException& e) {
        bytesRefusal = e.getError();
    }
    if (decodedRefusal != 0 || bytesRefusal != 0) {
        // The bytes are not decoded, so only a refusal of the slot is shared.
        if (bytesRefusal != 0 && bytesRefusal != decodedRefusal)
            std::abort();
        return;
    }
    if (!decoded ? der.getLength() != 0 : TRVASNUtility::getDEREncoding(*decoded) != der)
        std::abort();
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
        checkFoundBothWays(table, record->label);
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
