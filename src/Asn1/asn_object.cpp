#include "asn_object.h"

#include "asn1.h"
#include "asn_composite.h"
#include "asn_read_budget.h"

#include <cstdlib>
#include <cstring>

namespace {

// Room on the caller's stack for a first encoding, so that checking or
// sizing a small value's encoding costs no heap allocation.
const unsigned long kScratchRoom = 256;

// The octets of the DER length field for n contents octets.
unsigned length_octets(unsigned long n)
{
    unsigned octets = 1;
    if (n >= 128)
        for (unsigned long l = n; l != 0; l >>= 8)
            ++octets;
    return octets;
}

void put_length(unsigned char* at, unsigned long n, unsigned octets)
{
    if (octets == 1) {
        *at = static_cast<unsigned char>(n);
        return;
    }
    *at++ = static_cast<unsigned char>(0x80 | (octets - 1));
    while (--octets > 0)
        *at++ = static_cast<unsigned char>(n >> (8 * (octets - 1)));
}

void append_length(buffer_t& buffer, unsigned long n)
{
    unsigned char field[1 + sizeof n];
    const unsigned octets = length_octets(n);
    put_length(field, n, octets);
    buffer.append(field, octets);
}

}  // namespace

asn_object::asn_object(security_t sec)
    : m_parent(nullptr), m_extras(nullptr), m_type_name("OBJECT"), m_tag(0), m_class(0), m_forms(0), m_optional(0),
      m_encoding_valid(0), m_length_octets(0), m_present(0), m_defaultable(0), m_reading(0), m_sensitive(flag(sec)),
      m_cache_sensitive(flag(sec)), m_decoded_constructed(0), m_decoded_indefinite(0), m_encode_constructed(0)
{
    // Absent, with no valid encoding and no parent to tell: the state an
    // invalidation would leave, so none is run.
}

void* asn_object::operator new(std::size_t size)
{
    asn_read_budget::charge(size);
    return ::operator new(size);
}

void asn_object::operator delete(void* block, std::size_t size) noexcept
{
    asn_read_budget::credit(size);
    ::operator delete(block);
}

asn_object::asn_object(const asn_object&) : asn_object(ASN_ORDINARY)
{
    throw "Can't copy asn_objects";
}

asn_object& asn_object::operator=(const asn_object&)
{
    throw "Can't assign asn_objects";
}

asn_object::~asn_object()
{
    if (m_extras) {
        delete m_extras->default_value;
        buffer_t::destroy(m_extras->encoding);
        asn_read_budget::credit(sizeof(extras_t));
    }
    delete m_extras;
    m_extras = nullptr;
    set_type_name("Deleted");
}

const buffer_t& asn_object::get_cached_encoding() const
{
    if (is_encoding_valid() && !holds_encoding())
        get_encoding();
    // Bytes kept from a read are no cache until a write or encoding.
    if (const buffer_t* kept = cache())
        if (m_encoding_valid != ENCODING_KEPT)
            return *kept;
    static const buffer_t ordinary(ASN_ORDINARY), sensitive(ASN_SENSITIVE);
    return m_cache_sensitive ? sensitive : ordinary;
}

void asn_object::set_cache_security(security_t sec)
{
    m_cache_sensitive = flag(sec);
    if (buffer_t* kept = cache())
        kept->set_security(sec);
}

void asn_object::check_valid(int) {}

// A hook sees the tree as it would be had every presence been re-checked
// as it changed: the enclosing reads, nearest first, catch up on what their
// children reported while they were marked.
void asn_object::release_read_marks()
{
    m_reading = 0;
    for (asn_object* o = m_parent; o; o = o->m_parent)
        if (o->m_reading) {
            o->m_reading = 0;
            o->check_valid(0);
        }
}

// The read of one element: its first invalidation climbs as far as needed,
// the later ones (its children, its own tag and class) stop at it.
class asn_object::read_scope {
public:
    explicit read_scope(asn_object& object) : m_object(object) { mark(); }
    ~read_scope() { m_object.m_reading = 0; }
    read_scope(const read_scope&) = delete;
    read_scope& operator=(const read_scope&) = delete;
    void mark()
    {
        if (!encoding_settled(m_object))
            m_object.invalidate_encoding();
        m_object.m_reading = 1;
    }
    // An invalidation of the object's encoding would change nothing: it is
    // invalid, and a climb from it would stop at once (at itself or at a
    // parent being read).  Most invalidations within a read are of this
    // kind.  (No type overrides invalidate_encoding.)
    static bool encoding_settled(const asn_object& object)
    {
        if (object.m_encoding_valid != ENCODING_INVALID)
            return false;
        const asn_object* parent = object.m_parent;
        return object.m_reading || !parent ||
               (parent->m_reading && parent->m_encoding_valid == ENCODING_INVALID);
    }
    static void check_parent(asn_object& object)
    {
        if (object.m_parent && !object.m_parent->m_reading)
            object.m_parent->check_valid(0);
    }

private:
    asn_object& m_object;
};

void asn_object::invalidate_encoding()
{
    // Most calls within a read: nothing would change.
    if (read_scope::encoding_settled(*this))
        return;
    // A change below a written read tree changes a tree written in full.
    if (m_encoding_valid == ENCODING_UNCHANGED || m_encoding_valid == ENCODING_READ_AS_WRITTEN ||
        m_encoding_valid == ENCODING_WRITTEN_READ_TREE || m_encoding_valid == ENCODING_COMPUTED_READ_TREE)
        settle_written_tree();
    const bool settled = m_reading && m_encoding_valid == ENCODING_INVALID;
    // Bytes kept from a read describe that read only.
    if (m_encoding_valid == ENCODING_KEPT)
        drop_kept();
    m_encoding_valid = ENCODING_INVALID;
    if (m_parent && !settled)
        m_parent->invalidate_encoding();
}

void asn_object::invalidate_value(invalidate_t how)
{
    m_present = 0;
    if (!read_scope::encoding_settled(*this))
        invalidate_encoding();
    if (how != ASN_INVALIDATE_SELF)
        read_scope::check_parent(*this);
}

void asn_object::set_value_valid()
{
    m_present = 1;
    parent_check_valid();
}

// A parent whose read is running decides its presence when that read ends
// (present on success, absent on failure), so what its children report
// while it reads would be re-evaluated for nothing.  A parent that decides
// presence itself before its read ends (a SET counting its members) calls
// check_valid directly.
void asn_object::parent_check_valid()
{
    read_scope::check_parent(*this);
}

bool asn_object::check_type(unsigned long tag, int cls) const
{
    return tag == get_tag() && cls == m_class;
}

void asn_object::set_default_value(asn_object* value)
{
    m_defaultable = 0;
    invalidate_encoding();
    if (m_extras || value) {
        delete extras().default_value;
        extras().default_value = value;
    }
    if (value) {
        value->set_parent(this);
        m_defaultable = 1;
    }
}

// Straight into the caller's buffer, unless a cache is already valid.
int asn_object::get_encoding(buffer_t& buffer) const
{
    const bool present = is_present();
    if (!present && !m_defaultable)
        return ASN_VALUE_NOT_SET;
    if (holds_encoding()) {
        buffer.append(*cache());
        return 0;
    }
    if (m_encoding_valid == ENCODING_KEPT) {
        const unsigned long header = kept_header_length();
        buffer.append(cache()->data + header, cache()->length - header);
        release_kept();
        return 0;
    }
    const unsigned long mark = buffer.length;
    const int rc = encode_contents(buffer, present);
    if (rc) {
        buffer.truncate(mark);
        return rc;
    }
    mark_written();
    return 0;
}

int asn_object::get_encoding() const
{
    const bool present = is_present();
    if (!present && !m_defaultable)
        return ASN_VALUE_NOT_SET;
    if (holds_encoding())
        return 0;
    if (m_encoding_valid == ENCODING_KEPT) {
        // The cache holds contents octets: the identifier and length go.
        buffer_t& kept = *cache();
        const unsigned long header = kept_header_length();
        std::memmove(kept.storage, kept.storage + header, kept.length - header);
        kept.truncate(kept.length - header);
        // Most trees are encoded and freed without a question below.
        m_encoding_valid = ENCODING_COMPUTED_READ_TREE;
        return 0;
    }
    const bool as_read = is_encoding_as_read();
    const int rc = cache() ? encode_cached(present) : encode_first(present);
    if (rc)
        return rc;
    m_encoding_valid = as_read ? ENCODING_AS_READ : ENCODING_COMPUTED;
    return 0;
}

// The encoding is valid and holds no bytes; what was read stays as read.
void asn_object::mark_written() const
{
    if (!holds_encoding())
        m_encoding_valid = is_encoding_as_read() ? ENCODING_WRITTEN_AS_READ : ENCODING_WRITTEN;
}

// The contents octets, appended.  A secret is not built up in an ordinary
// buffer, where growing could leave copies of it in freed memory: it is
// made in a wiped scratch first, as a cache of it would have been.
int asn_object::encode_contents(buffer_t& buffer, bool present) const
{
    if (scratch_security() == ASN_SENSITIVE && !buffer.is_sensitive()) {
        alignas(16) unsigned char room[kScratchRoom];
        buffer_t scratch(room, sizeof room, ASN_SENSITIVE);
        const int rc = encode_contents(scratch, present);
        if (rc == 0)
            buffer.append(scratch);
        return rc;
    }
    return present ? encode_value(buffer) : get_default_value()->get_encoding(buffer);
}


int asn_object::encode_cached(bool present) const
{
    cache()->clear();
    return encode_contents(*cache(), present);
}

// The first encoding is made on the stack and then kept in a cache of
// exactly its size, made in one allocation.
int asn_object::encode_first(bool present) const
{
    alignas(16) unsigned char room[kScratchRoom];
    buffer_t scratch(room, sizeof room, get_cache_security());
    const int rc = encode_contents(scratch, present);
    if (rc)
        return rc;
    if (scratch.storage == room) {
        buffer_t* made = buffer_t::make_with_room(scratch.length, get_cache_security());
        extras().encoding = made;
        made->append(scratch);
        return 0;
    }
    // Past the room the bytes are in a C library block, which the cache
    // (a C library buffer) takes over as it is.
    buffer_t* made = buffer_t::make_with_room(0, get_cache_security());
    extras().encoding = made;
    made->storage = scratch.storage;
    made->capacity = scratch.capacity;
    static_cast<r_buffer_t&>(*made) = scratch;
    scratch.detach();
    return 0;
}

void asn_object::keep_read_encoding(asn_object& object, const unsigned char* contents,
                                    unsigned long length)
{
    {
        alignas(16) unsigned char room[kScratchRoom];
        buffer_t scratch(room, sizeof room, object.scratch_security());
        if (object.encode_value(scratch) == 0 && scratch == r_buffer_t(contents, length)) {
            object.m_encoding_valid = ENCODING_UNCHANGED;
            return;
        }
    }
    if (!object.cache())
        object.extras().encoding = buffer_t::make_with_room(length, object.get_cache_security());
    object.cache()->clear();
    object.cache()->append(contents, length);
    object.m_encoding_valid = ENCODING_AS_READ;
}

int asn_object::emptyi() { return 0; }

int asn_object::get_child_count() const
{
    throw "get_child_count() invoked on non-composite object";
}

int asn_object::is_primitive_permitted() const { return (m_forms & FORM_PRIMITIVE) != 0; }
int asn_object::is_constructed_permitted() const { return (m_forms & FORM_CONSTRUCTED) != 0; }
int asn_object::is_indefinite_permitted() const { return (m_forms & FORM_INDEFINITE) != 0; }
int asn_object::is_constructed_encoding() const { return m_decoded_constructed; }
int asn_object::is_indefinite_encoding() const { return m_decoded_indefinite; }
int asn_object::is_polymorphic() const { return 0; }
int asn_object::is_constructed() const { return m_encode_constructed; }

void asn_object::set_class(int cls)
{
    m_class = static_cast<signed char>(cls);
    invalidate_encoding();
}

void asn_object::set_tag(unsigned long tag)
{
    store_tag(tag);
    invalidate_encoding();
}

int asn_object::display(buffer_t& buffer) const
{
    if (!is_present()) {
        if (!m_defaultable)
            return ASN_VALUE_NOT_SET;
        buffer.append("Default:");
        return get_default_value()->display(buffer);
    }
    buffer.append("OBJECT(tag=");
    buffer.append_int(static_cast<long>(get_tag()));
    buffer.append(", class=");
    buffer.append_int(m_class);
    buffer.append(")");
    return 0;
}

int asn_object::empty()
{
    const int rc = emptyi();
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    check_valid(0);
    return rc;
}

int asn_object::normalize() { return 0; }
int asn_object::is_optional() const { return m_optional; }
int asn_object::is_defaultable() const { return m_defaultable; }
int asn_object::is_encoding_valid() const
{
    if (m_encoding_valid == ENCODING_UNCHANGED || m_encoding_valid == ENCODING_READ_AS_WRITTEN)
        settle_written_tree();
    return holds_encoding() || m_encoding_valid == ENCODING_WRITTEN ||
           m_encoding_valid == ENCODING_WRITTEN_AS_READ || m_encoding_valid == ENCODING_WRITTEN_READ_TREE;
}
asn_object* asn_object::get_default_value() const { return default_object(); }

void asn_object::store_large_tag(unsigned long tag)
{
    extras().tag = tag;
    m_tag = kTagAside;
}

asn_object::extras_t& asn_object::extras() const
{
    if (!m_extras) {
        asn_read_budget::charge(sizeof(extras_t));
        m_extras = new extras_t();
    }
    return *m_extras;
}

int asn_object::is_default_value() const
{
    if (!m_defaultable)
        return 0;
    if (!is_present())
        return 1;
    // A DEFAULT value that the input spelt out stays in it.
    if (is_encoding_as_read())
        return 0;
    // Both encodings are made in scratch space, and none is kept.
    const security_t sec = scratch_security();
    alignas(16) unsigned char room[2][kScratchRoom];
    buffer_t mine(room[0], sizeof room[0], sec), other(room[1], sizeof room[1], sec);
    if (get_encoding(mine) != 0)
        return 0;
    if (get_default_value()->get_encoding(other) != 0)
        return 0;
    return static_cast<const r_buffer_t&>(mine) == static_cast<const r_buffer_t&>(other);
}

int asn_object::is_valid(int) const
{
    return is_present() || m_defaultable || m_optional;
}

int asn_object::is_present() const { return m_present; }

void asn_object::set_secure(security_t sec)
{
    m_sensitive = flag(sec);
    set_cache_security(sec);
}

int asn_object::read(r_buffer_t& view)
{
    return read_element(view, true);
}

int asn_object::read_element(r_buffer_t& view, bool call_preread)
{
    const asn_read_budget budget(view.length, within_read());
    const read_start saved {view.data, view.length};
    int rc;
    {
        read_scope scope(*this);
        // A SEQUENCE's decode reads every child, and each read resets its
        // child; a hook before it sees them reset, as after any other
        // read's start.
        const bool children_later = (m_forms & FORM_IN_ORDER) && !(call_preread && preread_hook());
        invalidate_value(children_later ? ASN_INVALIDATE_PARENT : ASN_INVALIDATE_CHILDREN);
        m_decoded_constructed = 0;
        m_decoded_indefinite = 0;
        if (call_preread && preread_hook()) {
            release_read_marks();
            preread_hook()(this, view);
            scope.mark();
        }
        rc = read_contents(view, saved);
        // Absent or failed before its decode read them all: reset now.
        if (children_later && (rc != 0 || !m_present))
            invalidate_value(ASN_INVALIDATE_CHILDREN);
    }
    // Only the outermost read's result can differ from its own.
    if (rc == 0 && budget.outermost() && budget.result(rc) != 0) {
        invalidate_value(ASN_INVALIDATE_CHILDREN);
        rc = budget.result(rc);
    }
    // What a pre-read hook did to the cursor is not known to be the element.
    if (rc == 0 && !(call_preread && preread_hook()))
        settle_read(saved.data, view.data);
    const unsigned char* const end = view.data;
    rc = finish_read(view, saved, rc);
    // The copy stays within what the read may hold.
    const unsigned long copy = static_cast<unsigned long>(end - saved.data) + sizeof(buffer_t) +
                               sizeof(extras_t) + 3 * ASN_READ_BLOCK_OVERHEAD;
    if (rc == 0 && budget.outermost() && m_encoding_valid == ENCODING_READ_AS_WRITTEN && view.data == end &&
        budget.peak() + copy <= asn_read_budget::limit_for(saved.length))
        keep_read_bytes(saved.data, end);
    return rc;
}

// Every exit of read: a failure puts the cursor back, the post-read hook
// sees the result.
int asn_object::finish_read(r_buffer_t& view, const read_start& saved, int result)
{
    if (result != 0) {
        view.data = saved.data;
        view.length = saved.length;
    }
    if (postread_t hook = postread_hook()) {
        release_read_marks();
        hook(this, view, result);
    }
    return result;
}

int asn_object::read_contents(r_buffer_t& view, const read_start& saved)
{
    unsigned long tag;
    int constructed, cls;
    int rc = AsnGetType(&view.data, &view.length, &tag, &constructed, &cls);
    if (rc == 0 && !check_type(tag, cls))
        rc = ASN_WRONG_TYPE;
    if (rc != 0) {
        // An OPTIONAL or DEFAULT element that is not there reads as absent.
        view.data = saved.data;
        view.length = saved.length;
        return (is_optional() || is_defaultable()) ? 0 : rc;
    }
    // Storing an unchanged identifier again changes nothing (the encoding
    // is already invalid while this read runs), except for a type that
    // picks its tag (a character string keeps its code set by it).
    if (tag != m_tag || is_polymorphic())
        set_tag(tag);
    if (cls != m_class)
        set_class(cls);
    m_decoded_constructed = constructed != 0;
    if (constructed && !is_constructed_permitted())
        return ASN_MUST_BE_PRIMITIVE;
    if (!constructed && !is_primitive_permitted())
        return ASN_MUST_BE_CONSTRUCTED;
    int definite;
    unsigned long length;
    rc = AsnGetLength(&view.data, &view.length, &definite, &length);
    if (rc != 0)
        return rc;
    m_decoded_indefinite = !definite;
    if (definite)
        m_length_octets = static_cast<unsigned char>(length_octets(length));
    note_read_header(saved.data, view.data, definite);
    if (!definite && !is_indefinite_permitted())
        return ASN_INDEFINITE_NOT_ALLOWED;
    if (view.length < length)
        return ASN_NO_MORE_DATA;
    const bool nested = constructed || !definite;
    if (nested && view.depth >= ASN_MAX_NESTING)
        return ASN_INVALID_ENCODING;
    view.depth += nested;
    const unsigned char* contents = view.data;
    rc = decode_value(view, length);
    view.depth -= nested;
    // Past the read's budget every element fails, so the read unwinds
    // without making more.
    if (rc == 0 && asn_read_budget::exhausted())
        rc = ASN_INVALID_ENCODING;
    // A decoder that knows its value is written back as these very contents
    // octets says so by leaving the encoding unchanged (only ever within
    // its own read): nothing is encoded to compare.
    if (rc == 0 && !nested && m_encoding_valid != ENCODING_UNCHANGED)
        keep_read_encoding(*this, contents, length);
    if (rc == 0 && !definite) {
        if (check_EOC(view))
            view.skip(2);
        else
            rc = ASN_INVALID_ENCODING;
    }
    if (rc != 0) {
        invalidate_value(ASN_INVALIDATE_CHILDREN);
        return rc;
    }
    set_value_valid();
    return 0;
}

void asn_object::write_type(buffer_t& buffer) const
{
    static const unsigned char class_bits[4] = {0x00, 0x40, 0x80, 0xC0};
    unsigned char first = class_bits[(m_class >= 0 && m_class <= 3) ? m_class : 3];
    if (is_constructed())
        first |= 0x20;
    const unsigned long tag = get_tag();
    if (tag <= 30) {
        buffer.append(static_cast<unsigned char>(first | tag));
        return;
    }
    buffer.append(static_cast<unsigned char>(first | 0x1F));
    unsigned char groups[10];
    int n = 0;
    for (unsigned long t = tag; t != 0; t >>= 7)
        groups[n++] = static_cast<unsigned char>(t & 0x7F);
    while (n-- > 0)
        buffer.append(static_cast<unsigned char>(groups[n] | (n ? 0x80 : 0)));
}

// The length of the cached contents, which are made when a write kept none.
int asn_object::write_length(buffer_t& buffer) const
{
    if (!is_encoding_valid())
        return ASN_INVALID_ENCODING;
    if (!holds_encoding())
        if (const int rc = get_encoding())
            return rc;
    append_length(buffer, cache()->length);
    return 0;
}

int asn_object::write(buffer_t& buffer) const
{
    if ((is_optional() && !is_present()) || (is_defaultable() && is_default_value()))
        return 0;
    if (!is_present() && !is_defaultable())
        return ASN_VALUE_NOT_SET;
    // The element as read, taken over by a buffer that holds nothing yet.
    if (m_encoding_valid == ENCODING_KEPT) {
        if (!buffer.take_storage(*cache()))
            buffer.append(*cache());
        release_kept();
        return 0;
    }
    const unsigned long mark = buffer.length;
    write_type(buffer);
    int rc = 0;
    if (holds_encoding()) {
        append_length(buffer, cache()->length);
        buffer.append(*cache());
    } else {
        rc = write_contents(buffer, is_present());
    }
    if (rc != 0)
        buffer.truncate(mark);
    return rc;
}

// The contents go behind a length field of the size last read or written,
// which is then filled in; only a field of another size moves them.  The
// children write themselves the same way, so no level keeps a copy.
int asn_object::write_contents(buffer_t& buffer, bool present) const
{
    static const unsigned char zeros[1 + sizeof(unsigned long)] = {};
    const unsigned guess = m_length_octets ? m_length_octets : 1;
    const unsigned long field = buffer.length;
    buffer.append(zeros, guess);
    if (const int rc = encode_contents(buffer, present))
        return rc;
    const unsigned long n = buffer.length - field - guess;
    const unsigned octets = length_octets(n);
    if (octets > guess)
        buffer.append(zeros, octets - guess);
    if (octets != guess)
        std::memmove(buffer.storage + field + octets, buffer.storage + field + guess, n);
    buffer.truncate(field + octets + n);
    put_length(buffer.storage + field, n, octets);
    m_length_octets = static_cast<unsigned char>(octets);
    mark_written();
    return 0;
}

// A read that a write gives back byte for byte keeps, for the element the
// caller read, one copy of its contents octets, so that the first write of
// the unchanged tree costs a copy.  Whether it would is decided bottom-up
// as each element's read ends, conservatively: a type not known to write
// exactly the children it read, in the order read, counts as changing
// them.  Only the element's state says so (as ENCODING_INVALID to every
// question), so any change below, whose invalidation climbs through it,
// drops the judgement.
bool asn_object::header_as_written(const unsigned char* start, const unsigned char* end,
                                   const unsigned char** contents) const
{
    // What a write puts before the contents, made by the writer itself: the
    // identifier, then for the one contents length that fills the rest
    // behind a field of its own size, that field.
    alignas(16) unsigned char room[32];
    buffer_t header(room, sizeof room, ASN_ORDINARY);
    write_type(header);
    const unsigned long total = static_cast<unsigned long>(end - start);
    if (total <= header.length)
        return false;
    const unsigned long rest = total - header.length;
    for (unsigned octets = 1; octets <= 1 + sizeof(unsigned long) && octets <= rest; ++octets)
        if (length_octets(rest - octets) == octets) {
            append_length(header, rest - octets);
            if (std::memcmp(header.data, start, header.length) != 0)
                return false;
            *contents = start + header.length;
            return true;
        }
    return false;
}

inline bool asn_object::child_written_as_read(const asn_object& child)
{
    switch (child.m_encoding_valid) {
    case ENCODING_UNCHANGED:
    case ENCODING_AS_READ:
        if (child.m_length_octets == 0)
            return false;
        break;
    case ENCODING_READ_AS_WRITTEN:
        break;
    default:
        return false;
    }
    return !(child.m_defaultable || (child.m_forms & FORM_FORWARDS)) || default_spelt_out(child);
}

// A write skips a value equal to its DEFAULT unless the input spelt it out,
// which a primitive as read answers without encoding; a tagged wrapper
// answers by its inner value.
bool asn_object::default_spelt_out(const asn_object& object)
{
    if (!object.is_defaultable())
        return true;
    const asn_object* value = &object;
    while (value->m_forms & FORM_FORWARDS) {
        value = static_cast<const asn_composite*>(value)->get_child(0);
        if (!value)
            return false;
    }
    return value->is_encoding_as_read() && value->is_present();
}

// A child that is not written as read must be one a write leaves out.
static bool written_as_nothing(const asn_object& child)
{
    return !child.is_present() && (child.is_optional() || (child.is_defaultable() && child.is_default_value()));
}

bool asn_object::children_written_as_read() const
{
    const auto& composite = static_cast<const asn_composite&>(*this);
    // An OPTIONAL list without elements may write nothing at all.
    const int count = composite.registered_count();
    if (count == 0 && is_optional())
        return false;
    const bool by_tag = (m_forms & FORM_BY_TAG) != 0;
    unsigned long tag = 0;
    for (int i = 0; i < count; ++i) {
        // A lazy member not made is written as nothing.
        const asn_object* child = composite.peek_child(i);
        if (!child)
            continue;
        if (child_written_as_read(*child)) {
            // A SET's write sorts by tag, stably: it keeps the order read
            // only where the tags already rise.
            if (by_tag) {
                if (child->get_tag() < tag)
                    return false;
                tag = child->get_tag();
            }
        } else if (!written_as_nothing(*child)) {
            return false;
        }
    }
    return true;
}

// The identifier and length octets read are those a write gives exactly
// when they are as short as they can be (the values are those read) and
// the length is definite; the form is checked when the read ends.
void asn_object::note_read_header(const unsigned char* start, const unsigned char* contents, int definite)
{
    unsigned long identifier = 1;
    const unsigned long tag = get_tag();
    if (tag > 30)
        for (unsigned long t = tag; t != 0; t >>= 7)
            ++identifier;
    if (!definite || static_cast<unsigned long>(contents - start) != identifier + m_length_octets)
        m_length_octets = 0;
}

void asn_object::settle_read(const unsigned char* start, const unsigned char* end)
{
    // Asked only in the states that use the answer.
    const auto as_written = [this, start, end] {
        if (m_length_octets == 0 || end - start < 2)
            return false;
        // Only a tagged wrapper's form is another object's.
        const int constructed = (m_forms & FORM_FORWARDS) ? is_constructed() != 0 : m_encode_constructed != 0;
        return m_decoded_constructed == constructed;
    };
    switch (m_encoding_valid) {
    case ENCODING_UNCHANGED:
    case ENCODING_AS_READ:
        if (!as_written())
            m_length_octets = 0;
        return;
    case ENCODING_INVALID:
        if ((m_forms & (FORM_IN_ORDER | FORM_BY_TAG)) && as_written() && children_written_as_read())
            m_encoding_valid = ENCODING_READ_AS_WRITTEN;
        return;
    default:
        return;
    }
}

void asn_object::settle_selected(const asn_object& alternative)
{
    if (child_written_as_read(alternative) && !is_defaultable())
        m_encoding_valid = ENCODING_READ_AS_WRITTEN;
}

// Only into an object with no cache yet, which then shows none until a
// write or an encoding takes the bytes; not for a DEFAULT value, which a
// write compares first.  The whole element is kept, in storage of its own,
// so that a write into an empty buffer takes it without a copy.
void asn_object::keep_read_bytes(const unsigned char* start, const unsigned char* end)
{
    const unsigned char* contents;
    if (cache() || postread_hook() || is_defaultable() || !header_as_written(start, end, &contents))
        return;
    buffer_t* kept = buffer_t::make_with_room(0, get_cache_security());
    try {
        kept->append(start, static_cast<unsigned long>(end - start));
    } catch (...) {
        buffer_t::destroy(kept);
        throw;
    }
    extras().encoding = kept;
    m_encoding_valid = ENCODING_KEPT;
}

// The identifier and length octets before the kept contents (DER, as
// keep_read_bytes checked).
unsigned long asn_object::kept_header_length() const
{
    const unsigned char* p = cache()->data;
    unsigned long n = 1;
    if ((p[0] & 0x1F) == 0x1F)
        while (p[n++] & 0x80) {
        }
    return n + ((p[n] & 0x80) ? 1u + (p[n] & 0x7Fu) : 1u);
}

// Every child a write would write is written as read and the others are
// left out (see children_written_as_read): a child's state tells which.
// A CHOICE marks nothing of its own.
void asn_object::mark_read_tree_written() const
{
    m_encoding_valid = (m_forms & FORM_SELECTS) ? ENCODING_INVALID : ENCODING_WRITTEN;
    const auto& composite = static_cast<const asn_composite&>(*this);
    for (int i = 0, count = composite.registered_count(); i < count; ++i) {
        const asn_object* child = composite.peek_child(i);
        if (!child)
            continue;
        switch (child->m_encoding_valid) {
        case ENCODING_UNCHANGED:
            child->m_encoding_valid = ENCODING_WRITTEN_AS_READ;
            // An IMPLICIT wrapper writes its inner value's contents, which
            // then count as written too.
            if (child->m_forms & FORM_FORWARDS)
                if (const asn_object* inner = static_cast<const asn_composite*>(child)->get_child(0))
                    inner->mark_written();
            break;
        case ENCODING_READ_AS_WRITTEN:
            child->mark_read_tree_written();
            break;
        default:
            break;
        }
    }
}

// After the first write, as after any write: no bytes kept.  (The length
// field read is DER, so it is the one a write makes.)  The tree below is
// marked as written only when something asks about it or changes it: a CRL
// read, written and freed never walks its entries again.
void asn_object::release_kept() const
{
    m_encoding_valid = ENCODING_WRITTEN_READ_TREE;
    drop_kept();
}

// Every object the walk changes is as the read left it, and so is every
// object between it and the written root.
void asn_object::settle_written_tree() const
{
    const asn_object* o = this;
    while (o->m_encoding_valid == ENCODING_UNCHANGED || o->m_encoding_valid == ENCODING_READ_AS_WRITTEN) {
        o = o->m_parent;
        if (!o)
            return;
    }
    if (o->m_encoding_valid == ENCODING_WRITTEN_READ_TREE) {
        o->mark_read_tree_written();
    } else if (o->m_encoding_valid == ENCODING_COMPUTED_READ_TREE) {
        o->mark_read_tree_written();
        o->m_encoding_valid = ENCODING_COMPUTED;
    }
}

void asn_object::drop_kept() const
{
    buffer_t::destroy(m_extras->encoding);
    m_extras->encoding = nullptr;
}

void asn_object::set_optional(int flag)
{
    m_optional = flag != 0;
    invalidate_encoding();
}

int asn_object::check_encode_flags(int expected) const
{
    return is_encoding_valid() == expected ? check_encode_flags() : 0;
}

int asn_object::check_encode_flags() const { return 1; }

void asn_object::display_state_flags(buffer_t& buffer, int indent) const
{
    for (int i = 0; i < indent; ++i)
        buffer.append(static_cast<unsigned char>(' '));
    buffer.append(m_type_name);
    const auto flag = [&buffer](const char* label, int on) {
        buffer.append(label);
        buffer.append(on ? "Y" : "N");
    };
    flag("(valid=", is_valid(0));
    flag(", present=", is_present());
    flag(", optional=", is_optional());
    flag(", defaultable=", is_defaultable());
    flag(", enc_valid=", is_encoding_valid());
    buffer.append(")\n");
}

bool operator==(const asn_object& a, const asn_object& b)
{
    // Scratch copies of a sensitive value are wiped like the value itself.
    const security_t sec =
        (a.get_security() == ASN_SENSITIVE || b.get_security() == ASN_SENSITIVE) ? ASN_SENSITIVE : ASN_ORDINARY;
    buffer_t first(sec), second(sec);
    if (a.write(first) != 0 || b.write(second) != 0)
        return false;
    return static_cast<const r_buffer_t&>(first) == static_cast<const r_buffer_t&>(second);
}
