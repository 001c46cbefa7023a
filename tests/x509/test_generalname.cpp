// GeneralName: its alternatives' encodings and the name comparisons.
#include "generalname.h"
#include "x509test.h"

namespace {

using namespace x509test;

// Takes the name in slash form, such as /C=DE/CN=Jo. The view only points into osf, which outlives
// the call.
void setName(asn_x500name& name, const std::string& osf)
{
    r_buffer_t view(reinterpret_cast<const unsigned char*>(osf.data()), osf.size());
    ASSERT_EQ(name.set_value_IA5(view), 0) << osf;
}

// Fills one alternative of a GeneralName from a text and selects it.
void setAlternative(GeneralName& g, int which, const std::string& text)
{
    // The value is filled in first and the alternative selected last, after the switch. A failed
    // ASSERT returns from this helper but does not stop the test that called it.
    switch (which) {
    case GeneralName::RFC822_NAME: setIA5(g.rfc822Name.value(), text); break;
    case GeneralName::DNS_NAME: setIA5(g.dNSName.value(), text); break;
    case GeneralName::URI: setIA5(g.uniformResourceIdentifier.value(), text); break;
    case GeneralName::DIRECTORY_NAME: setName(g.directoryName.value(), text); break;
    // The text is the address in hex, not dotted: c0000201 gives the four bytes of 192.0.2.1.
    case GeneralName::IP_ADDRESS: {
        Bytes ip = der(text);
        ASSERT_EQ(g.iPAddress->set_value(ip.data(), ip.size()), 0);
        break;
    }
    // The text is ignored; each registeredID made here is 1.2.3.4.5, so two of them have equal
    // contents.
    case GeneralName::REGISTERED_ID: {
        const unsigned long arcs[] = {1, 2, 3, 4, 5};
        ASSERT_EQ(g.registeredID->set_value(arcs, 5), 0);
        break;
    }
    case GeneralName::EDI_PARTY_NAME: {
        // The setter is given a pointer to writable characters, hence the copy of the const text.
        std::string party = text;
        ASSERT_EQ(g.ediPartyName->partyName->set_value_printable(&party[0]), 0);
        break;
    }
    }
    ASSERT_EQ(g.select(which), 0);
}

TEST(GeneralNameEncoding, EachAlternativeWritesItsIdentifier)
{
    // The simple alternatives replace the universal tag by a context one, as in 81 for rfc822Name.
    // directoryName and partyName are CHOICEs themselves, so their context tags wrap a complete
    // inner element: a40f holds the whole 300d SEQUENCE, and a103 holds the PrintableString
    // 130178. In registeredID the first two arcs share one byte, 1 * 40 + 2 = 0x2a.
    struct Row {
        int which;
        const char* value;
        const char* der;
    } rows[] = {
        {GeneralName::RFC822_NAME, "a@b", "8103614062"},
        {GeneralName::DNS_NAME, "a.b", "8203612e62"},
        {GeneralName::DIRECTORY_NAME, "/C=DE", "a40f300d310b3009060355040613024445"},
        {GeneralName::EDI_PARTY_NAME, "x", "a505a103130178"},
        {GeneralName::URI, "u:v", "8603753a76"},
        {GeneralName::IP_ADDRESS, "c0000201", "8704c0000201"},
        {GeneralName::REGISTERED_ID, "", "88042a030405"},
    };
    for (const Row& row : rows) {
        GeneralName g;
        setAlternative(g, row.which, row.value);
        EXPECT_EQ(hexOf(g), row.der) << "alternative " << row.which;

        // The opposite direction: the identifier alone has to select the alternative again, and a
        // second write must give the same bytes.
        GeneralName back;
        ASSERT_EQ(decode(back, der(row.der)), 0) << row.der;
        EXPECT_EQ(back.selected(), row.which);
        EXPECT_EQ(hexOf(back), row.der);
    }
}

TEST(GeneralNameEncoding, OtherNameAndX400AddressAreNotAlternatives)
{
    // otherName [0] { OID, [0] UTF8String } and an x400Address [3] element.
    for (const char* element : {"a00a06032a0304a0030c0178", "a3023000"}) {
        GeneralName required;
        EXPECT_EQ(decode(required, der(element)), ASN_WRONG_TYPE) << element;
        EXPECT_FALSE(required.is_present());

        GeneralName optional;
        // The same foreign element is an error for a required name, but for an optional one it
        // means that the name is absent, so decode returns 0.
        optional.set_optional(1);
        EXPECT_EQ(decode(optional, der(element)), 0) << element;
        EXPECT_FALSE(optional.is_present());
    }
}

TEST(GeneralNameCompare, ToUpperCoversAsciiAndLatin1Letters)
{
    // Letters move down by 0x20, as in e9 to c9. The neighbours of a-z, 40 and 7b, stay, and so
    // does f7, the division sign amid the Latin-1 letters. df and ff also stay, since their
    // capitals are not in Latin-1.
    const unsigned char rows[][2] = {
        {0x61, 0x41}, {0x7A, 0x5A}, {0x41, 0x41}, {0x40, 0x40}, {0x7B, 0x7B}, {0xDF, 0xDF},
        {0xE0, 0xC0}, {0xE9, 0xC9}, {0xF6, 0xD6}, {0xF7, 0xF7}, {0xF8, 0xD8}, {0xFE, 0xDE},
        {0xFF, 0xFF},
    };
    GeneralName g;
    for (const auto& row : rows)
        EXPECT_EQ(g.toupper_IA5(row[0]), row[1]) << std::hex << int(row[0]);
}

// The two kinds differ in how far case is ignored. NOCASE folds the whole text, Latin-1 letters
// included, but keeps spaces significant. URI folds up to the first colon, so HTTP: equals http:
// while Host and host differ; without a colon, as in urn, the whole text is folded.
TEST(GeneralNameCompare, StringComparisons)
{
    enum Kind { NOCASE, URI };
    struct Row {
        Kind kind;
        const char* a;
        const char* b;
        int equal;
    } rows[] = {
        {NOCASE, "Alice@example.com", "alice@example.com", 1},
        {NOCASE, "alice@Example.COM", "alice@example.com", 1},
        {NOCASE, "ab", "abc", 0},
        {NOCASE, "", "", 1},
        {NOCASE, "a b", "a  b", 0},
        {NOCASE, "\xe9t\xe9", "\xc9T\xc9", 1},
        {URI, "AbC:x", "abc:x", 1},
        {URI, "abc:X", "abc:x", 0},
        {URI, "urn", "URN", 1},
        {URI, "a:b", "ab:", 0},
        {URI, "HTTP://host/a", "http://host/a", 1},
        {URI, "http://Host/a", "http://host/a", 0},
        {URI, "http://host/a:B", "http://host/a:b", 0},
    };
    GeneralName g;
    for (const Row& row : rows) {
        asn_ia5String a, b;
        setIA5(a, row.a);
        setIA5(b, row.b);
        int got = row.kind == URI ? g.uRIEqual(a, b) : g.nocaseIa5Equal(a, b);
        EXPECT_EQ(got, row.equal) << row.a << " / " << row.b;
        // Mail and DNS names follow the NOCASE rule in full, which for mail includes the part
        // before the @.
        if (row.kind == NOCASE) {
            EXPECT_EQ(g.rfc822Equal(a, b), row.equal);
            EXPECT_EQ(g.dNSNameEqual(a, b), row.equal);
        }
    }
    // An unset string differs from an empty one: two empty strings are equal, but a value that
    // cannot be read equals nothing here, not even an empty string.
    asn_ia5String unset, set;
    setIA5(set, "");
    EXPECT_EQ(g.nocaseIa5Equal(unset, set), 0) << "a value that cannot be read";
}

// Both sides must have the same alternative selected, so one text as rfc822Name and as dNSName is
// unequal. Directory names ignore case and repeated spaces. iPAddress, registeredID and
// ediPartyName compare unequal even with identical contents, so a result of 0 does not prove that
// two names differ.
TEST(GeneralNameCompare, EqualityByAlternative)
{
    struct Row {
        int whichA;
        const char* a;
        int whichB;
        const char* b;
        int equal;
    } rows[] = {
        {GeneralName::RFC822_NAME, "Jo@Example.com", GeneralName::RFC822_NAME, "jo@example.COM", 1},
        {GeneralName::RFC822_NAME, "jo@example.com", GeneralName::DNS_NAME, "jo@example.com", 0},
        {GeneralName::DNS_NAME, "WWW.example.com", GeneralName::DNS_NAME, "www.example.com", 1},
        {GeneralName::DNS_NAME, "www.example.com", GeneralName::DNS_NAME, "www.example.org", 0},
        {GeneralName::URI, "HTTP://a/b", GeneralName::URI, "http://a/b", 1},
        {GeneralName::URI, "http://a/B", GeneralName::URI, "http://a/b", 0},
        {GeneralName::DIRECTORY_NAME, "/C=DE/CN=Jo  Smith", GeneralName::DIRECTORY_NAME,
         "/C=DE/CN=JO SMITH", 1},
        {GeneralName::DIRECTORY_NAME, "/C=DE/CN=Jo", GeneralName::DIRECTORY_NAME, "/C=DE/CN=Al", 0},
        {GeneralName::IP_ADDRESS, "c0000201", GeneralName::IP_ADDRESS, "c0000201", 0},
        {GeneralName::REGISTERED_ID, "", GeneralName::REGISTERED_ID, "", 0},
        {GeneralName::EDI_PARTY_NAME, "x", GeneralName::EDI_PARTY_NAME, "x", 0},
    };
    for (const Row& row : rows) {
        GeneralName a, b;
        setAlternative(a, row.whichA, row.a);
        setAlternative(b, row.whichB, row.b);
        EXPECT_EQ(a == b, row.equal) << row.a << " / " << row.b;
    }
    // Two names without a selection are unequal too, so == does not hold for all names that look
    // alike.
    GeneralName none, other;
    EXPECT_EQ(none == other, 0) << "nothing selected";
}

TEST(GeneralNameCompare, AgainstADistinguishedName)
{
    asn_x500name name;
    setName(name, "/C=DE/O=Example/CN=Jo");

    GeneralName dir;
    // Differs from name in the case of the CN, which must not matter; the next case lacks the O,
    // which must.
    setAlternative(dir, GeneralName::DIRECTORY_NAME, "/C=DE/O=Example/CN=jo");
    EXPECT_EQ(dir == name, 1);

    GeneralName differs;
    setAlternative(differs, GeneralName::DIRECTORY_NAME, "/C=DE/CN=Jo");
    EXPECT_EQ(differs == name, 0);

    GeneralName dns;
    // The text matches name exactly, but as a dNSName it is not a directory name and cannot equal
    // one.
    setAlternative(dns, GeneralName::DNS_NAME, "/C=DE/O=Example/CN=Jo");
    EXPECT_EQ(dns == name, 0);

    asn_x500name unset;
    // Once invalidated, the name has no encoding to compare; the operator then answers 0 instead
    // of reporting an error.
    unset.invalidate_value(ASN_INVALIDATE_CHILDREN);
    EXPECT_EQ(dir == unset, 0) << "a name that cannot be written";
}

}  // namespace
