// Public codes of the trv_ functions: old2newerr turns an engine code
// (sslerr.h) into the public code an application sees; trv_strerror
// (trvssl.h) gives each public code its text.
#ifndef TRVRETURNCODES_H
#define TRVRETURNCODES_H

// The public code of an engine code, TRV_INTERNAL_ERROR for one without a
// public counterpart.  Every conversion is traced.
int old2newerr(int engineCode);

#endif
