// A shared reference to one kit object: copies point at one record holding
// the object and a count, and the holder that takes the count to zero
// destroys the object.  The count changes only by atomic addition, so
// holders may be copied and released on different threads.
#ifndef KRYSOFTWARE_KITHANDLE_H
#define KRYSOFTWARE_KITHANDLE_H

#include "trvatomic.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <cstdint>
#include <new>

template <class Traits>
class KitHandle {
public:
    using Object = typename Traits::Object;
    using InfoType = typename Traits::InfoType;

    KitHandle() : record_(new Record{nullptr, 1})
    {
        const TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, Traits::CTOR);
        try {
            Traits::create(&record_->object);
        } catch (...) {
            delete record_;
            throw;
        }
    }

    KitHandle(InfoType type, const void* info) : KitHandle()
    {
        Traits::setInfo(record_->object, type, info);
    }

    KitHandle(const KitHandle& other) : record_(other.record_)
    {
        const TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, Traits::CTOR);
        add(record_, 1);
    }

    ~KitHandle()
    {
        const TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, Traits::DTOR);
        release();
    }

    KitHandle& operator=(const KitHandle& other)
    {
        const TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, "operator=");
        if (record_ != other.record_) {
            add(other.record_, 1);
            release();
            record_ = other.record_;
        }
        return *this;
    }

    Object* obj() const { return record_->object; }
    // Holders sharing the object, for tests.
    int32_t useCount() const { return trv_atomic_swap(&record_->count, 0); }

private:
    static constexpr const char* SOURCE = "krysoftware/include/kithandle";

    struct Record {
        Object* object;
        int32_t count;
    };

    static int32_t add(Record* record, int32_t delta) { return trv_atomic_swap(&record->count, delta); }

    void release()
    {
        if (add(record_, -1) == 1) {
            Traits::destroy(&record_->object);
            delete record_;
        }
    }

    Record* record_;
};

#endif
