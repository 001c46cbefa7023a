/*
 * TRVException: what every layer of the toolkit raises.  It carries the
 * raiser's source unit path (such as trvcms/src/trvmutex), its line, an error
 * code of trverrorcodes.h, a message and the time it was made.  The public
 * interfaces catch it and turn it into return codes.
 *
 * The family is exported with default visibility: a plug-in throws what the
 * core and the application catch.
 */
#ifndef TRVEXCEPTION_H
#define TRVEXCEPTION_H

#include "trvbase.h"
#include "trverrorcodes.h"
#include "trvstring.h"

#include <iosfwd>

class TRVTrace;

class TRV_EXPORT TRVException {
public:
    TRVException(const TRVString& file, int line, int code, const TRVString& message);
    // For a failed lower-level call: the message becomes
    // "<function>() returned error <returnCode>".
    TRVException(const TRVString& file, int line, int code, const TRVString& functionName, int returnCode);
    // Keeps the copied exception's time.
    TRVException(const TRVException& other);
    TRVException& operator=(const TRVException& other);

    virtual ~TRVException();
    virtual bool isKindOf(const TRVString& className) const;
    virtual TRVString getInstanceName() const;
    // The labelled lines EXCEPTION, WHAT, WHERE, WHEN and (with a message) WHY.
    virtual void dump(std::ostream& os) const;
    // "Name(ERROR_NAME), in file[line]:  message" on the trace at the
    // exception level, when it is active for the component.
    virtual void trace(const unsigned long& component, TRVTrace& trace) const;

    static TRVString getClassName();

    const TRVString& getFile() const;
    int getLine() const;
    int getError() const;
    const TRVString& getMessage() const;
    long getTime() const;

    void setMessage(const TRVString& message);
    void setMessage(const TRVString& functionName, int returnCode);

private:
    struct Record;
    Record* m_record;
};

TRV_EXPORT std::ostream& operator<<(std::ostream& os, const TRVException& e);

/*
 * The component exceptions have the same shape: the constructors of
 * TRVException, their own class name, and isKindOf answering for their own
 * name before asking TRVException.
 */
#define TRV_DECLARE_EXCEPTION_CLASS(Name)                                                          \
    class TRV_EXPORT Name : public TRVException {                                                  \
    public:                                                                                        \
        Name(const TRVString& file, int line, int code, const TRVString& message);                 \
        Name(const TRVString& file, int line, int code, const TRVString& functionName, int returnCode); \
        Name(const Name& other);                                                                   \
        ~Name() override;                                                                          \
        bool isKindOf(const TRVString& className) const override;                                  \
        TRVString getInstanceName() const override;                                                \
        static TRVString getClassName();                                                           \
    }

#define TRV_DEFINE_EXCEPTION_CLASS(Name)                                                           \
    Name::Name(const TRVString& file, int line, int code, const TRVString& message)                \
        : TRVException(file, line, code, message)                                                  \
    {                                                                                              \
    }                                                                                              \
    Name::Name(const TRVString& file, int line, int code, const TRVString& functionName, int returnCode) \
        : TRVException(file, line, code, functionName, returnCode)                                 \
    {                                                                                              \
    }                                                                                              \
    Name::Name(const Name& other) : TRVException(other) {}                                         \
    Name::~Name() {}                                                                               \
    bool Name::isKindOf(const TRVString& className) const                                          \
    {                                                                                              \
        return className == getClassName() || TRVException::isKindOf(className);                   \
    }                                                                                              \
    TRVString Name::getInstanceName() const                                                        \
    {                                                                                              \
        return getClassName();                                                                     \
    }                                                                                              \
    TRVString Name::getClassName()                                                                 \
    {                                                                                              \
        return #Name;                                                                              \
    }

#endif
