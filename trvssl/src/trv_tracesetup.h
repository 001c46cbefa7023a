// The trace switches of the secure-socket library: TRVTRACE_COMMON ...
// TRVTRACE_VALCHAIN choose the components and levels, TRV_TRACE_FILE the
// file.  They are read once per process; a host that changes them later
// restarts.
#ifndef TRV_TRACESETUP_H
#define TRV_TRACESETUP_H

// Turns the process-wide trace off, then on into TRV_TRACE_FILE (1 to 255
// characters) with the chosen filters; later calls do nothing.  Safe to
// call from several threads at once.
void trv_setUpTrace();

#endif
