/*
 * The ASN.1 runtime: buffers, the BER reader, the object model and the
 * universal types.
 */
#ifndef ASNBASE_H
#define ASNBASE_H

#include "asn1.h"
#include "asn_any.h"
#include "asn_bitstring.h"
#include "asn_boolean.h"
#include "asn_buffer.h"
#include "asn_choice.h"
#include "asn_codes.h"
#include "asn_composite.h"
#include "asn_init.h"
#include "asn_integer.h"
#include "asn_memory.h"
#include "asn_null.h"
#include "asn_object.h"
#include "asn_octetstring.h"
#include "asn_oid.h"
#include "asn_primitive.h"
#include "asn_sequence.h"
#include "asn_sequence_of.h"
#include "asn_set.h"

#endif
