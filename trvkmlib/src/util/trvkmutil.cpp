// Time, file and directory utilities.  Locale texts come from a locale
// object made from the environment for the one call, so the host
// program's own locale is never changed.
#include "trvkmutil.h"

#include "trvkmguard.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <cstdint>
#include <locale.h>
#include <memory>
#include <unistd.h>

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The environment's locale, or the C locale when it names none we have.
class EnvironmentLocale {
public:
    EnvironmentLocale()
    {
        // An empty name makes newlocale read the locale from the environment variables. It returns
        // null when they name a locale that is not installed, which is why the C locale is tried
        // next.
        m_locale = newlocale(LC_ALL_MASK, "", locale_t(0));
        if (m_locale == locale_t(0))
            m_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    }
    ~EnvironmentLocale()
    {
        if (m_locale != locale_t(0))
            freelocale(m_locale);
    }
    EnvironmentLocale(const EnvironmentLocale&) = delete;
    EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;

    // The text of one format, cut to fit KMUTL_NLS_TEXT_SIZE bytes.
    void format(char* out, const char* pattern, const struct tm& parts) const
    {
        if (out == nullptr)
            return;
        char text[KMUTL_NLS_TEXT_SIZE];
        // strftime_l returns 0 when the text and its terminator do not fit, and the buffer's
        // contents are then unspecified. The output becomes an empty string in that case, as it
        // does without a locale.
        if (m_locale == locale_t(0) || strftime_l(text, sizeof text, pattern, &parts, m_locale) == 0)
            text[0] = '\0';
        std::memcpy(out, text, std::strlen(text) + 1);
    }

private:
    locale_t m_locale;
};

bool brokenDown(time_t when, TRVKM_BOOL utc, struct tm& parts)
{
    // localtime_r, unlike localtime, need not read TZ itself, so the zone is loaded first.
    tzset();
    return (utc ? gmtime_r(&when, &parts) : localtime_r(&when, &parts)) != nullptr;
}

}  // namespace

int KMUTL_GetTime(int* year, int* month, int* day, int* hour, int* minute, int* second, long offsetSeconds,
                  TRVKM_BOOL utc)
{
    struct tm parts = {};
    // The offset is added to the seconds before they are broken down, so it carries into the
    // larger fields: 23:59:30 with an offset of 60 gives 00:00:30 on the next day.
    if (!brokenDown(time(nullptr) + offsetSeconds, utc, parts))
        return TRVKM_ERR_GET_TIME;
    // The year is passed on as tm_year holds it, counted from 1900, so 2024 comes out as 124. The
    // month is shifted from 0-11 to 1-12.
    const std::pair<int*, int> outputs[] = {{year, parts.tm_year}, {month, parts.tm_mon + 1},
                                            {day, parts.tm_mday},  {hour, parts.tm_hour},
                                            {minute, parts.tm_min}, {second, parts.tm_sec}};
    for (const auto& output : outputs)
        if (output.first != nullptr)
            *output.first = output.second;
    return 0;
}

// Returns the locale's date text in a block the caller frees with TRVKM_Free. Null part pointers
// are skipped; the others need room for KMUTL_NLS_TEXT_SIZE bytes.
char* KMUTL_GetNLSTimeStr(char* year, char* monthName, char* day, char* weekdayName, char* minute, char* second,
                          long time, TRVKM_BOOL utc)
{
    struct tm parts = {};
    if (!brokenDown(time_t(time), utc, parts))
        return nullptr;
    const EnvironmentLocale locale;
    locale.format(year, "%Y", parts);
    locale.format(monthName, "%B", parts);
    locale.format(day, "%d", parts);
    locale.format(weekdayName, "%A", parts);
    locale.format(minute, "%M", parts);
    locale.format(second, "%S", parts);
    char date[KMUTL_NLS_TEXT_SIZE];
    locale.format(date, "%x", parts);
    return TRVKM_Strdup(date);
}

// Grows one block as the file is read, so the size need not be known beforehand. An empty file
// succeeds with null data and length 0.
int KMUTL_ReadDataFromFile(const char* fileName, unsigned char** data, unsigned int* length)
{
    if (fileName == nullptr || data == nullptr || length == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *data = nullptr;
    *length = 0;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(fileName, "rb"));
    if (!file)
        return TRVKM_ERR_FILE_OPEN_TO_READ;
    std::unique_ptr<unsigned char, void (*)(void*)> bytes(nullptr, TRVKM_Free);
    unsigned int have = 0;
    unsigned char block[1024];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        // Keeps the total within the 32-bit length; got is at most 1024, so the subtraction cannot
        // wrap.
        if (have > UINT32_MAX - got)
            return TRVKM_ERR_MEMORY_ALLOCATE;
        void* grown = TRVKM_Realloc(bytes.get(), unsigned(have + got));
        if (grown == nullptr)
            return TRVKM_ERR_MEMORY_ALLOCATE;
        // The old pointer was consumed by the reallocation, so it is let go first; reset alone
        // would free it again.
        bytes.release();
        bytes.reset(static_cast<unsigned char*>(grown));
        std::memcpy(bytes.get() + have, block, got);
        have += unsigned(got);
    }
    // fread returns 0 at the end of the file and on an error alike. After an error the part
    // already read is freed, not returned.
    if (std::ferror(file.get()))
        return TRVKM_ERR_FILE_OPEN_TO_READ;
    *data = bytes.release();
    *length = have;
    return 0;
}

char* KMUTL_GetCwd(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return nullptr;
    return getcwd(buffer, size_t(size));
}

int KMUTL_GetFullPathName(char* fullName, const char* name)
{
    KMCMS_InitExceptionGlobals();
    return KMCMS_GetFullPathName(fullName, name);
}
