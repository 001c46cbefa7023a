/*
 * Keeps the providers of a composite algorithm factory in a singly linked list, along with two
 * tables indexed by method id: the preferred provider for a method and the one last recorded as
 * its handler. attach() takes ownership of a provider and appends it, and the destructor deletes
 * the whole list, while the tables merely borrow pointers. Writers serialize on m_mutex; readers
 * take no lock and rely on release stores paired with acquire loads. A provider has to be attached
 * before setImplHandler() will accept it.
 */
#include "trvkrycompositealgorithmfactoryattributes.h"

#include "trvautoptr.h"
#include "trverrorcodes.h"
#include "trvkryexception.h"
#include "trvlibrarymanager.h"
#include "trvtracescope.h"

namespace {

// Both classes of the composite trace under one source unit.
const char kUnit[] = "trvcms/src/trvkrycompositealgorithmfactory";

} // namespace

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_KRY, name)

TRVKRYCompositeAlgorithmFactoryAttributes::TRVKRYCompositeAlgorithmFactoryAttributes()
    : m_first(nullptr), m_last(nullptr)
{
    SCOPE("TRVKRYCompositeAlgorithmFactoryAttributes::ctor");
    // The bound is inclusive, so both tables need METHOD_COUNT + 1 entries.
    for (unsigned int id = 0; id <= METHOD_COUNT; ++id) {
        m_preferred[id].store(nullptr, std::memory_order_relaxed);
        m_lastHandlers[id].store(nullptr, std::memory_order_relaxed);
    }
}

TRVKRYCompositeAlgorithmFactoryAttributes::~TRVKRYCompositeAlgorithmFactoryAttributes()
{
    SCOPE("TRVKRYCompositeAlgorithmFactoryAttributes::dtor");
    const Attached* attached = first();
    while (attached != nullptr) {
        // The link is read before the node that holds it is deleted.
        const Attached* next = attached->next.load(std::memory_order_acquire);
        delete attached->factory;
        delete attached;
        attached = next;
    }
}

TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactoryAttributes::getAlgorithmFactory(
    const char* key, const char* libraryName, void* args)
{
    SCOPE("getAlgorithmFactory");
    const TRVLibraryFunction function = TRVLibraryManager::loadLibrary(TRVString(key), TRVString(libraryName));
    if (function == nullptr)
        throw TRVKRYException(kUnit, __LINE__, TRVKRY_ERR_INVALID_IMPL_LIBRARY, "");
    void* factory = function(args);
    if (factory == nullptr)
        throw TRVKRYException(kUnit, __LINE__, TRVKRY_ERR_INVALID_IMPL_LIBRARY, "");
    // The library returns a bare void pointer, so its function must have converted it from
    // TRVKRYAlgorithmFactory*; a pointer converted from a derived class could be misaddressed by
    // this cast.
    return static_cast<TRVKRYAlgorithmFactory*>(factory);
}

bool TRVKRYCompositeAlgorithmFactoryAttributes::isAlgorithmFactoryValid(const TRVKRYAlgorithmFactory* factory) const
{
    SCOPE("isAlgorithmFactoryValid");
    if (factory == nullptr)
        return true;
    for (const Attached* a = first(); a != nullptr; a = a->next.load(std::memory_order_acquire))
        if (a->factory == factory)
            return true;
    return false;
}

void TRVKRYCompositeAlgorithmFactoryAttributes::setLastImplHandler(MethodID id, const TRVKRYAlgorithmFactory* factory)
{
    SCOPE("setLastImplHandler");
    TRVMutexLocker locker(&m_mutex);
    m_lastHandlers[id].store(factory, std::memory_order_release);
}

TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactoryAttributes::attach(TRVKRYAlgorithmFactory* factory,
                                                                           bool onlyIfEmpty)
{
    if (factory == nullptr)
        return nullptr;
    // Ownership is taken before the node is allocated, so a throwing new still deletes the
    // provider.
    TRVAutoPtr<TRVKRYAlgorithmFactory> owned(factory);
    TRVAutoPtr<Attached> attached(new Attached{factory, {nullptr}});
    {
        // The lock ends with this block, so a provider that lost the race is deleted by owned once
        // the mutex is free again.
        TRVMutexLocker locker(&m_mutex);
        if (!onlyIfEmpty || m_last == nullptr) {
            owned.release();
            Attached* added = attached.release();
            if (m_last == nullptr)
                m_first.store(added, std::memory_order_release);
            else
                m_last->next.store(added, std::memory_order_release);
            m_last = added;
            return factory;
        }
    }
    // Another request attached the first provider meanwhile; this one goes.
    return first()->factory;
}

const TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactoryAttributes::getImplHandler(unsigned int id) const
{
    return isMethodID(id) ? m_preferred[id].load(std::memory_order_acquire) : nullptr;
}

const TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactoryAttributes::getLastImplHandler(unsigned int id) const
{
    return isMethodID(id) ? m_lastHandlers[id].load(std::memory_order_acquire) : nullptr;
}

void TRVKRYCompositeAlgorithmFactoryAttributes::setImplHandler(unsigned int id, const TRVKRYAlgorithmFactory* factory)
{
    if (!isMethodID(id))
        return;
    TRVMutexLocker locker(&m_mutex);
    // Null passes the check and clears the preference; a provider that is not in the list is
    // ignored without an error.
    if (isAlgorithmFactoryValid(factory))
        m_preferred[id].store(factory, std::memory_order_release);
}
