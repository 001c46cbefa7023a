// An interface record being built: cleared, from TRVKM_Malloc, released by
// its Free function unless released to the caller, so that a failure
// halfway leaves nothing allocated.
#ifndef TRVKMBUILDING_H
#define TRVKMBUILDING_H

#include "trvkm.h"

#include <cstring>
#include <new>

template <class Record>
class KMCMSBuilding {
public:
    explicit KMCMSBuilding(void (*freeRecord)(Record*)) : m_free(freeRecord)
    {
        m_record = static_cast<Record*>(TRVKM_Malloc(sizeof(Record)));
        if (m_record == nullptr)
            throw std::bad_alloc();
        std::memset(m_record, 0, sizeof(Record));
    }
    ~KMCMSBuilding() { m_free(m_record); }
    KMCMSBuilding(const KMCMSBuilding&) = delete;
    KMCMSBuilding& operator=(const KMCMSBuilding&) = delete;
    Record* operator->() { return m_record; }
    Record& operator*() { return *m_record; }
    Record* release()
    {
        Record* record = m_record;
        m_record = nullptr;
        return record;
    }

private:
    Record* m_record;
    void (*m_free)(Record*);
};

#endif
