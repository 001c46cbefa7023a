// Entries as the search results store them, and how the directory reads
// their values: DER as it is, "{ASN}" text as hexadecimal DER, any other
// text skipped.
#include "directoryfixture.h"
#include "exceptioncode.h"
#include "ldapsearchresults.h"
#include "trvasnexception.h"

namespace {

using namespace dirtest;

// A missing value becomes an empty list of bytes, so a comparison fails instead of reading through
// a null pointer.
Bytes bytesOf(const TRVBuffer* value)
{
    return value != nullptr ? Bytes(value->getValue(), value->getValue() + value->getLength()) : Bytes();
}

// Gives text in the form in which entries store it, terminator included: "Alice" becomes six
// bytes.
Bytes text(const std::string& s)
{
    return Bytes(s.c_str(), s.c_str() + s.size() + 1);
}

TEST(LDAPEntry, PrintableIsAsciiWithSpace)
{
    // The count decides how much is examined, not the string. "abc" followed by 0x01 passes with a
    // count of 3 because the control byte is not reached, and a count of 0 or -1 passes because
    // nothing is examined. 0x7f lies just above "~", the last printable character.
    const struct {
        std::string bytes;
        long count;
        bool printable;
    } cases[] = {{"Plain text ~!", 13, true}, {"tab\there", 8, false}, {"\x7f", 1, false}, {"caf\xc3\xa9", 5, false},
                 {"abc\x01", 3, true},        {"", 0, true},           {"x", -1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(LDAPEntry::isPrintable(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.count), c.printable)
            << c.bytes;
}

TEST(LDAPEntry, ValuesByAttributeTypeInTheOrderAdded)
{
    LDAPEntry entry;
    const Bytes der = dirtest::der("alice");
    entry.addValue("userCertificate;binary", der.data(), der.size());
    // A length of 0 marks text that runs to its zero byte, so all of "Alice" is stored, and the
    // empty string below becomes a single zero byte.
    entry.addValue("cn", reinterpret_cast<const unsigned char*>("Alice"), 0);
    entry.addValue("USERCERTIFICATE", reinterpret_cast<const unsigned char*>(""), 0);
    // A null value adds nothing, whatever length comes with it, so the count below stays at 2.
    entry.addValue("userCertificate", nullptr, 5);
    // Case and anything after the semicolon are ignored when adding and when asking, so all three
    // spellings reach the same two values.
    for (const char* name : {"userCertificate", "usercertificate;binary", "UserCertificate;x-other"}) {
        const std::vector<const TRVBuffer*> values = entry.getValues(name);
        ASSERT_EQ(values.size(), 2u) << name;
        EXPECT_EQ(entry.countValues(name), 2u);
        EXPECT_EQ(bytesOf(values[0]), der) << "DER is kept exactly";
        EXPECT_EQ(bytesOf(values[1]), Bytes{0}) << "an empty text is its zero byte";
    }
    EXPECT_EQ(bytesOf(entry.getValues("CN")[0]), text("Alice"));
    // The type must match as a whole: neither a longer name nor "c", which begins "cn", finds
    // anything.
    EXPECT_TRUE(entry.getValues("userCertificates").empty());
    EXPECT_TRUE(entry.getValues("c").empty());
}

// Changes only the hex digits, since callers put the "{ASN}" mark in front afterwards. The cast to
// unsigned char is needed because toupper is undefined for negative values.
std::string hexOf(const Bytes& bytes, bool upper)
{
    std::string hex = fixture::toHex(bytes);
    if (upper)
        for (char& c : hex)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

// One stored value and what reading it must do. The code -1 stands for any TRVASNException, whose
// own code is not compared.
struct ValueCase {
    const char* name;
    Bytes value;
    int code;      // raised by the reading, 0 for none
    bool decoded;  // else skipped
};

TEST(LDAPEntry, ValuesDecodeAsDerOrHexTextOrAreSkipped)
{
    const Bytes der = dirtest::der("bob");
    // Without its last byte the outer DER length promises more than is there, so decoding must
    // fail.
    Bytes cut(der.begin(), der.end() - 1);
    const std::string hex = hexOf(der, false);
    // The mark is accepted as "{ASN}" and "{Asn}" but not as "{asn}", which is skipped like other
    // text. Once the mark is recognised, bad content is an error and no longer skipped: dropping
    // one digit leaves an odd number, which is refused.
    const ValueCase cases[] = {
        {"Der", der, 0, true},
        {"HexText", text("{ASN}" + hex), 0, true},
        {"UpperHexText", text("{ASN}" + hexOf(der, true)), 0, true},
        {"MixedCaseMark", text("{Asn}" + hex), 0, true},
        {"LowerCaseMarkIsText", text("{asn}" + hex), 0, false},
        {"OtherText", text("a certificate, see the web page"), 0, false},
        {"EmptyText", text(""), 0, false},
        {"OddHexDigits", text("{ASN}" + hex.substr(1)), TRV_ERR_INVALID_ARGUMENT, false},
        {"DamagedDer", cut, -1, false},
    };
    for (const ValueCase& c : cases) {
        LDAPSearchResults results;
        LDAPEntry* entry = new LDAPEntry;
        // The entry is handed to the results before it is filled. The test uses the pointer
        // afterwards but never deletes it.
        results.add(entry);
        entry->addValue("userCertificate;binary", c.value.data(), c.value.size());
        TRVASNCertificateContainer found(OWNERSHIP_OWNED);
        int code = 0;
        try {
            LDAPDIRManager::readCertificates(results, "userCertificate", found);
        } catch (const TRVASNException&) {
            code = -1;
        } catch (const TRVException& e) {
            code = e.getError();
        }
        EXPECT_EQ(code, c.code) << c.name;
        // A value that is skipped or raises must leave nothing behind in the container.
        EXPECT_EQ(dersOf(found), c.decoded ? std::vector<Bytes>{der} : std::vector<Bytes>{}) << c.name;
    }
}

// Every value of every entry, in order; CRLs read the same way.
TEST(LDAPEntry, RevocationListsOfSeveralEntries)
{
    const Bytes a = dirtest::der("example-crl"), b = dirtest::der("plain-crl");
    LDAPSearchResults results;
    LDAPEntry* first = new LDAPEntry;
    results.add(first);
    first->addValue("certificateRevocationList;binary", a.data(), a.size());
    const Bytes hex = text("{ASN}" + hexOf(b, false));
    first->addValue("certificateRevocationList", hex.data(), hex.size());
    LDAPEntry* second = new LDAPEntry;
    results.add(second);
    second->addValue("certificateRevocationList", b.data(), b.size());
    second->addValue("authorityRevocationList", a.data(), a.size());
    TRVASNCRLContainer found(OWNERSHIP_OWNED);
    LDAPDIRManager::readRevocationLists(results, "certificateRevocationList", found);
    // The first entry gives the binary and then the hex value, although one was added with
    // ";binary" and the other without. The second entry follows, and its authority list is left
    // out because another attribute was asked for.
    EXPECT_EQ(dersOf(found), (std::vector<Bytes>{a, b, b}));
}

TEST(LDAPSearchResults, NextRewindAndClear)
{
    LDAPSearchResults results;
    EXPECT_EQ(results.next(), nullptr);
    LDAPEntry* a = new LDAPEntry;
    LDAPEntry* b = new LDAPEntry;
    results.add(a);
    // This moves the position past a, so that getting a again after the next add can only come
    // from a rewind.
    EXPECT_EQ(results.next(), a);
    results.add(b);
    EXPECT_EQ(results.next(), a) << "add rewinds";
    EXPECT_EQ(results.next(), b);
    EXPECT_EQ(results.next(), nullptr);
    results.rewind();
    EXPECT_EQ(results.next(), a);
    // The test does not touch a or b after this, and the last check shows that the list is empty
    // rather than just at its end.
    results.clear();
    EXPECT_EQ(results.next(), nullptr);
}

}  // namespace
