// The state of a composite algorithm factory, kept apart from it because the
// composite's makers are const and still attach the default provider and
// record who answered.
//
// The attached providers form a list that only grows until the attributes
// are destroyed.  Readers walk it without a lock (each link is published
// with release semantics once the provider behind it is complete); attaching
// and every change of a handler entry take the attributes' mutex, so
// concurrent callers never lose an attached provider or tear an entry.
#ifndef TRVKRYCOMPOSITEALGORITHMFACTORYATTRIBUTES_H
#define TRVKRYCOMPOSITEALGORITHMFACTORYATTRIBUTES_H

#include "trvkrycompositealgorithmfactory.h"
#include "trvmutex.h"

#include <atomic>

class TRV_EXPORT TRVKRYCompositeAlgorithmFactoryAttributes
{
public:
    typedef TRVKRYCompositeAlgorithmFactory::AlgorithmFactoryMethodID MethodID;

    // One attached provider, owned by the attributes.
    struct Attached
    {
        TRVKRYAlgorithmFactory* factory;
        std::atomic<const Attached*> next;
    };

    TRVKRYCompositeAlgorithmFactoryAttributes();
    // Deletes the attached providers, first to last.
    ~TRVKRYCompositeAlgorithmFactoryAttributes();
    TRVKRYCompositeAlgorithmFactoryAttributes(const TRVKRYCompositeAlgorithmFactoryAttributes&) = delete;
    TRVKRYCompositeAlgorithmFactoryAttributes& operator=(const TRVKRYCompositeAlgorithmFactoryAttributes&) = delete;

    // Loads the provider plug-in registered under key (from libraryName
    // when nothing is registered yet) and returns what its factory function
    // makes of args.  Nothing registered, or a null answer: 572003.
    static TRVKRYAlgorithmFactory* getAlgorithmFactory(const char* key, const char* libraryName, void* args);

    // True for null and for a provider attached here (by identity).
    bool isAlgorithmFactoryValid(const TRVKRYAlgorithmFactory* factory) const;
    // Stores the entry; the ID is not checked (the composite passes 1 to 42).
    void setLastImplHandler(MethodID id, const TRVKRYAlgorithmFactory* factory);

    // The first attached provider, or null; follow next to walk them all.
    const Attached* first() const { return m_first.load(std::memory_order_acquire); }
    // Takes the provider (deleting it when the list cannot grow) and
    // appends it; with onlyIfEmpty, another thread's first attach wins and
    // the provider is deleted.  Returns the provider attached; a null
    // provider is not attached.
    TRVKRYAlgorithmFactory* attach(TRVKRYAlgorithmFactory* factory, bool onlyIfEmpty = false);

    const TRVKRYAlgorithmFactory* getImplHandler(unsigned int id) const;
    const TRVKRYAlgorithmFactory* getLastImplHandler(unsigned int id) const;
    // Stores the preference when the ID is 1 to 42 and the provider is null
    // or attached here; otherwise changes nothing.
    void setImplHandler(unsigned int id, const TRVKRYAlgorithmFactory* factory);

    static const unsigned int METHOD_COUNT = 42;

private:
    static bool isMethodID(unsigned int id) { return id >= 1 && id <= METHOD_COUNT; }

    TRVMutex m_mutex;
    std::atomic<const Attached*> m_first;
    Attached* m_last;
    std::atomic<const TRVKRYAlgorithmFactory*> m_preferred[METHOD_COUNT + 1];
    std::atomic<const TRVKRYAlgorithmFactory*> m_lastHandlers[METHOD_COUNT + 1];
};

#endif
