/*
 *   KeyUsage ::= BIT STRING { digitalSignature (0), nonRepudiation (1),
 *       keyEncipherment (2), dataEncipherment (3), keyAgreement (4),
 *       keyCertSign (5), cRLSign (6), encipherOnly (7), decipherOnly (8) }
 */
#ifndef KEYUSAGE_H
#define KEYUSAGE_H

#include "trvnamedbitmask.h"

#include <cstdint>

/* Gives the key usage bits names that can be combined into one mask through the base class. Nine
   bits do not fit into a byte, hence the 16-bit mask type. */
class KeyUsage : public TRVNamedBitMask<9, uint16_t> {
public:
    enum : uint16_t {
        DIGITAL_SIGNATURE = 0x001,
        NON_REPUDIATION = 0x002,
        KEY_ENCIPHERMENT = 0x004,
        DATA_ENCIPHERMENT = 0x008,
        KEY_AGREEMENT = 0x010,
        /* Each constant is 1 shifted by its bit number, here 1 << 5 = 0x020. */
        KEY_CERT_SIGN = 0x020,
        CRL_SIGN = 0x040,
        ENCIPHER_ONLY = 0x080,
        DECIPHER_ONLY = 0x100
    };

    explicit KeyUsage(security_t sec = ASN_ORDINARY) : TRVNamedBitMask(sec) { set_type_name("XKeyUsage"); }
    ~KeyUsage() override {}
};

#endif
