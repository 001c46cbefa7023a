// A name's item made from its DER alone, against the item of the decoded
// name: names openssl writes (req -subj, certificates of the test data)
// and hand-made DER where the fast reading must decline.
#include "commandrunner.h"
#include "kmtest.h"
#include "scratchdir.h"
#include "trvkmdnder.h"
#include "trvkmnameder.h"

#include "asn_x500name.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Items are released by the library's own function, so a unique_ptr with the default delete would
// not do.
struct ItemDeleter {
    void operator()(TRVKM_DNItem* item) const { TRVKM_FreeDNItem(item); }
};
using ItemPtr = std::unique_ptr<TRVKM_DNItem, ItemDeleter>;

// The item of the decoded name, or null where the decode refuses the bytes.
ItemPtr decodedItem(const Bytes& der)
{
    asn_x500name name;
    r_buffer_t view(der.data(), der.size());
    // Reading shortens the view by what it consumed. Octets left after the name count as a refusal
    // too, so the whole input has to be one name.
    if (name.read(view) != 0 || view.length != 0)
        return nullptr;
    return ItemPtr(KMCMS_GetDNFromAsnName(name, KMCMSDERPart(der.data(), der.size())));
}

ItemPtr fastItem(const Bytes& der)
{
    return ItemPtr(KMCMS_GetDNFromNameDER(KMCMSDERPart(der.data(), der.size())));
}

std::string textOf(const char* text)
{
    // The quotes keep an empty field, shown as "", apart from one that is null.
    return text != nullptr ? "\"" + std::string(text) + "\"" : "null";
}

// Every field of the item, in one text a failure shows.
std::string fieldsOf(const TRVKM_DNItem& item)
{
    std::string out = "CN " + textOf(item.commonName) + " OU " + textOf(item.organizationUnitName) + " O " +
                      textOf(item.organizationName) + " L " + textOf(item.localityName) + " ST " +
                      textOf(item.stateOrProvinceName) + " PC " + textOf(item.postalCode) + " C " +
                      textOf(item.countryName);
    for (const char* optional : item.optionalFields)
        out += " opt " + textOf(optional);
    // The DER is taken with its length, since it may hold zero octets that would end a C string
    // early.
    out += " der " + std::string(reinterpret_cast<const char*>(item.nameBER), item.nameBERLen);
    return out;
}

// Both readings of the bytes: the fast one is null or the decode's item,
// and null wherever the decode refuses.  Gives whether the fast one read.
bool agree(const Bytes& der)
{
    const ItemPtr decoded = decodedItem(der);
    const ItemPtr fast = fastItem(der);
    // Declining is not a failure by itself. Each caller decides whether false is acceptable for
    // its input.
    if (fast == nullptr)
        return false;
    // Reading a name that the decode refuses is the error looked for here. The check does not stop
    // the test, so the next line guards the comparison against a null item.
    EXPECT_NE(decoded, nullptr);
    if (decoded != nullptr) {
        EXPECT_EQ(fieldsOf(*fast), fieldsOf(*decoded));
    }
    return true;
}

// DER elements put together: an element of the tag around its contents,
// with its length in the shortest form.
Bytes tlv(unsigned char tag, const Bytes& contents)
{
    // Lengths below 0x80 take one octet. 200 is written 81 C8, and 300 is written 82 01 2C. Two
    // length octets are the most written here, so contents must stay below 65536 octets.
    Bytes out = {tag};
    const size_t n = contents.size();
    if (n >= 0x100)
        out.insert(out.end(), {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
    else if (n >= 0x80)
        out.insert(out.end(), {0x81, static_cast<unsigned char>(n)});
    else
        out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes text(const std::string& characters)
{
    return Bytes(characters.begin(), characters.end());
}

// These are whole elements, with tag and length, so ava puts them in as they are and wraps only
// the value.
const Bytes kCN = {0x06, 0x03, 0x55, 0x04, 0x03};
const Bytes kO = {0x06, 0x03, 0x55, 0x04, 0x0A};

Bytes ava(const Bytes& type, unsigned char tag, const std::string& value)
{
    return tlv(0x30, cat({type, tlv(tag, text(value))}));
}

Bytes rdn(std::initializer_list<Bytes> avas)
{
    // The values stay in the order given and are not sorted as DER asks for a SET, which is how
    // the case with values out of order can be built.
    return tlv(0x31, cat(avas));
}

Bytes name(std::initializer_list<Bytes> rdns)
{
    return tlv(0x30, cat(rdns));
}

// The elements of a certificate's TBSCertificate: issuer and subject.
void namesOfCertificate(const Bytes& certificate, std::vector<Bytes>& names)
{
    const KMCMSDERPart tbs = KMCMSDERPart(certificate.data(), certificate.size()).child(0);
    // The version is optional and tagged 0xA0, so first is the index of the serial number. Issuer
    // and subject follow it by two and four places: 3 and 5 with a version, 2 and 4 without.
    const unsigned first = tbs.child(0).identifier() == 0xA0 ? 1 : 0;
    for (unsigned index : {first + 2, first + 4}) {
        const KMCMSDERPart name = tbs.child(index);
        // The octets are copied out, so the names stay usable after the certificate's buffer is
        // gone.
        names.emplace_back(name.bytes(), name.bytes() + name.length());
    }
}

struct RequestCase {
    const char* subject;
    // The string_mask for openssl, which decides the string types it may choose for the values.
    // Changing it between cases brings different types before the fast reading.
    const char* stringMask;
    // Whether openssl is told with -utf8 that the subject is UTF-8. It is set for the subjects
    // that have characters outside ASCII.
    bool utf8;
};

// Each subject as openssl req writes it in a self-signed certificate.
TEST(NameDER, NamesOpensslWritesReadAsDecoded)
{
    const RequestCase cases[] = {
        {"/CN=Jo Smith/O=Acme/C=US", "utf8only", false},
        {"/C=DE/ST=Bayern/L=M\xc3\xbcnchen/O=M\xc3\xbcller GmbH/OU=Entwicklung/CN=J\xc3\xbcrgen", "utf8only", true},
        {"/CN=\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/O=\xf0\x9f\x94\x91 keys/C=JP", "utf8only", true},
        {"/CN=a+CN=b/O=x+OU=y+OU=z/C=US", "utf8only", false},
        {"/CN=first/CN=second/OU=one/OU=two/OU=three/C=GB", "default", false},
        {"/emailAddress=jo@example.com/CN=Jo/postalCode=12345/street=Main St/C=US", "pkix", false},
        {"/DC=example/DC=com/UID=jo/serialNumber=42/CN=Jo", "utf8only", false},
        {"/CN=R&D @home, \"quoted\" \\+ more/O=a\\/b/C=US", "nombstr", false},
        {"/CN=plain/O=R&D #1/C=US", "nombstr", false},
        {"/CN=Latin caf\xc3\xa9/C=FR", "nombstr", true},
    };
    trvtest::ScratchDir dir;
    const std::string config = dir.file("req.cnf");
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.subject);
        // The stream is a temporary that closes at the end of this statement, so the configuration
        // is fully written before openssl opens it. Each case overwrites the file of the one
        // before.
        std::ofstream(config) << "[req]\ndistinguished_name = dn\nstring_mask = " << c.stringMask << "\n[dn]\n";
        std::vector<std::string> args = {"req", "-new", "-x509", "-config", config, "-key",
                                         fixture::path("trvkmlib/key.pem"), "-subj", c.subject, "-days", "1",
                                         "-outform", "DER"};
        if (c.utf8)
            args.push_back("-utf8");
        const CommandResult made = runCommand(openssl(args));
        ASSERT_EQ(made.status, 0);
        std::vector<Bytes> names;
        namesOfCertificate(made.out, names);
        // Index 1 is the subject. In a self-signed certificate the issuer is the same name, so one
        // of them is enough, and declining it is a failure here.
        EXPECT_TRUE(agree(names[1]));
    }
}

TEST(NameDER, CertificatesOfTheTestDataReadAsDecoded)
{
    int read = 0, declined = 0;
    for (const char* folder : {"x509", "trvkmlib", "trvkmvalidate", "valnative"}) {
        for (const auto& entry : std::filesystem::directory_iterator(fixture::path(folder))) {
            if (entry.path().extension() != ".der")
                continue;
            const Bytes der = fixture::readBytes(entry.path().string());
            std::vector<Bytes> names;
            try {
                namesOfCertificate(der, names);
            } catch (const TRVException&) {
                continue;  // no certificate
            }
            SCOPED_TRACE(entry.path().string());
            for (const Bytes& name : names)
                (agree(name) ? read : declined)++;
        }
    }
    // The names of the test data are plain: nearly all read the fast way.
    EXPECT_GT(read, 40);
    // The division is in integers: with 41 names read, at most 9 may be declined.
    EXPECT_LT(declined, read / 4);
}

// One input and what both readings must make of it. fast may be true only where decodes is, since
// agree fails the test otherwise. Where only decodes is true, the fast reading must give null and
// not an item of its own.
struct HandMade {
    const char* what;
    Bytes der;
    bool decodes;  // the runtime's decode takes the bytes
    bool fast;     // the fast reading takes them
};

TEST(NameDER, HandMadeNamesDeclineWhereTheDecodeRefuses)
{
    // This RDN is 15 octets long: 5 for the type, 6 for the value and two headers of 2. The case
    // with a length not in its shortest form writes that 0x0F by hand, so a change to "abcd" has
    // to change it too.
    const Bytes cn = rdn({ava(kCN, 0x13, "abcd")});
    const Bytes unknownType = {0x06, 0x02, 0x2A, 0x03};
    // More values than the reading keeps without a block, and a name
    // near the longest it takes.
    Bytes many, most;
    for (int i = 0; i < 40; ++i) {
        // Each round adds one value of a known type and one of the unknown type. An RDN made from
        // many has 80 values, and the case uses it twice, which makes 160.
        const Bytes two = cat({ava(i % 2 ? kCN : kO, 0x13, std::to_string(i)), ava(unknownType, 0x13, "u")});
        many.insert(many.end(), two.begin(), two.end());
    }
    for (int i = 0; i < 7000; ++i) {
        // An empty value takes 9 octets and "x" takes 10. Of the 7000 values 1000 hold an "x",
        // which makes 64000 octets, and the two outer headers bring the name to 64008. That stays
        // below the 65536 that two length octets can express.
        const Bytes one = ava(kCN, 0x13, i % 7 ? "" : "x");
        most.insert(most.end(), one.begin(), one.end());
    }
    // Some literals are split after a hex escape, as in "caf\xc2" "e", because the escape would
    // otherwise take in the following hex digit. Strings with a NUL inside are given their length,
    // or they would end at it.
    const HandMade cases[] = {
        {"empty name", name({}), true, true},
        {"empty RDN", name({rdn({}), cn, rdn({})}), true, true},
        {"empty value", name({rdn({ava(kCN, 0x13, "")}), rdn({ava(kCN, 0x13, ""), ava(kCN, 0x0C, "x")})}), true, true},
        {"unknown type", name({rdn({ava(unknownType, 0x13, "xyz"), ava(kO, 0x16, "o")}), cn}), true, true},
        {"RDN values out of DER order", name({rdn({ava(kO, 0x13, "zz"), ava(kCN, 0x13, "a")})}), true, true},
        {"long lengths", name({rdn({ava(kCN, 0x0C, std::string(200, 'x'))}), rdn({ava(kO, 0x13, std::string(300, 'y'))})}),
         true, true},
        {"T.61 accent and Latin-1", name({rdn({ava(kCN, 0x14, "caf\xc2" "e"), ava(kCN, 0x14, "\xa6 1")})}), true, true},
        {"T.61 without a Latin-1 form", name({rdn({ava(kCN, 0x14, "\xff")})}), true, false},
        {"many values", name({tlv(0x31, many), tlv(0x31, many)}), true, true},
        {"a name of 63 KB", name({tlv(0x31, most)}), true, true},
        {"length not in its shortest form", cat({{0x30, 0x81, 0x0F}, Bytes(cn.begin(), cn.end())}), true, false},
        {"value length not in its shortest form",
         name({rdn({tlv(0x30, cat({kCN, {0x13, 0x81, 0x04}, text("abcd")}))})}), true, false},
        {"OID padded", name({rdn({ava({0x06, 0x04, 0x55, 0x04, 0x80, 0x03}, 0x13, "abcd")})}), true, false},
        {"bad PrintableString character", name({rdn({ava(kCN, 0x13, "a@b")})}), true, false},
        {"invalid UTF-8", name({rdn({ava(kCN, 0x0C, "a\xc3(")})}), true, false},
        {"overlong UTF-8", name({rdn({ava(kCN, 0x0C, "a\xc0\xaf" "b")})}), true, false},
        {"UTF-8 surrogate", name({rdn({ava(kCN, 0x0C, "\xed\xa0\x80")})}), true, false},
        {"NUL in IA5String", name({rdn({ava(kCN, 0x16, std::string("a\0b", 3))})}), true, false},
        {"IA5String above 0x7F", name({rdn({ava(kCN, 0x16, "caf\xe9")})}), true, false},
        {"BMPString", name({rdn({ava(kCN, 0x1E, std::string("\0a\0b", 4))})}), true, false},
        {"constructed string", name({rdn({tlv(0x30, cat({kCN, tlv(0x33, tlv(0x13, text("ab")))}))})}), true, false},
        {"AVA of three elements", name({rdn({tlv(0x30, cat({kCN, tlv(0x13, text("a")), {0x05, 0x00}}))})}), false,
         false},
        {"AVA without a value", name({rdn({tlv(0x30, kCN)})}), false, false},
        {"value cut short", name({rdn({tlv(0x30, cat({kCN, {0x13, 0x05}, text("abcd")}))})}), false, false},
        {"RDN as SEQUENCE", name({tlv(0x30, ava(kCN, 0x13, "a"))}), false, false},
        {"type not an OID", name({rdn({tlv(0x30, cat({{0x04, 0x03, 0x55, 0x04, 0x03}, tlv(0x13, text("a"))}))})}),
         false, false},
        {"empty OID", name({rdn({ava({0x06, 0x00}, 0x13, "a")})}), false, false},
        {"OID ending inside an arc", name({rdn({ava({0x06, 0x03, 0x55, 0x04, 0x83}, 0x13, "a")})}), false, false},
        {"end-of-contents as value", name({rdn({tlv(0x30, cat({kCN, {0x00, 0x00}}))})}), false, false},
        {"primitive SEQUENCE", cat({{0x10, 0x00}}), false, false},
    };
    for (const HandMade& c : cases) {
        SCOPED_TRACE(c.what);
        // The decode is checked by itself first, so a change in what it takes shows up apart from
        // a change in the fast reading.
        EXPECT_EQ(decodedItem(c.der) != nullptr, c.decodes);
        EXPECT_EQ(agree(c.der), c.fast);
    }
    // A NUL or a byte above 0x7F anywhere in a long IA5String, the
    // values' bytes being checked a word at a time.
    for (const char bad : {'\0', '\xe9'})
        for (const size_t at : {0, 7, 8, 13, 16, 23}) {
            // The offsets lie at the edges of words and inside one. For words of eight octets
            // counted from the value's start, 0 and 7 are the ends of the first, 8 begins the
            // second and 13 is inside it, and 16 and 23 are the ends of the third.
            std::string text(24, 'a');
            text[at] = bad;
            // Going through unsigned char makes the label show 233 for the high octet even where
            // char is signed.
            SCOPED_TRACE(std::to_string(int(static_cast<unsigned char>(bad))) + " at " + std::to_string(at));
            const Bytes der = name({rdn({ava(kCN, 0x16, text)})});
            // The decode takes these values, so the fast reading has to notice the octet and
            // decline, wherever in the value it stands.
            EXPECT_NE(decodedItem(der), nullptr);
            EXPECT_FALSE(agree(der));
        }
}

}  // namespace
