/*
 *   GeneralNames ::= SEQUENCE SIZE (1..MAX) OF GeneralName
 * (subject and issuer alternative names, CRL issuers, full names).
 */
#ifndef GENERALNAMES_H
#define GENERALNAMES_H

#include "asn_sequence_of.h"
#include "generalname.h"

typedef asn_sequence_of<GeneralName> GeneralNames;

#endif
