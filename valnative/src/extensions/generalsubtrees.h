/*   GeneralSubtrees ::= SEQUENCE SIZE (1..MAX) OF GeneralSubtree */
#ifndef GENERALSUBTREES_H
#define GENERALSUBTREES_H

#include "asn_sequence_of.h"
#include "generalsubtree.h"

typedef asn_sequence_of<GeneralSubtree> GeneralSubtrees;

#endif
