// What the secure-socket tests share: handles closed at the end of a test,
// the default trace caught in a file, and the tables of data/.
#ifndef TESTS_TRVSSL_SSLFIXTURES_H
#define TESTS_TRVSSL_SSLFIXTURES_H

#include "scratchdir.h"
#include "tracerecords.h"
#include "trv_tracesetup.h"
#include "trvssl.h"
#include "trvtrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ssltest {

// A handle the test opened, closed when the test ends.
template <class Handle, int (*Close)(Handle*)>
class Owned {
public:
    Owned() = default;
    ~Owned()
    {
        if (m_handle != nullptr)
            Close(&m_handle);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Handle get() const { return m_handle; }
    Handle& handle() { return m_handle; }

protected:
    Handle m_handle = nullptr;
};

class Environment : public Owned<trv_environment_handle, trv_environment_close> {
public:
    Environment() { EXPECT_EQ(trv_environment_open(&m_handle), TRV_OK); }
};

class Connection : public Owned<trv_secure_soc_handle, trv_secure_soc_close> {
public:
    explicit Connection(trv_environment_handle environment)
    {
        EXPECT_EQ(trv_secure_soc_open(environment, &m_handle), TRV_OK);
    }
};

// The process-wide trace on, into a scratch file, until the capture is
// read (the trace keeps records in memory until it is turned off) or gone.
// The library's own trace set-up has run before, so an environment opened
// meanwhile does not turn the capture off.
class TraceCapture {
public:
    TraceCapture() : m_file(m_dir.file("trace"))
    {
        trv_setUpTrace();
        TRVTrace::getDefaultTrace()->turnOn(0, 0xFFFFFFFFUL, 0xFFFFFFFFUL, m_file.c_str(), 1u << 24, 1);
    }
    ~TraceCapture() { TRVTrace::getDefaultTrace()->turnOff(); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<TraceRecord> records() const
    {
        TRVTrace::getDefaultTrace()->turnOff();
        return readTraceRecords(m_file);
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const TraceRecord& record : records())
            texts.push_back(record.message);
        return texts;
    }
    bool holds(const std::string& message) const
    {
        const std::vector<std::string> texts = messages();
        return std::find(texts.begin(), texts.end(), message) != texts.end();
    }

private:
    trvtest::ScratchDir m_dir;
    std::string m_file;
};

// The tab-separated rows of a table in data/, comment lines left out.
inline std::vector<std::vector<std::string>> table(const std::string& name)
{
    std::ifstream in(std::string(TRVSSL_DATA_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace ssltest

#endif
