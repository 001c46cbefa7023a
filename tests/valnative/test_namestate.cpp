// Name matching per form and the permitted and excluded name states.
#include "trverrorcodes.h"
#include "derbuild.h"
#include "trvnamestate.h"
#include "trvvalexception.h"
#include "valtest.h"

#include <string>
#include <vector>

using namespace valtest;

namespace {

using trvtest::tlv;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A name as DER: e:mailbox, d:host, u:uri, i:hex octets, n:hex Name DER.
Bytes nameDer(const std::string& spec)
{
    // Drops the form letter and its colon, so a spec needs at least those two characters.
    const std::string v = spec.substr(2);
    // The tags are the context-specific numbers of GeneralName. Most forms are primitive, 80 plus
    // the number. A directory name is A4, constructed, because Name is a CHOICE and so its tag
    // wraps the whole Name. Any letter not listed ends up as a registeredID.
    switch (spec[0]) {
    case 'e': return tlv(0x81, text(v));
    case 'd': return tlv(0x82, text(v));
    case 'u': return tlv(0x86, text(v));
    case 'i': return tlv(0x87, hex(v));
    case 'n': return tlv(0xA4, hex(v));
    default: return tlv(0x88, hex(v));   // r: registeredID contents
    }
}

// Decodes the spec into a name of its own. A spec that fails to decode is reported, and the object
// is still returned so that callers can dereference it.
std::unique_ptr<GeneralName> name(const std::string& spec)
{
    auto n = std::make_unique<GeneralName>();
    EXPECT_EQ(decode(*n, nameDer(spec)), 0) << spec;
    return n;
}

// Wraps each name in a sequence of its own with nothing but the base, so minimum and maximum are
// left at absent, and puts these into the outer list.
std::unique_ptr<GeneralSubtrees> subtrees(const std::vector<std::string>& specs)
{
    Bytes body;
    for (const auto& s : specs) {
        const Bytes one = tlv(0x30, nameDer(s));
        body.insert(body.end(), one.begin(), one.end());
    }
    auto list = std::make_unique<GeneralSubtrees>();
    EXPECT_EQ(decode(*list, tlv(0x30, body)), 0);
    return list;
}

// Name DERs: C=US, O=TRV (PrintableStrings), then CN=x or O=Other.
const std::string kUS = "310b3009060355040613025553";
// One RDN is a SET holding a SEQUENCE of attribute type and value: 55 04 0a is organizationName,
// then 13 03 and the three letters.
const std::string kTRV = "310c300a060355040a1303545256";
// The lengths in here already count the missing letter, so exactly one byte must be added, as in
// kCN + "78" for CN=x.
const std::string kCN = "310a300806035504031301";   // + the hex of one letter
// Joins complete RDNs in the order given, most general first, into a Name spec for nameDer. The
// order matters because a directory name constraint is compared from the front.
std::string dn(const std::vector<std::string>& rdns)
{
    std::string body;
    for (const auto& r : rdns)
        body += r;
    return "n:" + fixture::toHex(tlv(0x30, hex(body)));
}

// One name held against one constraint, with 1 for a match and 0 for none.
struct MatchCase {
    const char* what;
    std::string name;
    std::string constraint;
    int expected;
};

}  // namespace

TEST(NameMatching, EachFormAgainstItsConstraints)
{
    // For addresses the constraint is base then mask. 0a010203 under ff000000 gives 0a000000,
    // which equals the base and matches. The base 0a000001 under the same mask has a bit the mask
    // clears, so no address can equal it, not even 0a000001 itself. A directory name matches when
    // the constraint's RDNs are its first ones, so a name with fewer RDNs than the constraint
    // can't match.
    const MatchCase cases[] = {
        {"dns equal, other case", "d:Host.Example.COM", "d:host.example.com", 1},
        {"dns below the constraint", "d:www.example.com", "d:example.com", 1},
        {"dns ending without the dot", "d:wwwexample.com", "d:example.com", 0},
        {"dns dot with nothing before it", "d:.example.com", "d:example.com", 0},
        {"dns shorter", "d:com", "d:example.com", 0},
        {"rfc822 domain covers hosts inside", "e:u@host.example.com", "e:.example.com", 1},
        {"rfc822 domain not the host itself", "e:u@example.com", "e:.example.com", 0},
        {"rfc822 host", "e:u@example.com", "e:example.com", 1},
        {"rfc822 host not its subdomains", "e:u@host.example.com", "e:example.com", 0},
        {"rfc822 mailbox in other case", "e:USER@example.COM", "e:user@Example.com", 1},
        {"rfc822 other mailbox", "e:other@example.com", "e:user@example.com", 0},
        {"rfc822 nothing before @", "e:@example.com", "e:example.com", 0},
        {"rfc822 nothing after @", "e:user@", "e:example.com", 0},
        {"uri with path", "u:http://host.example.com/path", "u:host.example.com", 1},
        {"uri with port", "u:http://host.example.com:8080/x", "u:host.example.com", 1},
        {"uri with three slashes", "u:ldap:///host.example.com", "u:host.example.com", 1},
        {"uri without colon", "u:host.example.com", "u:host.example.com", 0},
        {"uri empty host", "u:file:///", "u:host.example.com", 0},
        {"uri other host", "u:http://other.com/", "u:host.example.com", 0},
        {"uri domain", "u:https://a.example.com", "u:.example.com", 1},
        {"uri domain not itself", "u:https://example.com", "u:.example.com", 0},
        {"ipv4 in subnet", "i:0a010203", "i:0a000000ff000000", 1},
        {"ipv4-mapped ipv6 in ipv4 subnet", "i:00000000000000000000ffff0a010203", "i:0a000000ff000000", 1},
        {"ipv4 outside subnet", "i:0b000001", "i:0a000000ff000000", 0},
        {"base with bits outside its mask", "i:0a000001", "i:0a000001ff000000", 0},
        {"ipv6 in subnet", "i:20010db8000000000000000000000001",
         "i:20010db8000000000000000000000000ffffffff000000000000000000000000", 1},
        {"ipv6 outside ipv4 subnet", "i:20010db8000000000000000000000001", "i:0a000000ff000000", 0},
        {"dn below the constraint", dn({kUS, kTRV, kCN + "78"}), dn({kUS, kTRV}), 1},
        {"dn with fewer rdns", dn({kUS}), dn({kUS, kTRV}), 0},
        {"dn other rdn", dn({kUS, "310e300c060355040a13054f74686572", kCN + "78"}), dn({kUS, kTRV}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRVNameState::patternMatches(*name(c.name), *name(c.constraint)), c.expected) << c.what;
}

TEST(NameMatching, BadAddressSizesAndUnknownForms)
{
    // An address must be 4 or 16 bytes and a constraint twice that, 8 or 32. Other sizes raise an
    // error instead of counting as no match, since no match would let such a name slip past an
    // excluded subtree.
    const std::pair<std::string, std::string> bad[] = {
        {"i:0a0102", "i:0a000000ff000000"},   // a 3-byte address
        {"i:0a010203", "i:0a000000"},          // a constraint without mask
    };
    for (const auto& b : bad) {
        try {
            TRVNameState::patternMatches(*name(b.first), *name(b.second));
            // Reached only when patternMatches returned, so a plain answer of 0 or 1 fails the
            // test too.
            ADD_FAILURE() << b.first << " against " << b.second;
        } catch (const TRVVALException& e) {
            EXPECT_EQ(e.getError(), TRV_ERR_INVALID_DATA);
        }
    }
    try {
        // Name and constraint are identical here, and the form is still refused: an unsupported
        // form is an error before any comparison could say yes.
        TRVNameState::patternMatches(*name("r:2a03"), *name("r:2a03"));
        ADD_FAILURE() << "registeredID constraint";
    } catch (const TRVVALException& e) {
        EXPECT_EQ(e.getError(), TRV_ERR_NOT_SUPPORTED);
        EXPECT_STREQ(e.getMessage().c_str(), "Unknown GeneralName constraint type.");
    }
}

TEST(NameMatching, CaseFreeComparisonAndPatterns)
{
    auto u = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
    // Returns 1 for equal, the other way round from strncmp. The bytes e9 and c9 differ only in
    // bit 20, as upper and lower case do, and count as equal too.
    EXPECT_EQ(TRVNameState::strnIA5cmp(u("AbC\xe9"), u("aBc\xc9"), 4), 1);
    EXPECT_EQ(TRVNameState::strnIA5cmp(u("abd"), u("abc"), 3), 0);
    // Only the first 2 characters are compared, so the differing third one doesn't matter.
    EXPECT_EQ(TRVNameState::strnIA5cmp(u("abd"), u("abc"), 2), 1);
    // A pattern with a leading dot needs at least one character in front of the part it matches:
    // "a.b.c" has its a, while ".b.c" against itself has nothing there and gives 0.
    EXPECT_EQ(TRVNameState::matchPattern(u("a.b.c"), 5, u(".b.c"), 4), 1);
    EXPECT_EQ(TRVNameState::matchPattern(u(".b.c"), 4, u(".b.c"), 4), 0);
    EXPECT_EQ(TRVNameState::matchPattern(u("b.c"), 3, u("B.C"), 3), 1);
}

// Each inner list of permitted is one intersectWith call, as one CA after another on a path would
// add its constraints. Expected pairs a name with 1 for permitted or 0 for not.
struct StateCase {
    const char* what;
    std::vector<std::vector<std::string>> permitted;   // intersected in order
    std::vector<std::pair<std::string, int>> expected;
};

TEST(NameStates, PermittedIntersections)
{
    const StateCase cases[] = {
        // A name needs one permitted constraint of its form, not all.
        {"two domains", {{"d:one.com", "d:two.com"}},
         {{"d:a.one.com", 1}, {"d:a.two.com", 1}, {"d:three.com", 0}, {"e:u@three.com", 1}}},
        // A host inside the domain above stays; so does it the other way round.
        {"domain then host inside", {{"d:example.com"}, {"d:host.example.com"}},
         {{"d:host.example.com", 1}, {"d:other.example.com", 0}}},
        {"host then its domain", {{"d:host.example.com"}, {"d:example.com"}},
         {{"d:host.example.com", 1}, {"d:other.example.com", 0}}},
        // A sub-CA naming another form keeps the first form's constraint.
        {"another form", {{"d:example.com"}, {"e:.example.com"}},
         {{"d:other.com", 0}, {"d:a.example.com", 1}, {"e:u@h.example.com", 1}, {"e:u@other.com", 0}}},
        // Disjoint domains leave the form empty: it permits nothing.
        {"disjoint", {{"d:one.com"}, {"d:two.com"}}, {{"d:a.one.com", 0}, {"d:a.two.com", 0}, {"e:u@x.com", 1}}},
        {"subnet within subnet", {{"i:0a000000ff000000"}, {"i:0a010000ffff0000"}},
         {{"i:0a010203", 1}, {"i:0a020001", 0}}},
        {"mailbox within domain", {{"e:.example.com"}, {"e:u@h.example.com", "e:v@other.com"}},
         {{"e:u@h.example.com", 1}, {"e:w@h.example.com", 0}, {"e:v@other.com", 0}}},
        {"dn within dn", {{dn({kUS})}, {dn({kUS, kTRV})}}, {{dn({kUS, kTRV, kCN + "78"}), 1}, {dn({kUS}), 0}}},
    };
    for (const auto& c : cases) {
        // A new state that permits everything, so the first step sets the constraints and later
        // steps can only narrow them.
        TRVNameState state(1);
        for (const auto& step : c.permitted)
            state.intersectWith(*subtrees(step));
        EXPECT_FALSE(state.unboundedConstraints()) << c.what;
        // This holds for the disjoint case as well: a form whose constraints have all gone still
        // counts as constrained, and must not fall back to permitting everything.
        EXPECT_TRUE(state.haveConstraints()) << c.what;
        for (const auto& e : c.expected)
            EXPECT_EQ(state.isPermitted(*name(e.first)), e.second) << c.what << ": " << e.first;
    }
}

TEST(NameStates, UnboundedAndExcluded)
{
    // The argument chooses the start: 1 is the set of all names, for permitted subtrees, and 0 the
    // set of none, for excluded ones. That is why a union changes nothing here but does fill the
    // excluded state below.
    TRVNameState permitted(1);
    EXPECT_TRUE(permitted.unboundedConstraints());
    EXPECT_TRUE(permitted.haveConstraints());
    permitted.unionWith(*subtrees({"d:example.com"}));   // nothing joins "everything"
    EXPECT_TRUE(permitted.unboundedConstraints());
    EXPECT_EQ(permitted.isPermitted(*name("d:any.org")), 1);

    TRVNameState excluded(0);
    EXPECT_FALSE(excluded.haveConstraints());
    EXPECT_EQ(excluded.isExcluded(*name("e:u@h.example.com")), 0);
    excluded.unionWith(*subtrees({"e:.example.com", "e:bad.org", "e:Boss@corp.com", "e:bad.org"}));
    EXPECT_TRUE(excluded.haveConstraints());
    EXPECT_EQ(excluded.names().size(), 3u);   // the repeated name is one member
    // .example.com covers hosts inside the domain but not the domain itself, bad.org covers that
    // one host but not x.bad.org, and a full mailbox matches in either case. The host name at the
    // end is untouched because only mail constraints were added.
    const std::pair<const char*, int> expected[] = {
        {"e:u@h.example.com", 1}, {"e:u@example.com", 0}, {"e:u@bad.org", 1},
        {"e:u@x.bad.org", 0},     {"e:boss@CORP.com", 1}, {"d:h.example.com", 0}};
    for (const auto& e : expected)
        EXPECT_EQ(excluded.isExcluded(*name(e.first)), e.second) << e.first;
}
