/*
 * Frees the tables of known OIDs when the static runtime object is destroyed at program exit;
 * AsnInitialize itself does nothing.
 */
#include "asn_init.h"

#include "asn_oid.h"

#include <cstdlib>

namespace {
init_t runtime __attribute__((init_priority(ASN_INIT_PRIORITY)));
}

init_t::init_t() {}

init_t::~init_t()
{
    for (unsigned i = 0; i < known_OID_count; ++i) {
        if (known_OID_names && known_OID_names[i]) {
            // The strings and arcs go back through free, the records through delete, so their
            // allocations must match.
            std::free(known_OID_names[i]->name);
            delete known_OID_names[i];
        }
        if (known_OID_values && known_OID_values[i]) {
            std::free(known_OID_values[i]->arcs);
            delete known_OID_values[i];
        }
    }
    std::free(known_OID_names);
    std::free(known_OID_values);
    known_OID_names = nullptr;
    known_OID_values = nullptr;
    known_OID_count = 0;
}

void AsnInitialize() {}
