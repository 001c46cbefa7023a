// Reads the records of a trace file back for the tests.
#ifndef TESTS_TRVCMS_TRACERECORDS_H
#define TESTS_TRVCMS_TRACERECORDS_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// Loads a whole trace file and splits it into records in file order. Numbers are big-endian 32-bit
// words, and each text follows a word with its length. The word and text helpers share one
// position, so the reads must keep the file's field order. A file that cannot be opened reads as
// empty and gives no records.
struct TraceRecord {
    uint32_t options;
    uint32_t time;
    uint32_t pid;
    uint32_t tid;
    uint32_t level;
    uint32_t depth;
    std::string source;
    uint32_t line;
    std::string message;
};

inline std::vector<TraceRecord> readTraceRecords(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    auto word = [&]() {
        // The position never passes the end, so this subtraction cannot wrap.
        if (bytes.size() - at < 4)
            throw std::runtime_error("trace record cut short in " + path);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at++]);
        return v;
    };
    auto text = [&](uint32_t n) {
        if (bytes.size() - at < n)
            throw std::runtime_error("trace text cut short in " + path);
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    };
    std::vector<TraceRecord> records;
    while (at < bytes.size()) {
        TraceRecord r;
        r.options = word();
        r.time = word();
        r.pid = word();
        r.tid = word();
        r.level = word();
        r.depth = word();
        // The inner word() runs first and moves past the length.
        r.source = text(word());
        r.line = word();
        r.message = text(word());
        records.push_back(r);
    }
    return records;
}

#endif
