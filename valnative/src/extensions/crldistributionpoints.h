/*   CRLDistributionPoints ::= SEQUENCE SIZE (1..MAX) OF DistributionPoint */
#ifndef CRLDISTRIBUTIONPOINTS_H
#define CRLDISTRIBUTIONPOINTS_H

#include "asn_sequence_of.h"
#include "distributionpoint.h"

typedef asn_sequence_of<DistributionPoint> CRLDistributionPoints;

#endif
