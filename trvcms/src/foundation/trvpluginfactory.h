// What the framework loaders share: get a plug-in's factory from the
// registry (which loads the library when nothing is registered yet), call it
// with the loader's argument and refuse a missing factory or a null answer
// with the loader's own exception and invalid-implementation code.
#ifndef TRVPLUGINFACTORY_H
#define TRVPLUGINFACTORY_H

#include "trvlibrarymanager.h"

struct TRVPluginRefusal {
    const char* source;        // the loader's source unit
    int line;                  // and its line
    int code;                  // its family's invalid-implementation code
    const char* nullMessage;   // raised when the factory answers null
};

template <class Exception>
void* trvCallPluginFactory(const char* key, const char* library, const void* argument,
                           const TRVPluginRefusal& refusal)
{
    // 571011 from the registry passes through unchanged.
    TRVLibraryFunction factory = TRVLibraryManager::loadLibrary(key, library);
    if (factory == nullptr)
        throw Exception(refusal.source, refusal.line, refusal.code, "");
    void* made = factory(const_cast<void*>(argument));
    if (made == nullptr)
        throw Exception(refusal.source, refusal.line, refusal.code, refusal.nullMessage);
    return made;
}

#endif
