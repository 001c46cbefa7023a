/*
 * ValNativeGlobal: the plug-in's registration.  Loading the plug-in makes
 * the one instance, which registers libraryFunction under "trvvalnative";
 * unloading removes it.  A second instance raises TRVVALException 571014.
 */
#ifndef VALNATIVEGLOBAL_H
#define VALNATIVEGLOBAL_H

#include <cstdint>

class ValNativeGlobal {
public:
    ValNativeGlobal();
    ~ValNativeGlobal();
    ValNativeGlobal(const ValNativeGlobal&) = delete;
    ValNativeGlobal& operator=(const ValNativeGlobal&) = delete;

    static void init();
    static void fini();
    // args: a TRVVALMethod::X509 or PKIX method (by its instance name); a
    // new validator that the caller owns.  Anything else raises
    // TRVVALException 571002.
    static void* libraryFunction(void* args);

private:
    static int32_t s_instances;
};

#endif
