/*
 * Carries an error code with its source position, message and creation time, and renders them
 * either as a multi-line dump or as a single trace entry. The data sits in a heap record that each
 * exception owns alone, so copies are deep and changing the message of one leaves the others
 * untouched.
 */
#include "trvexception.h"

#include "trvsystime.h"
#include "trvtrace.h"
#include "trvutility.h"

#include <ctime>
#include <ostream>
#include <sstream>

struct TRVException::Record {
    TRVString file;
    int line;
    int code;
    TRVString message;
    long time;
};

namespace {

TRVString failedCallMessage(const TRVString& functionName, int returnCode)
{
    // For "open" and 5 the text is "open() returned error 5".
    TRVString text(functionName);
    text += "() returned error ";
    text += TRVUtility::numToString(returnCode);
    return text;
}

// The creation time as asctime text in local time, newline included.
TRVString localTimeText(long when)
{
    char text[TRV_TIME_TEXT_SIZE];
    return TRVString(trv_ctime(when, text) != nullptr ? text : "\n");
}

}  // namespace

// The time is taken here once; copies keep it instead of reading the clock again.
TRVException::TRVException(const TRVString& file, int line, int code, const TRVString& message)
    : m_record(new Record{file, line, code, message, static_cast<long>(std::time(nullptr))})
{
}

TRVException::TRVException(const TRVString& file, int line, int code, const TRVString& functionName,
                           int returnCode)
    : TRVException(file, line, code, failedCallMessage(functionName, returnCode))
{
}

TRVException::TRVException(const TRVException& other) : m_record(new Record(*other.m_record)) {}

TRVException& TRVException::operator=(const TRVException& other)
{
    // The record is overwritten in place, so references obtained earlier from getFile() or
    // getMessage() stay valid but show the new text.
    if (this != &other)
        *m_record = *other.m_record;
    return *this;
}

TRVException::~TRVException()
{
    delete m_record;
}

bool TRVException::isKindOf(const TRVString& className) const
{
    // Matches this class's name only; the comparison does not use getInstanceName().
    return className == getClassName();
}

TRVString TRVException::getInstanceName() const
{
    return getClassName();
}

TRVString TRVException::getClassName()
{
    return "TRVException";
}

void TRVException::dump(std::ostream& os) const
{
    os << "EXCEPTION  " << getInstanceName() << '\n';
    os << "WHAT       " << TRVUtility::getErrorString(m_record->code) << '\n';
    // The caller's stream may be set to another base; the line is decimal.
    os << "WHERE      " << m_record->file << " [" << TRVUtility::numToString(m_record->line) << "]" << '\n';
    // No newline is added because the time text brings its own, even in the fallback when
    // conversion fails.
    os << "WHEN       " << localTimeText(m_record->time);
    if (!m_record->message.empty())
        os << "WHY        " << m_record->message << '\n';
    os.flush();
}

void TRVException::trace(const unsigned long& component, TRVTrace& trace) const
{
    // Checked first so that an inactive trace costs no formatting.
    if (!trace.isActive(component, TRVTRACE_EXCEPTION))
        return;
    // A fresh stream has default formatting, so the line number comes out decimal without
    // numToString().
    std::ostringstream text;
    text << getInstanceName() << "(" << TRVUtility::getErrorString(m_record->code) << "), in " << m_record->file
         << "[" << m_record->line << "]";
    if (!m_record->message.empty())
        text << ":  " << m_record->message;
    trace.write(nullptr, 0, component, TRVTRACE_EXCEPTION, text);
}

const TRVString& TRVException::getFile() const
{
    return m_record->file;
}

int TRVException::getLine() const
{
    return m_record->line;
}

int TRVException::getError() const
{
    return m_record->code;
}

const TRVString& TRVException::getMessage() const
{
    return m_record->message;
}

long TRVException::getTime() const
{
    return m_record->time;
}

void TRVException::setMessage(const TRVString& message)
{
    m_record->message = message;
}

void TRVException::setMessage(const TRVString& functionName, int returnCode)
{
    m_record->message = failedCallMessage(functionName, returnCode);
}

std::ostream& operator<<(std::ostream& os, const TRVException& e)
{
    e.dump(os);
    return os;
}
