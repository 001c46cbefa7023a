// The software provider's registration.  The plug-in's static initialiser
// makes one KRYSoftwareGlobal (after the core's TRVCMSGlobal and the random
// generator); the first one registers the factory function under
// "krysoftware", the last one removes it again.
#ifndef KRYSOFTWARE_KRYSOFTWAREGLOBAL_H
#define KRYSOFTWARE_KRYSOFTWAREGLOBAL_H

#include <cstdint>

class SoftwareKRYAlgorithmFactory;

class KRYSoftwareGlobal {
public:
    KRYSoftwareGlobal();
    ~KRYSoftwareGlobal();
    KRYSoftwareGlobal(const KRYSoftwareGlobal&) = delete;
    KRYSoftwareGlobal& operator=(const KRYSoftwareGlobal&) = delete;

    // The registered factory function.  Null: the shared default factory,
    // which the caller must not delete.  A TRVKRYAttachInfo::SOFTWARE: a new
    // factory the caller owns.  Anything else: TRVKRYException 571002.
    static void* libraryFunction(void* args);

private:
    static void init();
    static void fini();

    // Constructors and destructors run only while the library loads and
    // unloads, so a plain count does.
    static int32_t s_instances;
    static SoftwareKRYAlgorithmFactory* s_defaultFactory;
};

#endif
