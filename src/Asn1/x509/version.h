/*
 * Version ::= [0] EXPLICIT INTEGER DEFAULT v1 of a certificate: v1 (0),
 * v2 (1) or v3 (2).  A version 1 certificate carries no [0] element.
 */
#ifndef VERSION_H
#define VERSION_H

#include "asn_explicit.h"
#include "asn_integer.h"

class Version : public asn_explicit<asn_integer, 0> {
public:
    explicit Version(security_t sec = ASN_ORDINARY) : asn_explicit<asn_integer, 0>(sec)
    {
        set_type_name("Version");
        value().set_default_value(0L);
    }
    ~Version() override {}

    // 0, 1 or 2; anything else is ASN_INVALID_VALUE and changes nothing.
    virtual int set_value(unsigned char version)
    {
        if (version > 2)
            return ASN_INVALID_VALUE;
        return value().set_value(static_cast<long>(version));
    }
    // The DEFAULT answers when the element was absent.
    virtual int get_value(unsigned char& version) const
    {
        long v = 0;
        int rc = value().get_value(v);
        if (rc != 0)
            return rc;
        if (v < 0 || v > 2)
            return ASN_INVALID_VALUE;
        version = static_cast<unsigned char>(v);
        return 0;
    }
};

#endif
