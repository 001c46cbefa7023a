/*
 * Builds a key item straight from a stored record's DER, walking the bytes with views instead of
 * decoding them into objects first. The take functions each read one element at the front of a
 * view, move the view past it and return false for a form they do not accept. The functions ending
 * in Of check an element with them and copy its parts into cleared structures. One refusal
 * anywhere makes KMCMS_GetKeyItemFromRecordDER return null, with what was built so far left to the
 * KMCMSBuilding holders, while a failed allocation raises instead.
 */
#include "trvkmkeyitemder.h"

#include "trvkmbuilding.h"
#include "trvkmbyteview.h"
#include "trvkmderpart.h"
#include "trvkmitembytes.h"
#include "trvkmkeyitemcopy.h"
#include "trvkmnameder.h"
#include "trvkmoidtexts.h"

#include "asn_convert.h"
#include "asn_oid.h"
#include "asn_utcdatetime.h"
#include "trvexception.h"

#include <cstdint>
#include <string>

namespace {

// One element read: its whole bytes and its contents.
struct Element {
    // Both are views into the caller's bytes, which must stay in place while an Element is used.
    KMCMSByteView whole;
    KMCMSByteView contents;
};

bool take(KMCMSByteView& in, unsigned char tag, Element& out)
{
    // KMCMS_StrictElement moves in past the element, so the start is kept to take in the header
    // too: 02 01 05 gives a whole of 3 bytes and contents of 1. When it refuses, in has not moved.
    const unsigned char* start = in.data;
    if (!KMCMS_StrictElement(in, tag, out.contents))
        return false;
    out.whole = KMCMSByteView(start, static_cast<unsigned long>(in.data - start));
    return true;
}

bool next(const KMCMSByteView& in, unsigned char tag)
{
    // Looks without moving. False at the end of the input, so an optional element may simply be
    // missing there.
    return in.length != 0 && in.data[0] == tag;
}

// An INTEGER's contents in their shortest form.
bool minimalInteger(const KMCMSByteView& contents)
{
    if (contents.length == 0)
        return false;
    if (contents.length == 1)
        return true;
    const unsigned char first = contents.data[0], second = contents.data[1];
    // A first octet that only repeats the sign of the second is refused: 00 7f and ff 80 fail,
    // while 00 80 and ff 7f need both octets.
    return !(first == 0x00 && second < 0x80) && !(first == 0xff && second >= 0x80);
}

// The dotted text of an OID the item display knows, else null.
const char* knownOID(const Element& oid)
{
    // While known_OID_count is not 0 no OID is known here, so every record is declined.
    if (known_OID_count != 0 || oid.contents.length == 0)
        return nullptr;
    return KMCMSOIDTexts::known().find(oid.contents.data, oid.contents.length);
}

struct Algorithm {
    Element whole;
    const char* dotted = nullptr;
    Element parameters;
    bool hasParameters = false;
};

// Parameters of the form a password-based encryption writes: a SEQUENCE
// of OCTET STRINGs and shortest INTEGERs.
bool takeFlatSequence(KMCMSByteView& in, Element& out)
{
    if (!take(in, 0x30, out) || out.contents.length == 0)
        return false;
    KMCMSByteView body = out.contents;
    while (body.length != 0) {
        Element member;
        // The tag picks the branch, so a member that is neither kind fails the OCTET STRING read:
        // an OCTET STRING and an INTEGER pass, a nested SEQUENCE does not.
        if (next(body, 0x02) ? !take(body, 0x02, member) || !minimalInteger(member.contents)
                             : !take(body, 0x04, member))
            return false;
    }
    return true;
}

// An AlgorithmIdentifier of a known OID, with NULL or no parameters, or
// where flat is set a flat SEQUENCE of them.
bool takeAlgorithm(KMCMSByteView& in, Algorithm& out, bool flat)
{
    Element oid;
    if (!take(in, 0x30, out.whole))
        return false;
    KMCMSByteView body = out.whole.contents;
    if (!take(body, 0x06, oid) || (out.dotted = knownOID(oid)) == nullptr)
        return false;
    // NULL counts as parameters: its two octets reach the EPKI item, while an AlgorithmIdentifier
    // that ends after the OID leaves that field empty.
    out.hasParameters = body.length != 0;
    if (!out.hasParameters)
        return true;
    if (next(body, 0x05)) {
        if (!take(body, 0x05, out.parameters) || out.parameters.contents.length != 0)
            return false;
    } else if (!flat || !takeFlatSequence(body, out.parameters)) {
        return false;
    }
    return body.length == 0;
}

// Reads exactly count decimal digits, with no sign or blank; the caller has already checked that
// the octets are there.
bool digits(const unsigned char* at, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (at[i] < '0' || at[i] > '9')
            return false;
        value = value * 10 + (at[i] - '0');
    }
    return true;
}

// A UTCTime YYMMDDHHMMSSZ or GeneralizedTime YYYYMMDDHHMMSSZ, as the item
// keeps it.
bool takeTime(KMCMSByteView& in, int32_t& out)
{
    Element time;
    int year = 0;
    const unsigned char* at = nullptr;
    if (next(in, 0x17)) {
        if (!take(in, 0x17, time) || time.contents.length != 13 || !digits(time.contents.data, 2, year))
            return false;
        // Two digits pivot at 50: 49 is 2049 and 50 is 1950.
        year += year < 50 ? 2000 : 1900;
        at = time.contents.data + 2;
    } else {
        if (!take(in, 0x18, time) || time.contents.length != 15 || !digits(time.contents.data, 4, year) ||
            year < 1950)
            return false;
        at = time.contents.data + 4;
    }
    // Both branches leave at on the month with 11 octets ahead, ten digits and the Z: 13 less 2
    // year digits, or 15 less 4.
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(at, 2, month) || !digits(at + 2, 2, day) || !digits(at + 4, 2, hour) || !digits(at + 6, 2, minute) ||
        !digits(at + 8, 2, second) || at[10] != 'Z')
        return false;
    // The month is tested before daysInMonth is asked about it, and the year is passed for 29
    // February. A second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    out = KMCMS_ClampRecordTime(utcDaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
    return true;
}

// A PrintableString or VisibleString label of characters of its type.
bool takeLabel(KMCMSByteView& in, std::string& label)
{
    Element text;
    const bool isPrintable = next(in, 0x13);
    if (!take(in, isPrintable ? 0x13 : 0x1a, text) || text.contents.length == 0)
        return false;
    for (unsigned long i = 0; i < text.contents.length; ++i) {
        const unsigned char c = text.contents.data[i];
        // PrintableString goes by the table, VisibleString by the range 0x20 to 0x7e, which keeps
        // NUL out of the text.
        if (isPrintable ? printableStringCharacterIA5_table[c] == 0 : c < 0x20 || c > 0x7e)
            return false;
    }
    label.assign(reinterpret_cast<const char*>(text.contents.data), text.contents.length);
    return true;
}

// The flags BIT STRING in its DER form (trailing zero bits dropped) with
// only the seven flag bits.
bool takeFlags(KMCMSByteView& in, long& flags)
{
    Element bits;
    if (!take(in, 0x03, bits))
        return false;
    const KMCMSByteView& c = bits.contents;
    flags = 0;
    // No flags set: the count of unused bits stands alone and must be 0.
    if (c.length == 1)
        return c.data[0] == 0;
    // One octet of flags with at least one unused bit, since an eighth bit has no flag; a zero
    // octet would be the empty form written too long.
    if (c.length != 2 || c.data[1] == 0 || c.data[0] < 1 || c.data[0] > 7)
        return false;
    const unsigned unused = c.data[0], byte = c.data[1];
    // The unused bits must be 0 and the last used bit 1. 06 c0 passes: the low six bits are clear,
    // 0x40 is set, and the loop below gives flags 3.
    if ((byte & ((1u << unused) - 1)) != 0 || (byte & (1u << unused)) == 0)
        return false;
    for (unsigned n = 0; n < 7; ++n) {
        if (byte & (0x80u >> n))
            flags |= 1L << n;
    }
    return true;
}

// The name's item from the name reader, null where it declines.
TRVKM_DNItem* nameOf(const Element& name)
{
    try {
        return KMCMS_GetDNFromNameDER(KMCMSDERPart(name.whole.data, name.whole.length));
    } catch (const TRVException&) {
        return nullptr;
    }
}

const unsigned char kRSAAlgorithm[] = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7,
                                       0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};

// An RSA key's size, counted as the certificate item counts it.
bool takeKey(KMCMSByteView& in, Element& key, int32_t& bits)
{
    Element algorithm, publicKey;
    if (!take(in, 0x30, key))
        return false;
    KMCMSByteView body = key.contents;
    if (!take(body, 0x30, algorithm) || algorithm.whole.length != sizeof kRSAAlgorithm ||
        std::memcmp(algorithm.whole.data, kRSAAlgorithm, sizeof kRSAAlgorithm) != 0)
        return false;
    // The first octet of a BIT STRING counts its unused bits; it must be 0 and is stepped over to
    // reach the key.
    if (!take(body, 0x03, publicKey) || body.length != 0 || publicKey.contents.length == 0 ||
        publicKey.contents.data[0] != 0)
        return false;
    return KMCMS_StrictModulusBits(publicKey.contents.data + 1, publicKey.contents.length - 1, bits);
}

void copyElement(const Element& element, unsigned char*& out, unsigned int& outLength)
{
    KMCMS_CopyItemBytes(element.whole.data, element.whole.length, out, outLength);
}

void copyOIDText(const char* dotted, char*& oid, char*& name)
{
    // Two blocks, since the item has a field for each; both hold the dotted text. The first is
    // already in the item if the second raises.
    oid = KMCMS_CopyItemText(dotted);
    name = KMCMS_CopyItemText(dotted);
}

// One Extension: a known OID, critical only as TRUE, the value's octets.
TRVKM_CertExtItem* extensionOf(const Element& extension, int& kind)
{
    Element oid, critical, value;
    KMCMSByteView body = extension.contents;
    const char* dotted = nullptr;
    if (!take(body, 0x06, oid) || (dotted = knownOID(oid)) == nullptr)
        return nullptr;
    // FALSE is the default and left out in DER, so where the flag is present only ff will do.
    const bool isCritical = next(body, 0x01);
    if (isCritical && (!take(body, 0x01, critical) || critical.contents.length != 1 || critical.contents.data[0] != 0xff))
        return nullptr;
    if (!take(body, 0x04, value) || body.length != 0)
        return nullptr;
    KMCMSBuilding<TRVKM_CertExtItem> item(TRVKM_FreeCertExtItem);
    copyElement(extension, item->extensionBER, item->extensionBERLen);
    KMCMS_CopyItemBytes(value.contents.data, value.contents.length, item->extnValue, item->extnValueLen);
    copyOIDText(dotted, item->extnID, item->extnName);
    item->isCritical = isCritical ? 1 : 0;
    kind = KMCMS_ExtensionKindOf(oid.contents.data, oid.contents.length);
    return item.release();
}

TRVKM_CertExtensions* extensionsOf(const Element& list)
{
    if (list.contents.length == 0)
        return nullptr;
    KMCMSBuilding<TRVKM_CertExtensions> item(TRVKM_FreeCertExtensions);
    copyElement(list, item->extensionsBER, item->extensionsBERLen);
    TRVKM_CertExtItemList** tail = &item->certExtItemList;
    for (KMCMSByteView body = list.contents; body.length != 0;) {
        Element extension;
        int kind = -1;
        if (!take(body, 0x30, extension))
            return nullptr;
        // Linked before it is filled, so that on a refusal the node goes with the item it hangs
        // from.
        auto* node = KMCMS_ZeroedNode<TRVKM_CertExtItemList>();
        *tail = node;
        tail = &node->next;
        if ((node->certExtItem = extensionOf(extension, kind)) == nullptr)
            return nullptr;
        if (kind >= 0) {
            // Where a kind comes twice, the later one's criticality stays.
            item->isPresent[kind] = 1;
            item->isCritical[kind] = node->certExtItem->isCritical;
        }
        ++item->extensionCount;
    }
    return item.release();
}

// The parts of a TBSCertificate the item reads.
struct Signed {
    // As encoded: 0, 1 and 2 stand for versions 1, 2 and 3.
    int version = 0;
    Element serial, issuer, subject, key, extensions;
    int32_t notBefore = 0, notAfter = 0, keyBits = 0;
    bool hasExtensions = false;
};

bool takeVersion(KMCMSByteView& in, int& version)
{
    Element tagged, number;
    if (!next(in, 0xa0))
        return true;
    if (!take(in, 0xa0, tagged))
        return false;
    KMCMSByteView body = tagged.contents;
    // Version 1 is the default, never written in DER.
    if (!take(body, 0x02, number) || body.length != 0 || number.contents.length != 1)
        return false;
    version = number.contents.data[0];
    return version == 1 || version == 2;
}

bool takeExtensions(KMCMSByteView& in, Signed& out)
{
    Element tagged;
    if (!next(in, 0xa3))
        return true;
    if (out.version != 2 || !take(in, 0xa3, tagged))
        return false;
    KMCMSByteView body = tagged.contents;
    out.hasExtensions = true;
    return take(body, 0x30, out.extensions) && body.length == 0;
}

// Unique identifiers are declined: the item only marks them.
bool takeSigned(const Element& tbs, Signed& out)
{
    Algorithm signature;
    Element validity;
    KMCMSByteView body = tbs.contents;
    // The calls stand in the order of the fields, since each one starts where the last one
    // stopped. This inner algorithm is checked and stepped past; the item takes its own from the
    // outer certificate.
    if (!takeVersion(body, out.version) || !take(body, 0x02, out.serial) || !minimalInteger(out.serial.contents) ||
        !takeAlgorithm(body, signature, false) || !take(body, 0x30, out.issuer) || !take(body, 0x30, validity))
        return false;
    KMCMSByteView times = validity.contents;
    if (!takeTime(times, out.notBefore) || !takeTime(times, out.notAfter) || times.length != 0)
        return false;
    // A unique identifier before the extensions has another tag, so takeExtensions finds none and
    // the bytes left over make this false.
    return take(body, 0x30, out.subject) && takeKey(body, out.key, out.keyBits) && takeExtensions(body, out) &&
           body.length == 0;
}

bool fillNames(TRVKM_CertItem& item, const Signed& parts)
{
    // The subject comes first because a self-issued certificate's issuer is copied from it, which
    // saves a second reading of the same bytes.
    if ((item.subject = nameOf(parts.subject)) == nullptr)
        return false;
    const bool selfIssued = parts.issuer.whole.length == parts.subject.whole.length &&
                            std::memcmp(parts.issuer.whole.data, parts.subject.whole.data, parts.subject.whole.length) == 0;
    item.issuer = selfIssued ? KMCMS_CopyDNItem(item.subject) : nameOf(parts.issuer);
    return item.issuer != nullptr;
}

TRVKM_CertItem* certificateOf(const Element& certificate)
{
    Element tbs, signature;
    Algorithm algorithm;
    Signed parts;
    KMCMSByteView body = certificate.contents;
    // The three parts of a certificate, then the signed one in detail: the form is settled here
    // before anything is allocated, and only names and extensions can still be refused below.
    if (!take(body, 0x30, tbs) || !takeAlgorithm(body, algorithm, false) || !take(body, 0x03, signature) ||
        body.length != 0 || signature.contents.length == 0 || signature.contents.data[0] != 0 || !takeSigned(tbs, parts))
        return nullptr;
    KMCMSBuilding<TRVKM_CertItem> item(TRVKM_FreeCertItem);
    copyElement(certificate, item->certBER, item->certBERLen);
    item->version = parts.version + 1;
    // Sign octet included: contents 00 c1 give the text 00c1.
    item->serialNumber = KMCMS_ItemHexOf(parts.serial.contents.data, parts.serial.contents.length);
    copyElement(algorithm.whole, item->signatureAlgorithmBER, item->signatureAlgorithmBERLen);
    copyOIDText(algorithm.dotted, item->signatureAlgorithmOID, item->signatureAlgorithmName);
    KMCMS_CopyItemBytes(signature.contents.data + 1, signature.contents.length - 1, item->signature,
                        item->signatureLen);
    if (!fillNames(*item, parts))
        return nullptr;
    item->effectTime = parts.notBefore;
    item->expireTime = parts.notAfter;
    item->hasExtensions = parts.hasExtensions ? 1 : 0;
    copyElement(parts.key, item->subjectPublicKeyInfoBER, item->subjectPublicKeyInfoBERLen);
    item->keySize = parts.keyBits;
    if (parts.hasExtensions && (item->extensions = extensionsOf(parts.extensions)) == nullptr)
        return nullptr;
    return item.release();
}

TRVKM_EPKIItem* epkiOf(const Element& epki)
{
    Algorithm algorithm;
    Element data;
    KMCMSByteView body = epki.contents;
    // Only here may parameters be a flat SEQUENCE; both algorithms of a certificate pass false.
    if (!takeAlgorithm(body, algorithm, true) || !take(body, 0x04, data) || body.length != 0)
        return nullptr;
    KMCMSBuilding<TRVKM_EPKIItem> item(TRVKM_FreeEPKIItem);
    copyElement(epki, item->epkiBER, item->epkiBERLen);
    copyElement(algorithm.whole, item->encryptionAlgorithmBER, item->encryptionAlgorithmBERLen);
    copyOIDText(algorithm.dotted, item->encryptionAlgorithmOID, item->encryptionAlgorithmName);
    if (algorithm.hasParameters)
        copyElement(algorithm.parameters, item->encryptionParametersBER, item->encryptionParametersBERLen);
    return item.release();
}

// The entry: [1] a certificate, or [2] a certificate with its EPKI.
bool takeEntry(KMCMSByteView& in, Element& certificate, Element& epki, bool& withKey)
{
    Element entry, pair;
    // Any tag but a2 is taken for the certificate alone, and take then insists on a1.
    withKey = next(in, 0xa2);
    if (!take(in, withKey ? 0xa2 : 0xa1, entry))
        return false;
    KMCMSByteView body = entry.contents;
    if (!withKey)
        return take(body, 0x30, certificate) && body.length == 0;
    if (!take(body, 0x30, pair) || body.length != 0)
        return false;
    KMCMSByteView members = pair.contents;
    return take(members, 0x30, certificate) && take(members, 0x30, epki) && members.length == 0;
}

// The record ID INTEGER as the item keeps it: 32 bits at most.
bool takeRecordID(KMCMSByteView& in, int32_t& id)
{
    Element number;
    if (!take(in, 0x02, number) || !minimalInteger(number.contents) || number.contents.length > 4)
        return false;
    // Starts from the sign so that short values extend: 80 ends as ffffff80, that is -128, and 00
    // 80 as 128.
    uint32_t value = number.contents.data[0] & 0x80 ? 0xffffffffu : 0;
    for (unsigned long i = 0; i < number.contents.length; ++i)
        value = (value << 8) | number.contents.data[i];
    id = int32_t(value);
    return true;
}

}  // namespace

TRVKM_KeyItem* KMCMS_GetKeyItemFromRecordDER(const unsigned char* bytes, unsigned long length)
{
    KMCMSByteView in(bytes, length);
    Element record, certificate, epki;
    int32_t recordID = 0;
    bool withKey = false;
    std::string label;
    long flags = 0;
    if (!take(in, 0x30, record) || in.length != 0)
        return nullptr;
    KMCMSByteView body = record.contents;
    // A record with user fields is left to the decoder.
    if (!takeRecordID(body, recordID) || !takeEntry(body, certificate, epki, withKey) || !takeLabel(body, label) ||
        !takeFlags(body, flags) || body.length != 0)
        return nullptr;
    // The record's own fields are settled; certificate and EPKI are checked as they are built, and
    // a refusal there drops the whole item.
    KMCMSBuilding<TRVKM_KeyItem> item(TRVKM_FreeKeyItem);
    item->recordID = recordID;
    item->keyLabel = KMCMS_CopyItemText(label.c_str());
    item->isTrusted = (flags & 1) != 0 ? 1 : 0;
    // The flag for default counts only with a private key; a certificate alone is not marked as
    // default whatever its flags hold.
    item->isDefault = withKey && (flags & 2) != 0 ? 1 : 0;
    item->isPrivateKeyPresent = withKey ? 1 : 0;
    item->isCertPresent = 1;
    item->certItemList = KMCMS_ZeroedNode<TRVKM_CertItemList>();
    if ((item->certItemList->certItem = certificateOf(certificate)) == nullptr)
        return nullptr;
    item->keySize = item->certItemList->certItem->keySize;
    if (withKey && (item->epkiItem = epkiOf(epki)) == nullptr)
        return nullptr;
    return item.release();
}
