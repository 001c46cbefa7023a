/*
 * asn_oid: OBJECT IDENTIFIER as an array of arcs.  Encoding needs at least
 * two arcs, a first arc of 0 to 2 and, under 0 and 1, a second arc of at
 * most 39.
 *
 * An identifier that can be encoded is held as its DER contents octets (in
 * the object itself up to 21 octets); the array of arcs is made only when
 * get_value asks for it, and then kept until the value changes.  Arcs that
 * cannot be encoded, or that are being built with append_subident, are
 * held as the array itself.
 *
 * The known-OID registry maps names to arcs.  The toolkit never adds an
 * entry, so name look-ups answer ASN_CANT_CONVERT; the runtime's init_t
 * releases whatever it holds when the library is unloaded.
 */
#ifndef ASN_OID_H
#define ASN_OID_H

#include "asn_primitive.h"
#include "asn_smallbytes.h"

#include <atomic>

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
    // A heap array of arcs: count arcs and a zero, in room for capacity.
    struct arc_block {
        unsigned count;
        unsigned capacity;
        unsigned long* arcs() { return reinterpret_cast<unsigned long*>(this + 1); }
        const unsigned long* arcs() const { return reinterpret_cast<const unsigned long*>(this + 1); }
    };

    const asn_oid* source() const;
    int parse(const unsigned char* bytes, unsigned long length);
    // This object's own arcs, the array made from the contents if need be;
    // null when it has none.
    arc_block* arcs_block() const;
    void drop_arcs();
    bool equals(const unsigned long* arcs, unsigned count) const;

    // The contents octets; empty when the value is the array of arcs.
    asn_small_bytes m_contents;
    // The array of arcs: made from the contents when first asked for
    // (published atomically, so readers of one object may share it), or the
    // value itself.
    mutable std::atomic<arc_block*> m_arcs;
};

bool operator==(const asn_oid& a, const asn_oid& b);

#endif
