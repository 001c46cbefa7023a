// Key-ring elements to records, element by element: what each kind gives,
// and what a damaged element is refused with.
#include "kyrconverttest.h"

#include "trverrorcodes.h"

using namespace kyrtest;

namespace {

// A head of built elements, released with the test.
struct BuiltRing : KeyRing {
    // A block's place in the vector is its index in the element: 0 label, 1 subject, 3 public key,
    // 4 private key, 5 certificates, 6 CRL. An ASSERT that fails here leaves this helper alone;
    // the calling test goes on.
    void add(const std::vector<Bytes>& blocks, unsigned char flags = 0)
    {
        // Zeroed memory matters: blocks the caller leaves off the end keep a null pointer and
        // length 0, which is how an element lacks a part.
        _WEBDB* element = static_cast<_WEBDB*>(TRVKM_Calloc(1, sizeof(_WEBDB)));
        ASSERT_NE(element, nullptr);
        for (unsigned int block = 0; block < blocks.size(); ++block) {
            int error = 0;
            element->data[block] = webdb_dupdata(blocks[block].data(), unsigned(blocks[block].size()), &error);
            element->length[block] = unsigned(blocks[block].size());
        }
        element->flags = flags;
        // Appending keeps the order of the add calls, which the tests count on when they take
        // list->element as the first one added.
        ASSERT_EQ(webdb_append_element(&head.list, element), 0);
    }
};

// Decodes the whole certificate and encodes its subject again, which gives the bytes a key ring's
// subject block holds.
Bytes subjectOf(const std::string& certificate)
{
    x509_certificate parsed;
    decode(data(certificate), parsed);
    return derOf(parsed.tbsCertificate.subject);
}

Bytes publicKeyOf(const std::string& certificate)
{
    x509_certificate parsed;
    decode(data(certificate), parsed);
    return derOf(parsed.tbsCertificate.subjectPublicKeyInfo);
}

// Certificates in one block stand back to back with no separator; the length in each DER header
// tells where the next one begins.
Bytes joined(const Bytes& a, const Bytes& b)
{
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    return both;
}

// The code an element conversion is refused with (0: converted).
template <class Convert>
int refusal(Convert convert)
{
    // The conversions report failure by throwing; the guard turns what was thrown into a return
    // code that can be compared.
    return KMCMS_Guarded([&] {
        convert();
        return 0;
    });
}

class KeyRingToRecords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TRVKM_Init(), 0); }
};

// Five elements go in and each walk picks out its own: two key records, one request and one CRL.
// The element "public" has neither certificate nor private key, so no walk returns it.
TEST_F(KeyRingToRecords, EachKindGivesItsRecord)
{
    BuiltRing ring;
    const Bytes user = data("user.der");
    ring.add({textBlock("pair"), subjectOf("user.der"), {}, publicKeyOf("user.der"), data("user.epki"),
              joined(user, data("self.der"))});
    ring.add({textBlock("certs"), {}, {}, {}, {}, joined(data("ca.der"), data("other.der"))}, 0x81);
    ring.add({textBlock("public"), subjectOf("ca.der"), {}, publicKeyOf("ca.der")}, 1);
    ring.add({textBlock("request"), subjectOf("user.der"), {}, publicKeyOf("user.der"), data("user.epki")});
    ring.add({textBlock("revoked"), {}, {}, {}, {}, {}, data("crl2.der")});
    // The request walk needs this password. The element holds a subject, a public key and a
    // wrapped private key but no finished request, so one has to be built and signed with the
    // unwrapped key.
    ring.head.password = TRVKM_Strdup(fixturePassword().c_str());

    TRVASNKeyRecordContainer keys(OWNERSHIP_OWNED);
    ASSERT_EQ(WEBDB_GetWebdbKeyRecords(keys, &ring.head), 0);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(derOf(keys[0]->getCertificate()), user);
    ASSERT_NE(keys[0]->getEncryptedPrivateKeyInfo(), nullptr);
    EXPECT_EQ(derOf(*keys[0]->getEncryptedPrivateKeyInfo()), data("user.epki"));
    EXPECT_EQ(KMCMS_GetIsTrusted(*keys[0]), 0);
    // The walk gives one record for each element, made from its first certificate; other.der,
    // second in this block, yields none.
    EXPECT_EQ(derOf(keys[1]->getCertificate()), data("ca.der"));
    EXPECT_EQ(keys[1]->getEncryptedPrivateKeyInfo(), nullptr);
    EXPECT_EQ(KMCMS_GetIsTrusted(*keys[1]), 1);
    // Element "certs" has flags 0x81 and comes out trusted, but no bit of that value may mark a
    // record as default.
    for (unsigned int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(KMCMS_GetIsDefault(*keys[i]), 0);
    EXPECT_EQ(TRVASNUtility::getAsString(keys[1]->label), TRVString("certs"));

    // Every certificate of an element when it is converted alone.
    TRVASNKeyRecordContainer all(OWNERSHIP_OWNED);
    // Converted directly, the same first element gives a record for each certificate in its block:
    // user.der, then self.der.
    WEBDB_ConvertWebdbToKeyRec(all, ring.head.list->element);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(derOf(all[1]->getCertificate()), data("self.der"));

    TRVASNKeyPairRecordContainer requests(OWNERSHIP_OWNED);
    ASSERT_EQ(WEBDB_GetWebdbReqKeyRecords(requests, &ring.head), 0);
    ASSERT_EQ(requests.size(), 1u);
    const Bytes request = derOf(requests[0]->getKeyPair().certificationRequest);
    EXPECT_TRUE(opensslVerifiesRequest(request));
    EXPECT_EQ(opensslPublicKey(request, "req"), opensslPublicKey(user, "x509"));
    // Although the key was opened for signing, the record carries it still wrapped, byte for byte
    // as in the element.
    EXPECT_EQ(derOf(requests[0]->getKeyPair().privateKeyInfo), data("user.epki"));

    TRVASNCRLRecordContainer crls(OWNERSHIP_OWNED);
    ASSERT_EQ(WEBDB_GetWebdbCRLRecords(crls, &ring.head), 0);
    ASSERT_EQ(crls.size(), 1u);
    EXPECT_EQ(derOf(crls[0]->crl), data("crl2.der"));
    EXPECT_EQ(TRVASNUtility::getAsString(crls[0]->label), TRVString("revoked"));

    // No key ring, no records.
    EXPECT_EQ(WEBDB_GetWebdbKeyRecords(keys, nullptr), 0);
    EXPECT_EQ(WEBDB_GetWebdbCRLRecords(crls, nullptr), 0);
}

TEST_F(KeyRingToRecords, DamagedElementsAreRefused)
{
    const Bytes user = data("user.der");
    // With the last byte gone, the outer DER length runs past the end of the block. That is
    // refused as a bad argument, not as a decoding error.
    const Bytes truncated(user.begin(), user.end() - 1);
    Bytes garbled = user;
    // Byte 5 lies behind the outer header, which takes at most four bytes in a certificate under
    // 64 KB. The outer length still fits the block, so the damage shows up in decoding and gives
    // the ASN code.
    garbled[5] ^= 0xff;
    const Bytes unterminated = {'n', 'o', ' ', 'n', 'u', 'l'};
    struct Case {
        const char* name;
        std::vector<Bytes> blocks;
        int expected;
    };
    const int invalid = TRVKM_ERR_PARAMETER;  // TRV_ERR_INVALID_ARGUMENT mapped
    // Apart from the damage named, each case is a plain certificate element, so the code can be
    // put down to that one block. In the private key case, 0x30 0x01 frames its one content byte
    // correctly, but 0x02 alone is no complete value.
    const std::vector<Case> cases = {
        {"no label", {{}, {}, {}, {}, {}, user}, invalid},
        {"label without its NUL", {unterminated, {}, {}, {}, {}, user}, invalid},
        {"certificate cut short", {textBlock("x"), {}, {}, {}, {}, truncated}, invalid},
        {"certificate bytes garbled", {textBlock("x"), {}, {}, {}, {}, garbled}, TRVKM_ERR_ASN},
        {"private key not DER", {textBlock("x"), {}, {}, {}, {0x30, 0x01, 0x02}, user}, TRVKM_ERR_ASN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltRing ring;
        ring.add(c.blocks);
        TRVASNKeyRecordContainer keys(OWNERSHIP_OWNED);
        EXPECT_EQ(WEBDB_GetWebdbKeyRecords(keys, &ring.head), c.expected);
        // A refused element must leave nothing behind in the caller's container.
        EXPECT_EQ(keys.size(), 0u);
    }

    // Wrong kinds for each conversion.
    BuiltRing ring;
    ring.add({textBlock("crl"), {}, {}, {}, {}, {}, data("crl1.der")});
    // Borrowed from the ring, which has to outlive the calls below.
    _WEBDB* crl = ring.head.list->element;
    TRVASNKeyRecordContainer keys(OWNERSHIP_OWNED);
    TRVASNKeyPairRecord request;
    TRVASNCRLRecord record;
    EXPECT_EQ(refusal([&] { WEBDB_ConvertWebdbToKeyRec(keys, crl); }), invalid);
    EXPECT_EQ(refusal([&] { WEBDB_ConvertWebdbToKeyRec(keys, nullptr); }), invalid);
    EXPECT_EQ(refusal([&] { WEBDB_ConvertWebdbToKeyPairRec(crl, "pw", request); }), invalid);
    EXPECT_EQ(refusal([&] { WEBDB_ConvertWebdbToCRLRec(nullptr, record); }), invalid);

    // A request whose key the key ring's password does not open, one
    // without its subject, and a CRL that is not one: 119 for the walk.
    struct WalkCase {
        const char* name;
        std::string password;
        std::vector<Bytes> blocks;
    };
    // The second and third cases carry the right password, so the missing subject and the wrong
    // CRL bytes alone cause the refusal.
    const std::vector<WalkCase> walks = {
        {"request key under another password", "not it",
         {textBlock("r"), subjectOf("user.der"), {}, publicKeyOf("user.der"), data("user.epki")}},
        {"request without subject", fixturePassword(),
         {textBlock("r"), {}, {}, publicKeyOf("user.der"), data("user.epki")}},
        {"CRL block not a CRL", fixturePassword(), {textBlock("c"), {}, {}, {}, {}, {}, user}},
    };
    for (const WalkCase& walk : walks) {
        SCOPED_TRACE(walk.name);
        BuiltRing damaged;
        damaged.add(walk.blocks);
        damaged.head.password = TRVKM_Strdup(walk.password.c_str());
        TRVASNKeyPairRecordContainer requests(OWNERSHIP_OWNED);
        TRVASNCRLRecordContainer crls(OWNERSHIP_OWNED);
        // The choice follows which block is filled, not what is in it: the certificate placed in
        // block 6 still makes a CRL entry and goes to the CRL walk.
        const int rc = webdb_isCRLEntry(damaged.head.list->element) ? WEBDB_GetWebdbCRLRecords(crls, &damaged.head)
                                                                    : WEBDB_GetWebdbReqKeyRecords(requests, &damaged.head);
        // Unlike the key walk above, which passes on the conversion's own code, these two walks
        // answer with this single code whatever went wrong inside.
        EXPECT_EQ(rc, TRVKM_ERR_WEBDB_DATA_BAD_FORMAT);
        EXPECT_EQ(requests.size() + crls.size(), 0u);
    }
}

}  // namespace
