#include "trvbuffer.h"

#include "asn_read_budget.h"
#include "trvasnutility.h"
#include "trvatomic.h"
#include "trvautoptr.h"
#include "trvstring.h"

#include <cstring>
#include <new>
#include <string.h>   // explicit_bzero
#include <memory>
#include <optional>
#include <iomanip>
#include <ostream>

namespace {

bool nothingGiven(unsigned long length, const unsigned char* bytes)
{
    return length == 0 || bytes == nullptr;
}

}  // namespace

// The shared representation.  Its bytes never change once a second holder
// can see it; the count and the sensitivity mark are the only shared writes,
// and both are atomic.
//
// A representation is one block from the toolkit's memory functions: a copy
// of their record, which the block's own buffer_t borrows, that buffer_t,
// and room for up to SMALL bytes after them, so a small result (a digest, a
// MAC, a short cipher text) costs one allocation.  Larger bytes, and bytes
// that outgrow the room, live in storage of the buffer_t's own.  An adopted
// buffer_t stays where the caller made it and is deleted with the
// representation.
class TRVBufferImpl {
public:
    // A new representation holding a copy of the first bytes, then of the
    // second; a failed copy frees everything it made.
    static TRVBufferImpl* make(security_t security, const unsigned char* first = nullptr,
                               unsigned long firstLength = 0, const unsigned char* second = nullptr,
                               unsigned long secondLength = 0)
    {
        const unsigned long a = nothingGiven(firstLength, first) ? 0 : firstLength;
        const unsigned long b = nothingGiven(secondLength, second) ? 0 : secondLength;
        const unsigned long room = a <= SMALL && b <= SMALL && a + b <= SMALL ? (a + b + 15) & ~15UL : 0;
        Owner impl(create(security, room));
        if (a != 0)
            impl->m_buffer->append(first, a);
        if (b != 0)
            impl->m_buffer->append(second, b);
        return impl.release();
    }

    // Takes over the buffer, which is deleted when this fails.
    static TRVBufferImpl* adopt(TRVAutoPtr<buffer_t>& buffer)
    {
        TRVBufferImpl* impl = new (allocate(0)) TRVBufferImpl(buffer.get());
        buffer.release();
        return impl;
    }

    // Takes over the storage of the buffer, which keeps it when this fails.
    static TRVBufferImpl* takeOver(buffer_t& from)
    {
        Owner impl(create(from.security, 0));
        buffer_t& to = *impl->m_buffer;
        if (!sameFunctions(from.memfuncs.get(), impl->m_funcs))
            to.memfuncs = from.memfuncs;
        const r_buffer_t view(from);
        unsigned char* const storage = from.storage;
        const unsigned long capacity = from.capacity;
        from.detach();  // refuses, changing nothing, a buffer that has no block of its own
        to.storage = storage;
        to.capacity = capacity;
        to.r_buffer_t::operator=(view);
        return impl.release();
    }

    TRVBufferImpl(const TRVBufferImpl&) = delete;
    TRVBufferImpl& operator=(const TRVBufferImpl&) = delete;

    buffer_t& buffer() { return *m_buffer; }

    void share() { trv_atomic_swap(&m_count, 1); }

    // No other holder can see these bytes, so they may change in place; the
    // atomic read orders it after every other holder's release.
    bool unshared() { return trv_atomic_swap(&m_count, 0) == 1; }

    // Appends in place, with room for at least as much again, so that a run
    // of appends copies each byte a bounded number of times.  The storage
    // grows as the buffer_t grows it: a sensitive one is moved to a new
    // block and the old one wiped, never realloc'd.  A failed growth leaves
    // the bytes as they were.  Only for buffers whose bytes start their storage.
    bool appendInPlace(const unsigned char* bytes, unsigned long length)
    {
        buffer_t& b = *m_buffer;
        if (b.storage != nullptr && b.data != b.storage)
            return false;
        if (length > b.capacity - b.length) {
            const unsigned long room = b.length + length;
            const bool inside = b.storage != nullptr && bytes >= b.storage && bytes < b.storage + b.capacity;
            const unsigned long offset = inside ? static_cast<unsigned long>(bytes - b.storage) : 0;
            b.extend(room > b.capacity ? room : b.capacity);
            if (inside)
                bytes = b.storage + offset;
        }
        b.append(bytes, length);
        return true;
    }

    // The holder that takes the count from 1 to 0 frees the representation.
    static void release(TRVBufferImpl* impl)
    {
        if (trv_atomic_swap(&impl->m_count, -1) == 1)
            destroy(impl);
    }

    security_t security()
    {
        return static_cast<security_t>(__atomic_load_n(securityByte(), __ATOMIC_ACQUIRE));
    }

    void markSensitive() { __atomic_store_n(securityByte(), ASN_SENSITIVE, __ATOMIC_RELEASE); }

private:
    // Bytes up to this many are kept in the representation's own block:
    // every digest and MAC, and the short records of a session.
    static const unsigned long SMALL = 128;

    struct Destroyer {
        void operator()(TRVBufferImpl* impl) const { destroy(impl); }
    };
    typedef std::unique_ptr<TRVBufferImpl, Destroyer> Owner;

    // The block is made through the toolkit's record as it stands now; the
    // copy kept in it gives the block back through the same functions.
    TRVBufferImpl(unsigned long room, security_t security)
        : m_funcs(TRVASNUtility::DEFAULT_MEMORY_FUNCS), m_room(room), m_buffer(nullptr), m_count(1)
    {
        m_own.emplace(this->room(), room, m_funcs, memory_funcs_holder_t::borrowed, security);
        m_buffer = &*m_own;
    }

    explicit TRVBufferImpl(buffer_t* adopted)
        : m_funcs(TRVASNUtility::DEFAULT_MEMORY_FUNCS), m_room(0), m_buffer(adopted), m_count(1)
    {
    }

    // The room's bytes may be left from before the mark was set, also
    // after the buffer moved its bytes out of it: a sensitive
    // representation wipes the room whatever it holds now.
    ~TRVBufferImpl()
    {
        if (!m_own) {
            delete m_buffer;
            return;
        }
        const bool sensitive = m_own->is_sensitive();
        m_own.reset();
        if (sensitive && m_room != 0)
            explicit_bzero(room(), m_room);
    }

    static TRVBufferImpl* create(security_t security, unsigned long room)
    {
        return new (allocate(room)) TRVBufferImpl(room, security);
    }

    // The room is charged to a running read as the buffer_t's own storage
    // would be.
    static void* allocate(unsigned long room)
    {
        void* block = TRVASNUtility::DEFAULT_MEMORY_FUNCS.malloc(sizeof(TRVBufferImpl) + room);
        if (block == nullptr)
            throw std::bad_alloc();
        asn_read_budget::charge(room);
        return block;
    }

    static void destroy(TRVBufferImpl* impl)
    {
        const memory_funcs_t funcs = impl->m_funcs;
        const unsigned long room = impl->m_room;
        impl->~TRVBufferImpl();
        asn_read_budget::credit(room);
        funcs.free(impl);
    }

    static bool sameFunctions(const memory_funcs_t& a, const memory_funcs_t& b)
    {
        return a.plain == b.plain && a.plain_malloc == b.plain_malloc && a.plain_free == b.plain_free &&
               a.plain_realloc == b.plain_realloc && a.plain_calloc == b.plain_calloc &&
               a.with_context == b.with_context && a.ctx_malloc == b.ctx_malloc && a.ctx_free == b.ctx_free &&
               a.ctx_realloc == b.ctx_realloc && a.ctx_calloc == b.ctx_calloc && a.context == b.context;
    }

    unsigned char* room() { return reinterpret_cast<unsigned char*>(this + 1); }
    unsigned char* securityByte() { return reinterpret_cast<unsigned char*>(&m_buffer->security); }

    const memory_funcs_t m_funcs;  // allocates this block; the own buffer_t borrows it
    const unsigned long m_room;    // bytes of room after this object
    buffer_t* m_buffer;            // owned: either m_own or an adopted buffer_t
    int32_t m_count;
    std::optional<buffer_t> m_own;
};

TRVBuffer::TRVBuffer() : m_impl(TRVBufferImpl::make(ASN_ORDINARY)) {}

TRVBuffer::TRVBuffer(const TRVBuffer& other) : m_impl(other.m_impl)
{
    m_impl->share();
}

TRVBuffer::TRVBuffer(unsigned int length, const unsigned char* bytes)
    : m_impl(TRVBufferImpl::make(ASN_ORDINARY, bytes, length))
{
}

TRVBuffer::TRVBuffer(const r_buffer_t& view)
    : m_impl(TRVBufferImpl::make(ASN_ORDINARY, view.data, view.length))
{
}

TRVBuffer::TRVBuffer(buffer_t* buffer) : m_impl(nullptr)
{
    TRVAutoPtr<buffer_t> owned(buffer);
    m_impl = buffer != nullptr ? TRVBufferImpl::adopt(owned) : TRVBufferImpl::make(ASN_ORDINARY);
}

TRVBuffer::TRVBuffer(buffer_t&& buffer) : m_impl(TRVBufferImpl::takeOver(buffer)) {}

TRVBuffer::TRVBuffer(const TRVString& text)
    : m_impl(TRVBufferImpl::make(ASN_ORDINARY, reinterpret_cast<const unsigned char*>(text.c_str()),
                                 std::strlen(text.c_str())))
{
}

TRVBuffer::~TRVBuffer()
{
    TRVBufferImpl::release(m_impl);
}

const buffer_t& TRVBuffer::get() const
{
    return m_impl->buffer();
}

unsigned int TRVBuffer::getLength() const
{
    return static_cast<unsigned int>(m_impl->buffer().length);
}

const unsigned char* TRVBuffer::getValue() const
{
    return m_impl->buffer().data;
}

int TRVBuffer::compare(const TRVBuffer& other) const
{
    return compare(other.getLength(), other.getValue());
}

int TRVBuffer::compare(unsigned int length, const unsigned char* bytes) const
{
    // A null pointer stands for no bytes, as it does for the constructor.
    if (bytes == nullptr)
        length = 0;
    unsigned int own = getLength();
    if (own != length)
        return own < length ? -1 : 1;
    return own == 0 ? 0 : std::memcmp(getValue(), bytes, own);
}

TRVBuffer& TRVBuffer::operator=(const TRVBuffer& other)
{
    if (m_impl != other.m_impl) {
        other.m_impl->share();
        TRVBufferImpl::release(m_impl);
        m_impl = other.m_impl;
    }
    return *this;
}

TRVBuffer& TRVBuffer::operator+=(const TRVBuffer& other)
{
    append(other.getLength(), other.getValue());
    return *this;
}

void TRVBuffer::assign(unsigned int length, const unsigned char* bytes)
{
    if (!nothingGiven(length, bytes))
        install(TRVBufferImpl::make(m_impl->security(), bytes, length));
}

// Other holders of the old representation keep the old bytes; a buffer
// that nobody shares grows where it is.
void TRVBuffer::append(unsigned int length, const unsigned char* bytes)
{
    if (nothingGiven(length, bytes))
        return;
    if (m_impl->unshared() && m_impl->appendInPlace(bytes, length))
        return;
    const buffer_t& current = m_impl->buffer();
    install(TRVBufferImpl::make(m_impl->security(), current.data, current.length, bytes, length));
}

void TRVBuffer::clear()
{
    install(TRVBufferImpl::make(ASN_ORDINARY));
}

void TRVBuffer::setSensitiveData()
{
    m_impl->markSensitive();
}

std::ostream& TRVBuffer::dump(std::ostream& os) const
{
    const unsigned char* bytes = getValue();
    unsigned int length = getLength();
    if (length == 0)
        return os;
    char fill = os.fill('0');
    os << std::hex << "0x";
    for (unsigned int i = 0; i < length; ++i)
        os << std::setw(2) << static_cast<unsigned int>(bytes[i]);
    os.fill(fill);
    os.unsetf(std::ios_base::hex);
    return os;
}

// The new representation is complete before the old one is let go, so a
// failed copy leaves the buffer as it was.
void TRVBuffer::install(TRVBufferImpl* impl)
{
    TRVBufferImpl::release(m_impl);
    m_impl = impl;
}
