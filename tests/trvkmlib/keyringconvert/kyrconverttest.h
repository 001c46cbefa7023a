// Helpers of the key-ring conversion tests: the fixtures of
// tests/data/trvkmlib/keyringconvert (openssl and python3-cryptography), the
// records built of them, and what a key ring or a key database holds.
#ifndef TESTS_TRVKMLIB_KYRCONVERT_KYRCONVERTTEST_H
#define TESTS_TRVKMLIB_KYRCONVERT_KYRCONVERTTEST_H

#include "asnbytes.h"
#include "commandrunner.h"
#include "fixturefile.h"
#include "scratchdir.h"
#include "trvkmkeyring.h"
#include "trvkmkeyringconvert.h"

#include "certificatelist.h"
#include "certificationrequest.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasncrlrecord.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvkmguard.h"
#include "trvkmrequest.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace kyrtest {

using fixture::Bytes;

// The name is taken relative to the conversion fixtures' own directory; goldenData() in the tests
// starts one level higher.
inline Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/keyringconvert/" + name));
}

// The password of the fixtures' wrapped keys.
inline std::string fixturePassword()
{
    return fixture::readText(fixture::path("trvkmlib/keyringconvert/password.txt"));
}

using trvtest::derOf;
using trvtest::decode;

// The key's PrivateKeyInfo DER under the password, or empty.
inline Bytes unwrapped(const Bytes& epki, const std::string& password)
{
    // The lambda returns nothing but 0, so a nonzero rc comes from KMCMS_Guarded itself, for a
    // step that did not finish. A failed unwrap thus gives empty bytes, the same as a record
    // without a key, and shows up only when compared with a key that is expected.
    Bytes clear;
    const int rc = KMCMS_Guarded([&] {
        EncryptedPrivateKeyInfo key;
        decode(epki, key);
        PrivateKeyInfo result;
        KMCMS_GetPrivateKeyInfo(key, TRVKRYUtility::getPasswordAsBuffer(password.c_str()), result);
        clear = derOf(result);
        return 0;
    });
    return rc == 0 ? clear : Bytes();
}

// A key record of the fixtures; no epki file: a certificate alone.
inline TRVASNKeyRecord* keyRecord(const std::string& label, const std::string& certificate, const std::string& epki,
                                  bool trusted, bool isDefault)
{
    x509_certificate parsed;
    decode(data(certificate), parsed);
    TRVASNLabelString name;
    KMCMS_ConvertToTRVASNLabelString(label.c_str(), name);
    // Held by unique_ptr until the record is built, so that an exception from the builders below
    // does not leak it.
    std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
    // The epki name picks the overload: "" builds from the certificate alone, any other name is
    // read and built in as the wrapped key.
    if (epki.empty()) {
        KMCMS_BuildKeyRecord(parsed, name, *record, trusted, isDefault);
    } else {
        EncryptedPrivateKeyInfo key;
        decode(data(epki), key);
        KMCMS_BuildKeyRecord(parsed, key, name, *record, trusted, isDefault);
    }
    // The caller takes ownership; fillRecords() passes it on to an owning container.
    return record.release();
}

// Unlike keyRecord(), this has no form without a key: the epki file is read in every case.
inline TRVASNKeyPairRecord* requestRecord(const std::string& label, const std::string& request,
                                          const std::string& epki)
{
    CertificationRequest parsed;
    decode(data(request), parsed);
    EncryptedPrivateKeyInfo key;
    decode(data(epki), key);
    TRVASNLabelString name;
    KMCMS_ConvertToTRVASNLabelString(label.c_str(), name);
    std::unique_ptr<TRVASNKeyPairRecord> record(new TRVASNKeyPairRecord);
    KMCMS_BuildKeyPairRecord(parsed, key, name, *record);
    return record.release();
}

inline TRVASNCRLRecord* crlRecord(const std::string& label, const std::string& crl)
{
    CertificateList parsed;
    decode(data(crl), parsed);
    TRVASNLabelString name;
    KMCMS_ConvertToTRVASNLabelString(label.c_str(), name);
    std::unique_ptr<TRVASNCRLRecord> record(new TRVASNCRLRecord);
    KMCMS_BuildCRLRecord(parsed, name, *record);
    return record.release();
}

// The records of the conversion tests, in container order.
struct KeyRow {
    const char* label;
    // The file columns are names for data(), not paths.
    const char* certificate;
    const char* epki;  // "" for none
    const char* clear;  // the key's PrivateKeyInfo file, "" for none
    bool trusted;
    // Set for one row only, which the round trip then expects as the key ring's default key.
    bool isDefault;
};
inline const std::vector<KeyRow>& keyRows()
{
    static const std::vector<KeyRow> rows = {
        {"user key", "user.der", "user.epki", "user.p8", false, true},
        {"self key", "self.der", "self.epki", "self.p8", true, false},
        {"test ca", "ca.der", "", "", true, false},
        {"other root", "other.der", "", "", false, false},
    };
    return rows;
}

struct Records {
    // Owning containers, because the record builders hand out raw pointers that nothing else
    // deletes.
    TRVASNKeyRecordContainer keys {OWNERSHIP_OWNED};
    TRVASNKeyPairRecordContainer keyPairs {OWNERSHIP_OWNED};
    TRVASNCRLRecordContainer crls {OWNERSHIP_OWNED};
};

inline void fillRecords(Records& records)
{
    // Pushed in row order, which the tests rely on by position and by count.
    for (const KeyRow& row : keyRows())
        records.keys.push_back(keyRecord(row.label, row.certificate, row.epki, row.trusted, row.isDefault));
    records.keyPairs.push_back(requestRecord("pending", "req.der", "req.epki"));
    // The CRLs go in as one, two; the round trip finds them in the key ring as two, one.
    records.crls.push_back(crlRecord("crl one", "crl1.der"));
    records.crls.push_back(crlRecord("crl two", "crl2.der"));
}

// A key ring's elements, released with it.
struct KeyRing {
    KeyRing() = default;
    ~KeyRing() { webdb_deletewholedb(head); }
    // Not copyable: two objects with the same list would both delete it.
    KeyRing(const KeyRing&) = delete;
    KeyRing& operator=(const KeyRing&) = delete;
    int read(const std::string& path, const std::string& password)
    {
        return webdb_read(path.c_str(), password.c_str(), &head);
    }
    // The pointers are borrowed from the list, so they must not be used after the KeyRing is gone.
    // The vector keeps the list's order, which lets tests check positions.
    std::vector<const _WEBDB*> elements() const
    {
        std::vector<const _WEBDB*> result;
        for (const _webdb_element* node = head.list; node != nullptr; node = node->next)
            result.push_back(node->element);
        return result;
    }
    // Zeroed at the start, so that elements() on a key ring not yet read walks an empty list.
    _webdb_head head {};
};

inline Bytes blockOf(const _WEBDB* element, unsigned int block)
{
    // An absent block and one of length zero both come back empty.
    if (element->data[block] == nullptr)
        return Bytes();
    return Bytes(element->data[block], element->data[block] + element->length[block]);
}

inline std::string labelOf(const _WEBDB* element)
{
    const Bytes label = blockOf(element, WEBDB_LABEL);
    // The stored label ends in a zero byte, which is dropped: the 8 bytes of "pending" give 7
    // characters. The empty check comes first because end() - 1 is not valid on an empty vector.
    return label.empty() ? std::string() : std::string(label.begin(), label.end() - 1);
}

inline Bytes textBlock(const std::string& text)
{
    // The counterpart of labelOf(): "cut" becomes 4 bytes, the last one zero.
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The DER of a certificate's or request's public key, by openssl.
inline Bytes opensslPublicKey(const Bytes& der, const char* kind)
{
    // kind is the openssl subcommand, x509 or req. With -noout the output is the PEM public key
    // alone, which the second command turns into DER.
    const CommandResult pem = runCommand({TRV_OPENSSL_COMMAND, kind, "-inform", "DER", "-pubkey", "-noout"}, der);
    // EXPECT rather than ASSERT, since a function that returns a value cannot use the fatal form.
    EXPECT_EQ(pem.status, 0);
    const CommandResult out = runCommand({TRV_OPENSSL_COMMAND, "pkey", "-pubin", "-outform", "DER"}, pem.out);
    EXPECT_EQ(out.status, 0);
    return out.out;
}

inline bool opensslVerifiesRequest(const Bytes& der)
{
    return runCommand({TRV_OPENSSL_COMMAND, "req", "-inform", "DER", "-verify", "-noout"}, der).status == 0;
}

}  // namespace kyrtest

#endif
