/*   CertificatePolicies ::= SEQUENCE SIZE (1..MAX) OF PolicyInformation */
#ifndef CERTIFICATEPOLICIES_H
#define CERTIFICATEPOLICIES_H

#include "asn_sequence_of.h"
#include "policyinformation.h"

typedef asn_sequence_of<PolicyInformation> CertificatePolicies;

#endif
