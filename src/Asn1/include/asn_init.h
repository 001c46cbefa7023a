/*
 * The runtime's static object.  Its constructor does nothing; its destructor
 * runs when the library is unloaded and releases the known-OID registry.
 *
 * init_t is constructed with init priority ASN_INIT_PRIORITY.  The core
 * library's own static objects use a larger number, so the runtime is set up
 * before them and torn down after them.
 */
#ifndef ASN_INIT_H
#define ASN_INIT_H

#define ASN_INIT_PRIORITY 1000

class init_t {
public:
    init_t();
    ~init_t();
    init_t(const init_t&) = delete;
    init_t& operator=(const init_t&) = delete;
};

// Does nothing; kept so that callers can name the runtime's start.
void AsnInitialize();

#endif
