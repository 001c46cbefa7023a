/*
 * asn_any: an open-type element.  Unbound, it keeps the raw contents and is
 * written back with the identifier (tag, class and form) it was read with.
 * Bound to a specific-syntax object, it hands reading and writing to it.
 */
#ifndef ASN_ANY_H
#define ASN_ANY_H

#include "asn_object.h"

class asn_any : public asn_object {
public:
    typedef int (*hook_t)(asn_any* any);

    explicit asn_any(security_t sec = ASN_ORDINARY);
    ~asn_any() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
    void check_valid(int deep) override;
    void invalidate_value(invalidate_t how) override;
    bool check_type(unsigned long tag, int cls) const override;   // all but end-of-contents
    void set_secure(security_t sec) override;
    int read(r_buffer_t& view) override;
    int write(buffer_t& buffer) const override;

    int get_value(const unsigned char*& bytes, unsigned long& length) const;
    int set_value(const unsigned char* bytes, unsigned long length);
    // Binds (or, with null, unbinds) the specific-syntax object; not owned.
    void set_syntax(asn_object* syntax);
    asn_object* get_syntax() const { return m_syntax; }
    void set_preparse(hook_t hook) { m_preparse = hook; }
    void set_preencode(hook_t hook) { m_preencode = hook; }
    // The form to write: constructed or primitive (read sets it).
    void set_constructed(int flag) { m_encode_constructed = flag != 0; invalidate_encoding(); }

private:
    buffer_t m_raw;
    asn_object* m_syntax;
    hook_t m_preparse;
    hook_t m_preencode;
};

#endif
