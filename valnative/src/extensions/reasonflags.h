/*
 *   ReasonFlags ::= BIT STRING { unused (0), keyCompromise (1),
 *       cACompromise (2), affiliationChanged (3), superseded (4),
 *       cessationOfOperation (5), certificateHold (6) }
 */
#ifndef REASONFLAGS_H
#define REASONFLAGS_H

#include "trvnamedbitmask.h"

#include <cstdint>

/* Gives the revocation reasons names that can be combined into one mask through the base class;
   seven bits fit into a byte. */
class ReasonFlags : public TRVNamedBitMask<7, uint8_t> {
public:
    enum : uint8_t {
        UNUSED = 0x01,
        KEY_COMPROMISE = 0x02,
        CA_COMPROMISE = 0x04,
        AFFILIATION_CHANGED = 0x08,
        SUPERSEDED = 0x10,
        CESSATION_OF_OPERATION = 0x20,
        /* The last named bit is 6, so its constant is 1 << 6 = 0x40. */
        CERTIFICATE_HOLD = 0x40
    };

    explicit ReasonFlags(security_t sec = ASN_ORDINARY) : TRVNamedBitMask(sec) { set_type_name("ReasonFlags"); }
    ~ReasonFlags() override {}
};

#endif
