// A shared reference to one kit object: copies point at one record holding
// the object and a count, and the holder that takes the count to zero
// destroys the object.  The count changes only by atomic addition, so
// holders may be copied and released on different threads.
#ifndef KRYSOFTWARE_KITHANDLE_H
#define KRYSOFTWARE_KITHANDLE_H

#include "kitmemory.h"
#include "trvatomic.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <cstdint>

template <class Traits>
class KitHandle {
public:
    using Object = typename Traits::Object;
    using InfoType = typename Traits::InfoType;

    KitHandle() : record_(nullptr)
    {
        const TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, Traits::CTOR);
        create();
    }

    KitHandle(InfoType type, const void* info) : record_(nullptr)
    {
        const TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, Traits::CTOR);
        create();
        try {
            Traits::setInfo(record_->object, type, info);
        } catch (...) {
            release();
            throw;
        }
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
    // The holders are part of the kit adapter and trace as its unit.
    static constexpr const char* SOURCE = "krysoftware/src/bsafeutility";

    struct Record : kit::Allocated {
        Object* object = nullptr;
        int32_t count = 1;
    };

    // A new record {null, 1} with a new kit object in it; a failure to make
    // the object frees the record again.
    void create()
    {
        record_ = new Record;
        try {
            Traits::create(&record_->object);
        } catch (...) {
            delete record_;
            record_ = nullptr;
            throw;
        }
    }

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
