/*
 * Checks that certificate, key and key-with-certificate items hold their certificate and label as
 * DER, and that copies, setters and splitting keep or replace the right parts. Expected values
 * come from the bytes of ca.der and from labels encoded by hand, so the comparisons do not rest on
 * the library's own encoder alone. Further tests swap the process-wide default trace for one
 * written to a scratch file, and put items into an owning and a non-owning container.
 */
#include "fixturefile.h"
#include "scratchdir.h"
#include "tracerecords.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvcertitemcontainer.h"
#include "trvkeycertitemcontainer.h"
#include "trvtrace.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using fixture::Bytes;

// Copies the contents out, so that gtest can compare them by value and print them on failure.
Bytes bytesOf(const TRVBuffer& buffer)
{
    return Bytes(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

TRVBuffer bufferOf(const Bytes& bytes)
{
    return TRVBuffer(static_cast<unsigned int>(bytes.size()), bytes.data());
}

// Wraps the fallible set_value_C call so that a label can be built inside an argument list. The
// temporary lives until the end of the full expression, long enough for the constructor or setter
// that reads it.
struct Label
{
    explicit Label(const char* text) { EXPECT_EQ(value.set_value_C(text), 0); }
    asn_UTF8String value;
};

// DER of a UTF8String of up to 127 ASCII characters.
Bytes labelDER(const std::string& text)
{
    Bytes der(2 + text.size());
    der[0] = 0x0c;
    // A single length byte is DER's short form, which ends at 127. For "ca" the result is 0c 02 63
    // 61.
    der[1] = static_cast<unsigned char>(text.size());
    std::copy(text.begin(), text.end(), der.begin() + 2);
    return der;
}

Bytes caDER()
{
    return fixture::readBytes(fixture::path("x509/ca.der"));
}

TRVKRYKey tokenKey()
{
    // Two bytes, an empty DER SEQUENCE, serve as the key blob; the tests only store, copy and
    // compare it.
    static const unsigned char ref[] = {0x30, 0x00};
    return TRVKRYKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_PKCS11, r_buffer_t(ref, 2));
}

TEST(TRVCertItem, CertificateAndLabelTravelAsDER)
{
    x509_certificate cert;
    TRVASNUtility::setDEREncoding(bufferOf(caDER()).get(), cert);
    TRVCertItem item(cert, Label("ca").value);
    // The item was built from a decoded certificate, so equality here means that decoding and
    // encoding again reproduced the file byte for byte.
    EXPECT_EQ(bytesOf(item.getCertificateDER()), caDER()) << "DER re-encoding of the openssl certificate";
    EXPECT_EQ(bytesOf(item.getLabel()), labelDER("ca"));

    x509_certificate decoded;
    // The getter fills the caller's object and returns a reference to that same object, hence the
    // comparison of addresses.
    EXPECT_EQ(&item.getCertificate(decoded), &decoded);
    EXPECT_EQ(bytesOf(TRVASNUtility::getDEREncoding(decoded)), caDER());

    TRVCertItem fromBytes(bufferOf(caDER()), Label("b").value);
    fromBytes.setCertificate(cert);
    fromBytes.setLabel(Label("c").value);
    EXPECT_EQ(bytesOf(fromBytes.getCertificateDER()), caDER());
    EXPECT_EQ(bytesOf(fromBytes.getLabel()), labelDER("c"));
}

TEST(TRVCertItem, UncheckedBytesFailOnlyWhenDecoded)
{
    // The SEQUENCE header announces three content bytes but only two follow, so decoding must
    // fail. The constructor and getCertificateDER still accept and return the bytes as they are.
    TRVCertItem item(bufferOf({0x30, 0x03, 0x02, 0x01}), Label("junk").value);
    EXPECT_EQ(bytesOf(item.getCertificateDER()), (Bytes{0x30, 0x03, 0x02, 0x01}));
    x509_certificate cert;
    EXPECT_THROW(item.getCertificate(cert), TRVASNException);
}

TEST(TRVCertItem, AssignmentCopiesAndSelfAssignmentKeeps)
{
    TRVCertItem a(bufferOf(caDER()), Label("a").value);
    // These bytes are a DER NULL, not a certificate; they only have to differ from what the
    // assignment brings in.
    TRVCertItem b(bufferOf({0x05, 0x00}), Label("b").value);
    b = a;
    // Changing the source after the assignment shows that b has a label of its own.
    a.setLabel(Label("changed").value);
    EXPECT_EQ(bytesOf(b.getLabel()), labelDER("a"));
    EXPECT_EQ(bytesOf(b.getCertificateDER()), caDER());
    TRVCertItem copy(b);
    // Going through a reference makes this a self-assignment without writing copy = copy, which
    // compilers may warn about.
    const TRVCertItem& same = copy;
    copy = same;
    EXPECT_EQ(bytesOf(copy.getLabel()), labelDER("a"));
}

TEST(TRVKeyCertItem, LabelsComeFromWhereTheConstructorSays)
{
    TRVKeyItem keyItem(tokenKey(), Label("a").value);
    TRVCertItem certItem(bufferOf(caDER()), Label("b").value);
    // With no label argument the pair takes the certificate item's label, "b", and not the key
    // item's "a".
    TRVKeyCertItem fromCert(keyItem, certItem);
    TRVKeyCertItem given(keyItem, certItem, Label("c").value);
    TRVKeyCertItem direct(tokenKey(), bufferOf(caDER()), Label("d").value);
    EXPECT_EQ(bytesOf(fromCert.getLabel()), labelDER("b"));
    EXPECT_EQ(bytesOf(given.getLabel()), labelDER("c"));
    EXPECT_EQ(bytesOf(direct.getLabel()), labelDER("d"));
    for (const TRVKeyCertItem* item : {&fromCert, &given, &direct}) {
        EXPECT_EQ(bytesOf(item->getCertificateDER()), caDER());
        EXPECT_EQ(item->getKey().getFormat(), TRVKRYKey::FORMAT_PKCS11);
    }
    asn_UTF8String label;
    fromCert.getLabel(label);
    EXPECT_EQ(bytesOf(TRVASNUtility::getDEREncoding(label)), labelDER("b"));
}

TEST(TRVKeyCertItem, SplitsIntoItemsWithItsLabel)
{
    TRVKeyCertItem item(tokenKey(), bufferOf(caDER()), Label("pair").value);
    TRVKeyItem keyItem = item.getKeyItem();
    TRVCertItem certItem = item.getCertItem();
    EXPECT_EQ(bytesOf(keyItem.getLabel()), bytesOf(item.getLabel()));
    EXPECT_EQ(bytesOf(certItem.getLabel()), bytesOf(item.getLabel()));
    EXPECT_EQ(bytesOf(certItem.getCertificateDER()), caDER());
    EXPECT_EQ(keyItem.getKey().getKeyBlob(), tokenKey().getKeyBlob());
    x509_certificate cert;
    item.getCertificate(cert);
    EXPECT_EQ(bytesOf(TRVASNUtility::getDEREncoding(cert)), caDER());
}

TEST(TRVKeyCertItem, SettersFromItemsKeepTheLabel)
{
    TRVKeyCertItem item(TRVKRYKey(), bufferOf({0x05, 0x00}), Label("keep").value);
    // Both items carry the label "other", so a setter that copied the label along with the key or
    // certificate would show up below.
    item.setKey(TRVKeyItem(tokenKey(), Label("other").value));
    item.setCertificate(TRVCertItem(bufferOf(caDER()), Label("other").value));
    EXPECT_EQ(bytesOf(item.getLabel()), labelDER("keep"));
    EXPECT_EQ(item.getKey().getFormat(), TRVKRYKey::FORMAT_PKCS11);
    EXPECT_EQ(bytesOf(item.getCertificateDER()), caDER());

    x509_certificate cert;
    TRVASNUtility::setDEREncoding(bufferOf(caDER()).get(), cert);
    item.setCertificate(cert);
    // A default-constructed key replaces the token key, and its format reads back as FORMAT_NONE.
    item.setKey(TRVKRYKey());
    item.setLabel(Label("new").value);
    EXPECT_EQ(bytesOf(item.getCertificateDER()), caDER());
    EXPECT_EQ(item.getKey().getFormat(), TRVKRYKey::FORMAT_NONE);
    EXPECT_EQ(bytesOf(item.getLabel()), labelDER("new"));

    TRVKeyCertItem copy(item);
    TRVKeyCertItem assigned(TRVKRYKey(), TRVBuffer(), Label("x").value);
    assigned = item;
    item.setLabel(Label("later").value);
    EXPECT_EQ(bytesOf(copy.getLabel()), labelDER("new"));
    EXPECT_EQ(bytesOf(assigned.getLabel()), labelDER("new"));
}

// The entry records of the operations run while the default trace is on.
std::vector<std::string> tracedEntries(const std::function<void()>& run)
{
    // Declared before the trace, so the directory is destroyed after it and outlives the trace
    // that writes there.
    trvtest::ScratchDir dir;
    TRVTrace* saved = TRVTrace::s_defaultTracePtr;
    TRVTrace trace(0, TRVTRACE_COMMON, TRVTRACE_ENTER, dir.file("items.trace").c_str(), 1 << 20, 1);
    TRVTrace::s_defaultTracePtr = &trace;
    run();
    // The default pointer has to be put back before this function returns, because it points at
    // the local trace.
    TRVTrace::s_defaultTracePtr = saved;
    // Turned off before the file is read back, so no record is added while it is being parsed.
    trace.turnOff();
    std::vector<std::string> entries;
    for (const TraceRecord& r : readTraceRecords(dir.file("items.trace")))
        if (r.level == TRVTRACE_ENTER)
            entries.push_back(r.message);
    return entries;
}

TEST(TRVKeyCertItem, TracesTheTwoIrregularNames)
{
    TRVKeyItem keyItem(tokenKey(), Label("a").value);
    TRVCertItem certItem(bufferOf(caDER()), Label("b").value);
    // The two source items are built outside the traced call, while the pair is created and
    // destroyed inside it. That is why its destructor's entry can be expected among the records.
    std::vector<std::string> entries = tracedEntries([&] {
        TRVKeyCertItem item(keyItem, certItem);
        item.setCertificate(certItem);
    });
    auto has = [&](const std::string& name) {
        return std::find(entries.begin(), entries.end(), name) != entries.end();
    };
    EXPECT_TRUE(has("TRVKeyCertItem::TRVKeyCertItem(TRVKeyItem&,TRVCertItem&,asn_UTF8String&)"));
    // Entries are compared as whole strings, so the record has to match this text exactly,
    // including the parenthesis that is not closed.
    EXPECT_TRUE(has("TRVKeyCertItem::setCertificate(TRVCertItem&"));
    EXPECT_TRUE(has("TRVCertItem::getCertificateDER()"));
    EXPECT_TRUE(has("TRVKeyCertItem::~TRVKeyCertItem()"));
}

TEST(TRVItemContainers, CertificateListsOwnTheirItems)
{
    TRVCertItemContainer certs(OWNERSHIP_OWNED);
    TRVKeyCertItemContainer pairs(OWNERSHIP_NOT_OWNED);
    // This item lives on the stack, so the container it goes into must be a non-owning one. The
    // certificate item below comes from new and is left to the owning container.
    TRVKeyCertItem kept(tokenKey(), bufferOf(caDER()), Label("k").value);
    EXPECT_TRUE(certs.push_back(new TRVCertItem(bufferOf(caDER()), Label("one").value)));
    EXPECT_TRUE(pairs.push_back(&kept));
    EXPECT_EQ(certs.size(), 1u);
    EXPECT_EQ(pairs.front(), &kept);
    EXPECT_EQ(bytesOf(certs[0]->getLabel()), labelDER("one"));
}

} // namespace
