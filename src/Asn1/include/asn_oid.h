/*
 * asn_oid: OBJECT IDENTIFIER as an array of arcs.  Encoding needs at least
 * two arcs, a first arc of 0 to 2 and, under 0 and 1, a second arc of at
 * most 39.
 *
 * The known-OID registry maps names to arcs.  The toolkit never adds an
 * entry, so name look-ups answer ASN_CANT_CONVERT; the runtime's init_t
 * releases whatever it holds when the library is unloaded.
 */
#ifndef ASN_OID_H
#define ASN_OID_H

#include "asn_primitive.h"

struct asn_oid_name_t {
    char* name;   // heap text
};

struct asn_oid_value_t {
    unsigned long* arcs;   // heap array
    unsigned count;
};

extern asn_oid_name_t** known_OID_names;
extern asn_oid_value_t** known_OID_values;
extern unsigned known_OID_count;

class asn_oid : public asn_primitive {
public:
    explicit asn_oid(security_t sec = ASN_ORDINARY);
    ~asn_oid() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
    void set_default_value(asn_object* value) override;
    int emptyi() override;
    int display(buffer_t& buffer) const override;

    virtual int display_printable(buffer_t& buffer) const;        // 39
    virtual int display_name(buffer_t& buffer) const;             // 40
    virtual int display_name_printable(buffer_t& buffer) const;   // 41

    int get_value(const unsigned long*& arcs, unsigned& count) const;
    // Appends the contents octets (the DEFAULT's when absent).
    int get_value(buffer_t& buffer) const;
    int set_value(const unsigned long* arcs, unsigned count);
    int set_value(const unsigned char* contents, unsigned long length);
    int set_value(const char* name);
    int set_default_value(const unsigned long* arcs, unsigned count);
    int append_subident(unsigned long arc);
    // The object's own arcs (not the DEFAULT's); 0 when it has none.
    int is_equal(const unsigned long* arcs, unsigned count) const;

    friend bool operator==(const asn_oid& a, const asn_oid& b);

private:
    const asn_oid* source() const;
    void push_arc(unsigned long arc, const char* failure);
    int parse(const unsigned char* bytes, unsigned long length);

    unsigned long* m_arcs;
    unsigned m_count;
    unsigned m_capacity;
};

bool operator==(const asn_oid& a, const asn_oid& b);

#endif
