// Two helpers of the whole engine: the wiping free of heap key material and
// the funnel every engine failure passes.
#ifndef SSLHELPERS_H
#define SSLHELPERS_H

// Writes zeros over length bytes of *buffer, frees it with trv_free and
// sets the pointer to null.
void S_Zfree(void** buffer, unsigned int length);

// True when the n bytes at a and b are equal, in a time that does not
// depend on where they differ (MAC checks).
bool S_EqualConstantTime(const unsigned char* a, const unsigned char* b, unsigned int n);

// Returns code unchanged: the one place at which every engine failure can
// be observed.
int S_Error(int code);

#endif
