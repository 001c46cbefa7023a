// The KMSystem natives: the key-management library's start-up.
#include "com_nqv_trv_certdesk_basic_KMSystem.h"

#include "jnidebug.h"
#include "trvkm.h"

#include <cstdint>

// Reports whether the library's key size limit is above 512, and starts the library, with tracing
// switched on first when asked.
JNIEXPORT jboolean JNICALL Java_com_nqv_trv_certdesk_basic_KMSystem_c_1IsUSSharedLibraryLoaded(JNIEnv*, jobject)
{
    jniDebug("JNI_DEBUG......Entered KMSystem_c_IsUSSharedLibraryLoaded().\n");
    // -1, no limit, reads as the largest size.
    return static_cast<uint32_t>(TRVKM_GetMaxCryptoKeySize(1)) > 512 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_KMSystem_c_1TRVKMInit(JNIEnv*, jobject, jboolean startTrace)
{
    jniDebugFromEnvironment();
    jniDebug("JNI_DEBUG......Entered KMSystem_c_TRVKMInit().\n");
    if (startTrace == 1) {
        // A trace that fails to start is only logged: TRVKM_Init still runs, and its code alone
        // goes back to Java.
        const int started = TRVKM_StartTrace("jnidump", "jnitrace", 0, 0x1800);
        jniDebug("JNI_DEBUG......TRVKM_StartTrace returns = %d\n", started);
    }
    return TRVKM_Init();
}
