#include "asn_oid.h"
#include "asn_read_budget.h"

#include <cstdlib>
#include <cstring>
#include <utility>

asn_oid_name_t** known_OID_names = nullptr;
asn_oid_value_t** known_OID_values = nullptr;
unsigned known_OID_count = 0;

static_assert(sizeof(unsigned long) == 8, "arcs of 64 bits");

namespace {

const unsigned long kNoArcs[1] = {0};

// The arcs of contents octets as the runtime holds them: at least one
// subidentifier, each in its shortest form, the last one complete.
class arc_reader {
public:
    arc_reader(const unsigned char* bytes, unsigned long length) : m_next(bytes), m_end(bytes + length) {}

    bool next(unsigned long& arc)
    {
        if (m_pending) {
            arc = m_second;
            m_pending = false;
            return true;
        }
        if (m_next == m_end)
            return false;
        unsigned long value = 0;
        while (*m_next & 0x80)
            value = (value << 7) | (*m_next++ & 0x7F);
        value = (value << 7) | *m_next++;
        if (!m_first) {
            arc = value;
            return true;
        }
        // The first subidentifier holds the first two arcs.
        m_first = false;
        arc = value < 40 ? 0 : value < 80 ? 1 : 2;
        m_second = value - 40 * arc;
        m_pending = true;
        return true;
    }

private:
    const unsigned char* m_next;
    const unsigned char* m_end;
    unsigned long m_second = 0;
    bool m_first = true;
    bool m_pending = false;
};

unsigned arcCount(const asn_small_bytes& contents)
{
    unsigned n = 1;   // the first subidentifier holds two arcs
    const unsigned char* bytes = contents.data();
    for (unsigned long i = 0; i < contents.length(); ++i)
        n += (bytes[i] & 0x80) == 0;
    return n;
}

// Contents octets whose subidentifiers are each in their shortest form and
// fit 64 bits: the DER the arcs they denote encode to.
bool isShortest(const unsigned char* bytes, unsigned long length)
{
    unsigned long groups = 0;   // of the subidentifier being read
    for (unsigned long i = 0; i < length; ++i) {
        if (groups == 0 && bytes[i] == 0x80)
            return false;
        ++groups;
        if (bytes[i] & 0x80)
            continue;
        if (groups > 10 || (groups == 10 && (bytes[i - 9] & 0x7F) > 1))
            return false;
        groups = 0;
    }
    return true;
}

void appendSubidentifier(buffer_t& buffer, unsigned long value)
{
    unsigned char groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n-- > 0)
        buffer.append(static_cast<unsigned char>(groups[n] | (n ? 0x80 : 0)));
}

// ASN_ERR_OID_* when the arcs cannot be encoded.
int checkEncodable(const unsigned long* arcs, unsigned count)
{
    if (count < 2)
        return ASN_ERR_OID_TOO_FEW_ARCS;
    if (arcs[0] > 2)
        return ASN_ERR_OID_FIRST_ARC;
    if (arcs[0] < 2 && arcs[1] > 39)
        return ASN_ERR_OID_SECOND_ARC;
    return 0;
}

// Arcs held as their contents octets: encodable, and read back from them
// as they are (a first arc of 2 with a second arc within 80 of the top of 64
// bits is written wrapped, and kept as the arcs given).
bool heldAsContents(const unsigned long* arcs, unsigned count)
{
    return checkEncodable(arcs, count) == 0 && (arcs[0] < 2 || arcs[1] <= ~0UL - 80);
}

// Encodable arcs as contents octets.
void encodeArcs(const unsigned long* arcs, unsigned count, buffer_t& buffer)
{
    appendSubidentifier(buffer, arcs[0] * 40 + arcs[1]);
    for (unsigned i = 2; i < count; ++i)
        appendSubidentifier(buffer, arcs[i]);
}

bool contentsMatch(const asn_small_bytes& contents, const unsigned long* arcs, unsigned count)
{
    // From the third arc on, the last arc is the last subidentifier, whose
    // final byte holds its low seven bits: attribute types that differ in
    // their last arc (2.5.4.3, 2.5.4.6, ...) are told apart without reading
    // the rest.
    if (count >= 3 && (contents.data()[contents.length() - 1] & 0x7F) != (arcs[count - 1] & 0x7F))
        return false;
    arc_reader reader(contents.data(), contents.length());
    unsigned long arc = 0;
    unsigned i = 0;
    while (reader.next(arc)) {
        if (i == count || arcs[i] != arc)
            return false;
        ++i;
    }
    return i == count;
}

}  // namespace

asn_oid::asn_oid(security_t sec) : asn_primitive(sec), m_contents(sec), m_arcs(nullptr)
{
    init_identifier(6, ASN_UNIVERSAL);
    set_type_name("OID");
}

asn_oid::~asn_oid()
{
    drop_arcs();
}

// Only a change of the value drops the array, which no reader shares.
void asn_oid::drop_arcs()
{
    arc_block* block = m_arcs.load(std::memory_order_relaxed);
    if (!block)
        return;
    m_arcs.store(nullptr, std::memory_order_relaxed);
    asn_read_budget::credit(sizeof(arc_block) + sizeof(unsigned long) * block->capacity);
    std::free(block);
}

asn_oid::arc_block* asn_oid::arcs_block() const
{
    arc_block* block = m_arcs.load(std::memory_order_acquire);
    if (block || m_contents.length() == 0)
        return block;
    if (m_contents.length() >= 0xFFFFFFFFUL)
        throw "Out of memory in asn_oid::get_value";
    const unsigned count = arcCount(m_contents);
    const unsigned capacity = count + 1;
    asn_read_budget::charge(sizeof(arc_block) + sizeof(unsigned long) * capacity);
    auto* made = static_cast<arc_block*>(std::malloc(sizeof(arc_block) + sizeof(unsigned long) * capacity));
    if (!made)
        throw "Out of memory in asn_oid::get_value";
    made->count = count;
    made->capacity = capacity;
    arc_reader reader(m_contents.data(), m_contents.length());
    unsigned long* arcs = made->arcs();
    for (unsigned i = 0; reader.next(arcs[i]); ++i) {
    }
    arcs[count] = 0;
    // Another reader of this object may have made it first: theirs is kept.
    if (!m_arcs.compare_exchange_strong(block, made, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
        asn_read_budget::credit(sizeof(arc_block) + sizeof(unsigned long) * capacity);
        std::free(made);
        return block;
    }
    return made;
}

int asn_oid::emptyi()
{
    m_contents.clear();
    drop_arcs();
    return 0;
}

int asn_oid::parse(const unsigned char* bytes, unsigned long length)
{
    // Within its own read the value was reset as the read began.
    if (m_reading)
        emptyi();
    else
        empty();
    if (length == 0)
        return ASN_NO_MORE_DATA;
    if (bytes[length - 1] & 0x80)
        return ASN_INVALID_ENCODING;   // ends inside a subidentifier
    const bool shortest_form = isShortest(bytes, length);
    if (shortest_form) {
        m_contents.assign(bytes, length);
    } else {
        // Leading zero groups are dropped and a subidentifier past 64 bits
        // keeps its low bits: the contents of the arcs read.
        unsigned char room[64];
        buffer_t shortest(room, sizeof room, get_security());
        unsigned long value = 0;
        for (unsigned long i = 0; i < length; ++i) {
            value = (value << 7) | (bytes[i] & 0x7F);
            if (bytes[i] & 0x80)
                continue;
            appendSubidentifier(shortest, value);
            value = 0;
        }
        m_contents.assign(shortest.data, shortest.length);
    }
    set_value_valid();
    // Contents in the shortest form are written back as they are: a read
    // need not encode them to compare.
    if (shortest_form && m_reading)
        m_encoding_valid = ENCODING_UNCHANGED;
    return 0;
}

int asn_oid::decode_value(r_buffer_t& view, unsigned long length)
{
    const int rc = parse(view.data, length);
    if (rc == 0)
        view.skip(length);
    return rc;
}

int asn_oid::encode_value(buffer_t& buffer) const
{
    const asn_oid* from = source();
    if (!from)
        return ASN_VALUE_NOT_SET;
    if (from->m_contents.length() != 0) {
        buffer.append(from->m_contents.data(), from->m_contents.length());
        return 0;
    }
    const arc_block* block = from->m_arcs.load(std::memory_order_acquire);
    const unsigned long* arcs = block ? block->arcs() : kNoArcs;
    const unsigned count = block ? block->count : 0;
    const int rc = checkEncodable(arcs, count);
    if (rc != 0)
        return rc;
    encodeArcs(arcs, count, buffer);
    return 0;
}

void asn_oid::set_default_value(asn_object* value)
{
    asn_primitive::set_default_value(value);
}

const asn_oid* asn_oid::source() const
{
    return is_present() ? this : default_as<asn_oid>();
}

int asn_oid::display(buffer_t& buffer) const
{
    const asn_oid* from = source();
    if (!from)
        return ASN_VALUE_NOT_SET;
    // Digits written backwards from the end of the text: a formatted print
    // per arc was most of the cost of showing a certificate's names.
    // The length is known, so each arc is one inline copy.
    auto put = [&buffer](unsigned long arc, bool first) {
        unsigned char text[24];
        unsigned char* const end = text + sizeof text;
        unsigned char* at = end;
        do
            *--at = static_cast<unsigned char>('0' + arc % 10);
        while ((arc /= 10) != 0);
        if (!first)
            *--at = '.';
        buffer.append(at, static_cast<unsigned long>(end - at));
    };
    if (from->m_contents.length() != 0) {
        arc_reader reader(from->m_contents.data(), from->m_contents.length());
        unsigned long arc = 0;
        for (bool first = true; reader.next(arc); first = false)
            put(arc, first);
        return 0;
    }
    const arc_block* block = from->m_arcs.load(std::memory_order_acquire);
    for (unsigned i = 0; block && i < block->count; ++i)
        put(block->arcs()[i], i == 0);
    return 0;
}

// The text is digits and dots only, which the local-to-IA5 table leaves
// unchanged.
int asn_oid::display_printable(buffer_t& buffer) const
{
    return display(buffer);
}

int asn_oid::display_name(buffer_t& buffer) const
{
    for (unsigned i = 0; i < known_OID_count; ++i) {
        const asn_oid_value_t* value = known_OID_values[i];
        if (is_equal(value->arcs, value->count)) {
            buffer.append(known_OID_names[i]->name);
            return 0;
        }
    }
    return ASN_CANT_CONVERT;
}

int asn_oid::display_name_printable(buffer_t& buffer) const
{
    return display_name(buffer);
}

int asn_oid::get_value(const unsigned long*& arcs, unsigned& count) const
{
    const asn_oid* from = source();
    if (!from)
        return ASN_VALUE_NOT_SET;
    const arc_block* block = from->arcs_block();
    arcs = block ? block->arcs() : kNoArcs;
    count = block ? block->count : 0;
    return 0;
}

int asn_oid::get_value(buffer_t& buffer) const
{
    return get_encoding(buffer);
}

int asn_oid::set_value(const unsigned long* arcs, unsigned count)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    // The arcs may be this object's own: they are copied before its array
    // is dropped.
    if (heldAsContents(arcs, count)) {
        unsigned char room[64];
        buffer_t contents(room, sizeof room, get_security());
        encodeArcs(arcs, count, contents);
        m_contents.assign(contents.data, contents.length);
        drop_arcs();
    } else {
        const unsigned long capacity = static_cast<unsigned long>(count) + 1;
        if (capacity > 0xFFFFFFFFUL)
            throw "Out of memory in asn_oid::set_value";
        const unsigned long size = sizeof(arc_block) + sizeof(unsigned long) * capacity;
        asn_read_budget::charge(size);
        auto* block = static_cast<arc_block*>(std::malloc(size));
        if (!block)
            throw "Out of memory in asn_oid::set_value";
        block->count = count;
        block->capacity = static_cast<unsigned>(capacity);
        if (count)
            std::memcpy(block->arcs(), arcs, sizeof(unsigned long) * count);
        block->arcs()[count] = 0;
        drop_arcs();
        m_arcs.store(block, std::memory_order_release);
        m_contents.clear();
    }
    set_value_valid();
    return 0;
}

int asn_oid::set_value(const unsigned char* contents, unsigned long length)
{
    return parse(contents, length);
}

int asn_oid::set_value(const char* name)
{
    for (unsigned i = 0; i < known_OID_count; ++i)
        if (std::strcmp(known_OID_names[i]->name, name) == 0)
            return set_value(known_OID_values[i]->arcs, known_OID_values[i]->count);
    return ASN_CANT_CONVERT;
}

int asn_oid::set_default_value(const unsigned long* arcs, unsigned count)
{
    return install_default<asn_oid>(arcs, count);
}

// The identifier becomes its array of arcs, which grows by 10 arcs, past
// 100 by half, so that building a long one costs linear time.
int asn_oid::append_subident(unsigned long arc)
{
    const char* failure = "Out of memory in asn_oid::append_subident";
    arc_block* block = arcs_block();
    const unsigned count = block ? block->count : 0;
    if (!block || count + 1 >= block->capacity) {
        const unsigned had = block ? block->capacity : 0;
        const unsigned long grown = had < 10 ? 10 : had + (had < 100 ? 10UL : had / 2UL);
        if (grown > 0xFFFFFFFFUL)
            throw failure;
        const unsigned long size = sizeof(arc_block) + sizeof(unsigned long) * grown;
        asn_read_budget::charge(size);
        auto* made = static_cast<arc_block*>(std::malloc(size));
        if (!made)
            throw failure;
        made->count = count;
        made->capacity = static_cast<unsigned>(grown);
        if (count)
            std::memcpy(made->arcs(), block->arcs(), sizeof(unsigned long) * count);
        drop_arcs();
        m_arcs.store(made, std::memory_order_release);
        block = made;
    }
    block->arcs()[block->count++] = arc;
    block->arcs()[block->count] = 0;
    m_contents.clear();
    invalidate_encoding();
    set_value_valid();
    return 0;
}

bool asn_oid::equals(const unsigned long* arcs, unsigned count) const
{
    if (m_contents.length() != 0)
        return contentsMatch(m_contents, arcs, count);
    const arc_block* block = m_arcs.load(std::memory_order_acquire);
    const unsigned have = block ? block->count : 0;
    return have == count &&
           (count == 0 || std::memcmp(block->arcs(), arcs, sizeof(unsigned long) * count) == 0);
}

int asn_oid::is_equal(const unsigned long* arcs, unsigned count) const
{
    if (!is_present() && !is_defaultable())
        return 0;
    return equals(arcs, count) ? 1 : 0;
}

bool operator==(const asn_oid& a, const asn_oid& b)
{
    const asn_oid* x = a.source();
    const asn_oid* y = b.source();
    if (!x || !y)
        return false;
    if (x->m_contents.length() != 0 && y->m_contents.length() != 0)
        return x->m_contents.length() == y->m_contents.length() &&
               std::memcmp(x->m_contents.data(), y->m_contents.data(), x->m_contents.length()) == 0;
    if (x->m_contents.length() != 0)
        std::swap(x, y);
    // x is its array of arcs.
    const asn_oid::arc_block* block = x->m_arcs.load(std::memory_order_acquire);
    return y->equals(block ? block->arcs() : kNoArcs, block ? block->count : 0);
}
