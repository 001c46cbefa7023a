/*
 * asn_object: the base of every ASN.1 value.
 *
 * An object knows its tag and class, whether it is OPTIONAL or has a DEFAULT,
 * whether a value is present, and caches the DER contents octets of its
 * value.  read() accepts BER; write() produces DER, except that what was read
 * and not changed since is written back as it was read (the contents octets
 * of a primitive, a DEFAULT value the input spelt out).  Changes climb the
 * parent chain: a child's new value invalidates every enclosing encoding and
 * makes the enclosing composites re-evaluate their presence.
 *
 * Objects are never copied or assigned; values move by encoding and decoding.
 * Misuse throws a C string (const char*); decoding and encoding report
 * failures as result codes (asn_codes.h).
 */
#ifndef ASN_OBJECT_H
#define ASN_OBJECT_H

#include "asn_buffer.h"
#include "asn_codes.h"

#include <cstddef>
#include <cstdint>

// How far an invalidation reaches: this object only (a parent on its
// children), also the parent's presence, and also a composite's children.
enum invalidate_t : unsigned char {
    ASN_INVALIDATE_SELF = 0,
    ASN_INVALIDATE_PARENT = 1,
    ASN_INVALIDATE_CHILDREN = 2
};

// Identifier classes.
enum { ASN_UNIVERSAL = 0, ASN_APPLICATION = 1, ASN_CONTEXT = 2, ASN_PRIVATE = 3 };

class asn_object {
public:
    typedef void (*preread_t)(asn_object* object, r_buffer_t& view);
    typedef void (*postread_t)(asn_object* object, r_buffer_t& view, int result);

    explicit asn_object(security_t sec = ASN_ORDINARY);
    asn_object(const asn_object&);              // throws "Can't copy asn_objects"
    asn_object& operator=(const asn_object&);   // throws "Can't assign asn_objects"

    // Objects made on the heap while a read runs (list elements, DEFAULT
    // values) are charged to the read's budget (asn_read_budget.h).
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    // The virtual interface, in its fixed order.
    virtual int decode_value(r_buffer_t& view, unsigned long length) = 0;   // 0
    virtual int encode_value(buffer_t& buffer) const = 0;                   // 1
    virtual void check_valid(int deep);                                     // 2
    virtual void invalidate_encoding();                                     // 3
    virtual void invalidate_value(invalidate_t how);                        // 4
    virtual void set_value_valid();                                         // 5
    virtual bool check_type(unsigned long tag, int cls) const;              // 6
    virtual void set_default_value(asn_object* value);                      // 7
    virtual int get_encoding(buffer_t& buffer) const;                       // 8
    virtual int get_encoding() const;                                       // 9
    virtual int emptyi();                                                   // 10
    virtual int get_child_count() const;                                    // 11
    virtual int is_primitive_permitted() const;                             // 12
    virtual int is_constructed_permitted() const;                           // 13
    virtual int is_indefinite_permitted() const;                            // 14
    virtual int is_constructed_encoding() const;                            // 15
    virtual int is_indefinite_encoding() const;                             // 16
    virtual int is_polymorphic() const;                                     // 17
    virtual int is_constructed() const;                                     // 18
    virtual void set_class(int cls);                                        // 19
    virtual void set_tag(unsigned long tag);                                // 20
    virtual int display(buffer_t& buffer) const;                            // 21
    virtual int empty();                                                    // 22
    virtual int normalize();                                                // 23
    virtual int is_optional() const;                                        // 24
    virtual int is_defaultable() const;                                     // 25
    virtual int is_encoding_valid() const;                                  // 26
    virtual asn_object* get_default_value() const;                          // 27
    virtual int is_default_value() const;                                   // 28
    virtual int is_valid(int deep = 0) const;                               // 29
    virtual int is_present() const;                                         // 30
    virtual ~asn_object();                                                  // 31
    virtual void set_secure(security_t sec);                                // 32
    virtual int read(r_buffer_t& view);                                     // 33
    virtual int write(buffer_t& buffer) const;                              // 34
    virtual void set_optional(int flag);                                    // 35
    virtual int check_encode_flags(int expected) const;                     // 36
    virtual int check_encode_flags() const;                                 // 37
    virtual void display_state_flags(buffer_t& buffer, int indent) const;   // 38

    void set_parent(asn_object* parent) { m_parent = parent; }
    asn_object* get_parent() const { return m_parent; }
    int get_class() const { return m_class; }
    unsigned long get_tag() const { return m_tag != kTagAside ? m_tag : m_extras->tag; }
    void set_preread(preread_t hook) { extras().preread = hook; }
    void set_postread(postread_t hook) { extras().postread = hook; }
    void write_type(buffer_t& buffer) const;
    int write_length(buffer_t& buffer) const;

    const char* get_type_name() const { return m_type_name; }
    security_t get_security() const { return security_of(m_sensitive); }
    // Whether the cached DER is wiped: a record can hold secrets in ordinary
    // members' places (a private key's record) and still be ordinary itself.
    security_t get_cache_security() const { return security_of(m_cache_sensitive); }
    // The cached contents octets; valid while is_encoding_valid().  A write
    // keeps no bytes: asking for them here after one makes the cache.
    // An object that has never needed a cache shows an empty buffer.
    const buffer_t& get_cached_encoding() const;
    // Nothing has changed the value since it was read: it is written with
    // the contents octets it was read from.
    bool is_encoding_as_read() const
    {
        return m_encoding_valid == ENCODING_AS_READ || m_encoding_valid == ENCODING_UNCHANGED ||
               m_encoding_valid == ENCODING_WRITTEN_AS_READ;
    }

protected:
    // The name is kept by address: it must outlive the object (a literal)
    // of at most 15 characters.
    void set_type_name(const char* name) { m_type_name = name; }
    // The form flags a derived constructor gives its type.
    void set_forms(int primitive, int constructed, int indefinite)
    {
        m_forms = static_cast<unsigned char>((m_forms & ~(FORM_PRIMITIVE | FORM_CONSTRUCTED | FORM_INDEFINITE)) |
                                             (primitive ? FORM_PRIMITIVE : 0) |
                                             (constructed ? FORM_CONSTRUCTED : 0) |
                                             (indefinite ? FORM_INDEFINITE : 0));
    }
    // Stores the tag and class without invalidating (constructors).
    void init_identifier(unsigned long tag, int cls)
    {
        store_tag(tag);
        m_class = static_cast<signed char>(cls);
    }
    // The whole of asn_object::read; overrides that call the pre-read hook
    // themselves pass false.
    int read_element(r_buffer_t& view, bool call_preread);
    // An element read in primitive form with a definite length writes back
    // the contents octets it was read from, until its value changes: a
    // signed structure from outside keeps its signed bytes even where they
    // are not DER.  When the value encodes to those bytes anyway nothing is
    // kept; otherwise the cache that holds computed encodings holds them.
    static void keep_read_encoding(asn_object& object, const unsigned char* contents,
                                   unsigned long length);
    // For a wrapper that wrote another object's contents as its own: that
    // object's encoding counts as valid too, with no bytes kept.
    static void mark_written(const asn_object& object) { object.mark_written(); }
    // For a decoder whose bytes a write would not give back (a SET read in
    // an order a write changes): the enclosing read keeps no bytes.
    void read_not_as_written() { m_length_octets = 0; }
    // A CHOICE just read: it writes the alternative read, so it is written
    // as read when that alternative is.
    void settle_selected(const asn_object& alternative);

    // m_encoding_valid: no valid cache; a computed encoding; the bytes read;
    // no cache yet, but the value encodes to the bytes read; written since
    // the last change but no bytes kept (the value's DER, or the bytes read).
    enum {
        ENCODING_INVALID = 0,
        ENCODING_COMPUTED = 1,
        ENCODING_AS_READ = 2,
        ENCODING_UNCHANGED = 3,
        ENCODING_WRITTEN = 4,
        ENCODING_WRITTEN_AS_READ = 5,
        // Only after a read, and to every question as ENCODING_INVALID: a
        // composite whose write would give exactly the bytes read (its
        // identifier and lengths DER, each child written as read, in the
        // order read); the element a caller read (not one read within
        // another) in that state, the cache holding its contents octets
        // read, which its first write or encoding takes.
        ENCODING_READ_AS_WRITTEN = 6,
        ENCODING_KEPT = 7,
        // The element a caller read, written from the bytes it kept: as
        // ENCODING_WRITTEN to every question, and every object below it that
        // is still as the read left it counts as written too.  The marks a
        // full write would leave are made the first time anything below is
        // asked about its encoding or changed (see settle_written_tree).
        ENCODING_WRITTEN_READ_TREE = 8,
        // The element a caller read, its encoding made from the bytes it
        // kept: as ENCODING_COMPUTED to every question, with the objects
        // below it marked as for ENCODING_WRITTEN_READ_TREE, and then
        // ENCODING_COMPUTED.
        ENCODING_COMPUTED_READ_TREE = 9
    };
    // The form flags, and how the type writes its children, for a read
    // that judges whether a write gives its bytes back: in registration
    // order (SEQUENCE, whose decode also reads every child in that order),
    // sorted by tag (SET), the selected one (CHOICE); a tagged wrapper
    // answers the DEFAULT questions by its inner value.
    enum {
        FORM_PRIMITIVE = 1,
        FORM_CONSTRUCTED = 2,
        FORM_INDEFINITE = 4,
        FORM_IN_ORDER = 8,
        FORM_BY_TAG = 16,
        FORM_SELECTS = 32,
        FORM_FORWARDS = 64
    };

    // The cache is made the first time an encoding is kept, so an object
    // that is only read and queried holds no buffer at all.
    // A record whose cached DER holds secrets of ordinary members.
    void set_cache_security(security_t sec);

    // The read hooks run only when set.
    preread_t preread_hook() const { return m_extras ? m_extras->preread : nullptr; }
    postread_t postread_hook() const { return m_extras ? m_extras->postread : nullptr; }
    // Before a hook runs within a read: the hook may encode any object, so
    // no object on the way up may be taken any longer as having invalid
    // encodings all the way up (see m_reading).
    void release_read_marks();
    // The parent's read is running on this thread (its mark is set only
    // while its read, and so that read's budget, is under way), so this
    // object's read runs under that budget.
    bool within_read() const { return m_parent && m_parent->m_reading; }

    // What few objects have (a DEFAULT value, read hooks) is kept aside and
    // made when first set.
    // The cache lives here too: since writes keep no bytes, few objects
    // ever have one.
    struct extras_t {
        asn_object* default_value = nullptr;   // owned
        preread_t preread = nullptr;
        postread_t postread = nullptr;
        buffer_t* encoding = nullptr;          // owned
        unsigned long tag = 0;                 // a tag number too large for m_tag
    };
    extras_t& extras() const;
    asn_object* default_object() const { return m_extras ? m_extras->default_value : nullptr; }
    buffer_t* cache() const { return m_extras ? m_extras->encoding : nullptr; }

    // Tag numbers from kTagAside up are kept in the extras.
    static const std::uint32_t kTagAside = 0xFFFFFFFFu;
    void store_tag(unsigned long tag)
    {
        if (tag < kTagAside)
            m_tag = static_cast<std::uint32_t>(tag);
        else
            store_large_tag(tag);
    }
    void store_large_tag(unsigned long tag);

    asn_object* m_parent;
    mutable extras_t* m_extras;
    const char* m_type_name;
    std::uint32_t m_tag;
    // The flags fill four bytes beside the tag, so that the header is five
    // words and a derived class's first small field takes no word of its
    // own (every CRL entry holds a dozen objects).  What const writes and
    // encodings change has a byte of its own.
    signed char m_class;
    unsigned char m_forms : 7;   // FORM_ bits
    unsigned char m_optional : 1;
    mutable unsigned char m_encoding_valid : 4;
    // The size of the length field last read or written: where a write
    // puts the contents before it knows their length.  0 after a read
    // whose bytes a write would not give back (see child_written_as_read).
    mutable unsigned char m_length_octets : 4;
    unsigned char : 0;
    unsigned char m_present : 1;
    unsigned char m_defaultable : 1;
    // Set while this object's read runs, from a climb that left every
    // encoding above it invalid until a read hook runs (which clears it).
    // Nothing else encodes an enclosing object while a read runs, so while
    // it is set and this encoding is invalid, so are all above it: an
    // invalidation climbing from below stops here.
    unsigned char m_reading : 1;
    unsigned char m_sensitive : 1;         // get_security()
    unsigned char m_cache_sensitive : 1;   // get_cache_security()
    unsigned char m_decoded_constructed : 1;
    unsigned char m_decoded_indefinite : 1;
    unsigned char m_encode_constructed : 1;

    // For a wrapper that decodes its contents into another object: the form
    // this object's identifier and length had is that object's too.
    static void pass_decoded_form(const asn_object& from, asn_object& to)
    {
        to.m_decoded_constructed = from.m_decoded_constructed;
        to.m_decoded_indefinite = from.m_decoded_indefinite;
    }
    static unsigned char flag(security_t sec) { return sec == ASN_SENSITIVE ? 1 : 0; }
    static security_t security_of(unsigned char sensitive) { return sensitive ? ASN_SENSITIVE : ASN_ORDINARY; }

private:
    class read_scope;
    bool holds_encoding() const
    {
        return m_encoding_valid == ENCODING_COMPUTED || m_encoding_valid == ENCODING_AS_READ ||
               m_encoding_valid == ENCODING_COMPUTED_READ_TREE;
    }
    // Whether bytes made to size or compare the encoding must be wiped.
    security_t scratch_security() const
    {
        return security_of(m_sensitive | m_cache_sensitive);
    }
    void mark_written() const;
    void parent_check_valid();
    int encode_contents(buffer_t& buffer, bool present) const;
    int write_contents(buffer_t& buffer, bool present) const;
    int encode_cached(bool present) const;
    int encode_first(bool present) const;
    // Where a read started: a failed read puts the cursor back there.  Only
    // the cursor is kept, not a copy of the whole view, as every element
    // read takes one.
    struct read_start {
        const unsigned char* data;
        unsigned long length;
    };
    int finish_read(r_buffer_t& view, const read_start& saved, int result);
    // The element read from start to end, its contents read: whether a
    // write gives its identifier and length octets back; where its
    // contents start.
    bool header_as_written(const unsigned char* start, const unsigned char* end,
                           const unsigned char** contents) const;
    void note_read_header(const unsigned char* start, const unsigned char* contents, int definite);
    void settle_read(const unsigned char* start, const unsigned char* end);
    bool children_written_as_read() const;
    void keep_read_bytes(const unsigned char* start, const unsigned char* end);
    unsigned long kept_header_length() const;
    // What a write of the unchanged tree read marks, marked without one.
    void mark_read_tree_written() const;
    void release_kept() const;
    void drop_kept() const;
    // Makes the marks a written read tree above this object defers.
    void settle_written_tree() const;
    static bool default_spelt_out(const asn_object& object);
    static bool child_written_as_read(const asn_object& child);
    int read_contents(r_buffer_t& view, const read_start& saved);
};

// Equal DER encodings; an object that cannot be encoded equals nothing.
bool operator==(const asn_object& a, const asn_object& b);
inline bool operator!=(const asn_object& a, const asn_object& b) { return !(a == b); }

#endif
