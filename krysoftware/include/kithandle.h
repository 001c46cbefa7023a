// A shared reference to one kit object: copies point at one record holding
// the object and a count, and the holder that takes the count to zero
// destroys the object.  The count changes only by atomic addition, so
// holders may be copied and released on different threads.
#ifndef KRYSOFTWARE_KITHANDLE_H
#define KRYSOFTWARE_KITHANDLE_H

#include <new>

template <class Traits>
class KitHandle {
public:
    using Object = typename Traits::Object;
    using InfoType = typename Traits::InfoType;

    KitHandle() : record_(new Record{nullptr, 1})
    {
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

    KitHandle(const KitHandle& other) : record_(other.record_) { add(record_, 1); }

    ~KitHandle() { release(); }

    KitHandle& operator=(const KitHandle& other)
    {
        if (record_ != other.record_) {
            add(other.record_, 1);
            release();
            record_ = other.record_;
        }
        return *this;
    }

    Object* obj() const { return record_->object; }
    // Holders sharing the object, for tests.
    long useCount() const { return __atomic_load_n(&record_->count, __ATOMIC_ACQUIRE); }

private:
    struct Record {
        Object* object;
        long count;
    };

    static long add(Record* record, long delta)
    {
        return __atomic_fetch_add(&record->count, delta, __ATOMIC_ACQ_REL);
    }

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
