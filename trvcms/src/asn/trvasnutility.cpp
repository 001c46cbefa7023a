/*
 * Moves ASN.1 objects to and from DER, files, strings and raw bytes. The runtime's return codes
 * pass through one check that turns a failure into an exception carrying the caller's line.
 * Encoding either builds a separate buffer or, to avoid the copy, gives a view of bytes an object
 * already caches; such a view depends on that object staying unchanged. Whether an object is
 * marked sensitive decides both how its buffer is handled and the mode of a file written from it.
 */
#include "trvasnutility.h"

#include "asn_bitstring.h"
#include "asn_integer.h"
#include "asn_strings.h"
#include "asn_x500name.h"
#include "trvasnexception.h"
#include "trvasnlabelstring.h"
#include "trvautoptr.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "x509_certificate.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// A reference, not a copy: later changes to the runtime's table are seen through this name too.
memory_funcs_t& TRVASNUtility::DEFAULT_MEMORY_FUNCS = asn_default_memory_funcs;

namespace {

const char kSource[] = "trvcms/src/trvasnutility";

// Room for the encodings of records and certificates as most are.
const unsigned long kEncodingRoom = 2048;

// Either mark is enough, since an object may be ordinary itself while its cached encoding is
// sensitive.
bool holdsSecrets(const asn_object& object)
{
    return object.get_security() == ASN_SENSITIVE || object.get_cache_security() == ASN_SENSITIVE;
}

void check(int rc, int line)
{
    if (rc != 0)
        throw TRVASNException(kSource, line, rc, "");
}

// The error number is a parameter because later calls, such as fclose, can overwrite errno before
// the report is made.
[[noreturn]] void raiseFileError(int line, const char* function, int error)
{
    throw TRVException(kSource, line, TRV_ERR_INVALID_RETURN_VALUE, function, error);
}

// fopen (path, "wb") with the permission bits a new file gets.
FILE* openForWriting(const TRVString& path, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // close may change errno, and writeFile reports the value that fdopen left.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

void writeFile(const TRVString& path, const r_buffer_t& der, mode_t mode)
{
    FILE* file = openForWriting(path, mode);
    if (file == nullptr)
        raiseFileError(__LINE__, "fopen", errno);
    // Clearing errno keeps a stale value from being reported; a short write that sets none is
    // reported as EIO.
    errno = 0;
    // Empty DER skips fwrite and leaves an empty file; 0 written then equals the length and counts
    // as success.
    const size_t written = der.length != 0 ? std::fwrite(der.data, 1, der.length, file) : 0;
    const int writeError = errno != 0 ? errno : EIO;
    // The close flushes what the stream still buffers, so a full disk is
    // often reported only here.
    const int closed = std::fclose(file);
    const int closeError = errno;
    // Both results are judged only after the close, so no throw leaks the stream. A short write is
    // reported ahead of a failed close.
    if (written != der.length)
        raiseFileError(__LINE__, "fwrite", writeError);
    if (closed != 0)
        raiseFileError(__LINE__, "fclose", closeError);
}

template <class Text>
TRVString readText(const Text& text, int (Text::*get)(buffer_t&) const, int line)
{
    // Labels and names are short: most are read without an allocation.
    unsigned char room[128];
    buffer_t value(room, sizeof room, ASN_ORDINARY);
    check((text.*get)(value), line);
    // TRVString receives a bare pointer without a length, so the text needs its own terminator.
    value.append(static_cast<unsigned char>(0));
    return TRVString(reinterpret_cast<const char*>(value.data));
}

// DER tag octets: the universal constructed SEQUENCE, and the context tag [0] that wraps the
// version of a certificate.
const unsigned char SEQUENCE = 0x30, VERSION = 0xA0;

// The issuer or subject of a certificate whose encoding is valid, as that
// encoding holds it: what a write of the name alone gives, found without
// encoding the name again.  A change anywhere in the certificate makes its
// encoding invalid, so the bytes are never those of an earlier value.
bool nameInCertificate(const asn_object& object, r_buffer_t& found)
{
    const asn_object* parent = object.get_parent();
    const auto* certificate =
        parent != nullptr ? dynamic_cast<const x509_certificate*>(parent->get_parent()) : nullptr;
    // The address test makes sure that the parent is this certificate's own tbsCertificate and not
    // merely some object with the same grandparent.
    if (certificate == nullptr || &certificate->tbsCertificate != parent)
        return false;
    const TBSCertificate* tbs = &certificate->tbsCertificate;
    if ((&object != &tbs->issuer && &object != &tbs->subject) || !certificate->is_encoding_valid())
        return false;
    // The cached bytes are the contents without the certificate's own header, so they begin with
    // the header of the tbsCertificate.
    const buffer_t& contents = certificate->get_cached_encoding();
    const unsigned char* p = contents.data;
    unsigned long header = 0, size = 0;
    if (contents.length == 0 || *p != SEQUENCE ||
        !TRVASNUtility::getDERElementSize(p, p + contents.length, header, size))
        return false;
    // The walk stops at the end of the tbsCertificate and cannot run on into the signature fields
    // behind it.
    const unsigned char* const end = p + size;
    p += header;
    // serialNumber, signature, issuer, validity, subject; the version first
    // unless it is the default.
    int index = &object == &tbs->issuer ? 2 : 4;
    // With an explicit version everything moves one place: the issuer goes from index 2 to 3, the
    // subject from 4 to 5.
    if (p < end && *p == VERSION)
        ++index;
    // A malformed element ends the loop, and the false answer sends the caller to the ordinary
    // encoding.
    for (; TRVASNUtility::getDERElementSize(p, end, header, size); p += size)
        if (index-- == 0) {
            if (*p != SEQUENCE)
                return false;
            found = r_buffer_t(p, size);
            return true;
        }
    return false;
}

}  // namespace

TRVASNUtility::TRVASNUtility() {}

TRVASNUtility::~TRVASNUtility() {}

// Measures one element without reading past end. For 30 82 01 0A the length takes two octets and
// is 266, so header is 4 and size 270, and at least 270 bytes must be available. On false the two
// outputs may be partly set and must not be used.
bool TRVASNUtility::getDERElementSize(const unsigned char* p, const unsigned char* end, unsigned long& header,
                                      unsigned long& size)
{
    const unsigned long available = end > p ? static_cast<unsigned long>(end - p) : 0;
    // Low tag bits that are all ones announce a tag of several octets, which this parser does not
    // handle.
    if (available < 2 || (p[0] & 0x1F) == 0x1F)
        return false;
    unsigned long length = p[1];
    header = 2;
    if (length & 0x80) {
        const unsigned long count = length & 0x7F;
        // A count of 0 is the indefinite form, which DER forbids; up to 4 octets fit even a 32-bit
        // unsigned long.
        if (count == 0 || count > 4 || available - 2 < count)
            return false;
        length = 0;
        for (unsigned long i = 0; i < count; ++i)
            length = length << 8 | p[2 + i];
        header += count;
    }
    // Compared by subtraction because header + length could wrap; header never exceeds available
    // at this point.
    if (length > available - header)
        return false;
    size = header + length;
    return true;
}

TRVBuffer TRVASNUtility::getDEREncoding(const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "getDEREncoding");
    // The DER of a record whose cache is sensitive holds its secrets, so its
    // storage is wiped as it grows and when it goes.
    const security_t security = holdsSecrets(object) ? ASN_SENSITIVE : ASN_ORDINARY;
    // Written on the stack first and then copied once into storage of its
    // size: a buffer grown from empty moves its bytes at every doubling.
    alignas(16) unsigned char room[kEncodingRoom];
    buffer_t scratch(room, sizeof room, security);
    check(object.write(scratch), __LINE__);
    // The auto pointer frees the buffer if a step before release throws.
    TRVAutoPtr<buffer_t> der(new buffer_t(DEFAULT_MEMORY_FUNCS, security));
    der->extend(scratch.length);
    der->append(scratch);
    return TRVBuffer(der.release());
}

// The complete DER is what is appended to header followed by the returned view. Pass an empty
// header buffer, as earlier contents are kept. The view points into the cache of the object, or of
// the certificate around it, so use it before either changes or goes away.
r_buffer_t TRVASNUtility::getKeptDEREncoding(const asn_object& object, buffer_t& header)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "getKeptDEREncoding");
    r_buffer_t name;
    unsigned long nameHeader = 0, nameSize = 0;
    if (nameInCertificate(object, name) &&
        getDERElementSize(name.data, name.data + name.length, nameHeader, nameSize)) {
        // A name starting 30 45 puts these two bytes in header and returns a view of the 69 that
        // follow.
        header.append(name.data, nameHeader);
        return r_buffer_t(name.data + nameHeader, name.length - nameHeader);
    }
    // This must precede the length and the cached contents, which are taken from the encoding it
    // brings up to date.
    check(object.get_encoding(), __LINE__);
    object.write_type(header);
    check(object.write_length(header), __LINE__);
    const buffer_t& contents = object.get_cached_encoding();
    return r_buffer_t(contents.data, contents.length);
}

void TRVASNUtility::setDEREncoding(const r_buffer_t& der, asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "setDEREncoding");
    // read takes a view it may modify, so it works on a copy and the caller's der stays as it was.
    r_buffer_t view(der);
    check(object.read(view), __LINE__);
}

// Bare bytes carry no sensitivity mark, so this overload asks for the ordinary mode, which the
// process umask then reduces.
void TRVASNUtility::writeDEREncodingToFile(const TRVString& path, const r_buffer_t& der)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "writeDEREncodingToFile");
    writeFile(path, der, 0666);
}

void TRVASNUtility::writeDEREncodingToFile(const TRVString& path, const asn_object& object)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "writeDEREncodingToFile");
    const TRVBuffer der = getDEREncoding(object);
    // An object that holds secrets gets a file only its owner can read and write.
    writeFile(path, der.get(), holdsSecrets(object) ? 0600 : 0666);
}

TRVString TRVASNUtility::getAsString(const TRVASNLabelString& label)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "getAsString");
    switch (label.selected()) {
    case TRVASNLabelString::PRINTABLE:
        return getAsString(label.printableLabel);
    case TRVASNLabelString::VISIBLE:
        return getAsString(label.visibleLabel);
    default:
        throw TRVASNException(kSource, __LINE__, ASN_SELECTION_OUT_OF_RANGE, "");
    }
}

TRVString TRVASNUtility::getAsString(const asn_printableString& text)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "getAsString");
    // The template argument is spelled out because the getter belongs to asn_charstring; deduction
    // would find two different types for Text.
    return readText<asn_charstring>(text, &asn_charstring::get_value_printable, __LINE__);
}

TRVString TRVASNUtility::getAsString(const asn_visibleString& text)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "getAsString");
    return readText<asn_charstring>(text, &asn_charstring::get_value_visible, __LINE__);
}

void TRVASNUtility::setASNInteger(asn_integer& integer, const TRVBuffer& bytes)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "setASNInteger");
    check(integer.set_value(bytes.getValue(), bytes.getLength()), __LINE__);
}

void TRVASNUtility::setASNBitString(asn_bitstring& bits, const TRVBuffer& bytes)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "setASNBitString");
    // Bit strings are measured in bits: 20 bytes give 160, with no unused bits at the end.
    check(bits.set_value(bytes.getValue(), 8UL * bytes.getLength()), __LINE__);
}

void TRVASNUtility::setASNOctetString(asn_octetstring& octets, const TRVBuffer& bytes)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_ASN, "setASNOctetString");
    check(octets.set_value(bytes.getValue(), bytes.getLength()), __LINE__);
}

// Copies by encoding and decoding again, so the destination must be of a type that can read the
// source's DER. The bytes sit in a separate buffer, which lets source and destination be the same
// object.
asn_object& TRVASNUtility::copyASNObject(asn_object& destination, const asn_object& source)
{
    const TRVBuffer der = getDEREncoding(source);
    setDEREncoding(der.get(), destination);
    return destination;
}

asn_object& copyASNObject(asn_object& destination, const asn_object& source)
{
    return TRVASNUtility::copyASNObject(destination, source);
}
