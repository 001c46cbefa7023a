/*
 * Builds names by writing DER and reading it back. Each function fills a temporary object from the
 * encoding of its parts, encodes that object and parses the result into a new one that the caller
 * owns. The names passed in are left unchanged, and a failing runtime code is raised through
 * check.
 */
#include "trvvalsubjectnames.h"

#include "trvvalcheck.h"
#include "asn_x500name.h"
#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvbuffer.h"
#include "trvvalsignedpart.h"

namespace {

const char kSource[] = "valnative/src/trvvalsubjectnames";

const TRVValCheck check(kSource);

// Reads der, which the object must take whole.
void readWhole(asn_object& object, const TRVBuffer& der, int line)
{
    r_buffer_t view(der.getValue(), der.getLength());
    check(object.read(view), line);
    // read moves the view past what it took, so any length left means trailing bytes after the
    // value.
    if (view.length != 0)
        check(ASN_INVALID_ENCODING, line);
}

std::unique_ptr<GeneralName> generalName(const TRVBuffer& der)
{
    auto name = std::make_unique<GeneralName>();
    r_buffer_t view(der.getValue(), der.getLength());
    check(name->read(view), __LINE__);
    return name;
}

}  // namespace

// The runtime writes the name under the alternative's own tag and length;
// it is read back so that it compares like every name that came in as DER.
std::unique_ptr<GeneralName> subjectDirectoryName(const asn_x500name& subject)
{
    GeneralName built;
    check(built.select(GeneralName::DIRECTORY_NAME), __LINE__);
    readWhole(built.directoryName.value(), TRVASNUtility::getDEREncoding(subject), __LINE__);
    return generalName(TRVASNUtility::getDEREncoding(built));
}

std::unique_ptr<GeneralName> subjectEmailName(const asn_x500name& subject)
{
    // Overwritten by each match, so the last one in RDN order wins. With a@x and b@y as IA5String
    // and then c@z as UTF8String, the result holds b@y.
    const asn_AVA* last = nullptr;
    for (int r = 0; r < subject.get_child_count(); ++r) {
        const asn_RDN& rdn = *static_cast<const asn_RDN*>(subject.get_child(r));
        for (int a = 0; a < rdn.get_child_count(); ++a) {
            const asn_AVA& ava = *static_cast<const asn_AVA*>(rdn.get_child(a));
            if (ava.type.is_equal(TRVASNOID::VALUE_EmailAddress,
                                  sizeof(TRVASNOID::VALUE_EmailAddress) / sizeof(TRVASNOID::arc_t)) &&
                ava.value.get_tag() == 22)
                last = &ava;
        }
    }
    if (!last)
        return nullptr;
    GeneralName built;
    check(built.select(GeneralName::RFC822_NAME), __LINE__);
    readWhole(built.rfc822Name.value(), TRVASNUtility::getDEREncoding(last->value), __LINE__);
    return generalName(TRVASNUtility::getDEREncoding(built));
}

std::unique_ptr<asn_x500name> relativeName(const asn_x500name& issuer, const asn_RDN& fragment)
{
    // A copy of the issuer made through its DER, so the fragment is appended without touching the
    // caller's name: O=X with the fragment CN=1 gives O=X, CN=1.
    asn_x500name built;
    readWhole(built, TRVASNUtility::getDEREncoding(issuer), __LINE__);
    asn_RDN* added = built.add_element();
    if (!added)
        check(ASN_NO_MEMORY, __LINE__);
    readWhole(*added, TRVASNUtility::getDEREncoding(fragment), __LINE__);
    auto name = std::make_unique<asn_x500name>();
    readWhole(*name, TRVASNUtility::getDEREncoding(built), __LINE__);
    return name;
}
