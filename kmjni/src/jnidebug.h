// The bridge's debug output: lines on the standard error stream while
// debugMsgEnvExist is set (by KMSystem.c_TRVKMInit from CRDESK_JNI_DEBUG).
// Callers pass texts that may be shown: never a password.
#ifndef JNIDEBUG_H
#define JNIDEBUG_H

// Reads CRDESK_JNI_DEBUG into debugMsgEnvExist.
void jniDebugFromEnvironment();
bool jniDebugOn();
// One formatted write when the debug output is on.
void jniDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
