/*   PolicyMappings ::= SEQUENCE SIZE (1..MAX) OF PolicyMapping */
#ifndef POLICYMAPPINGS_H
#define POLICYMAPPINGS_H

#include "asn_sequence_of.h"
#include "policymapping.h"

typedef asn_sequence_of<PolicyMapping> PolicyMappings;

#endif
