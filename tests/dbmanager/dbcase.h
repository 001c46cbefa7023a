// What the manager's tests share: the openssl-made records of
// tests/data/dbmanager, connect information and the index keys taken from
// the decoded records.
#ifndef DBCASE_H
#define DBCASE_H

#include "exceptioncode.h"
#include "fixturefile.h"
#include "issuerandserialnumber.h"
#include "scratchdir.h"
#include "trvasnutility.h"
#include "trvdbexception.h"
#include "trvdbmanager.h"
#include "trvdbutility.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbcase {

typedef TRVDBConnectInfo::AccessMode Mode;
typedef TRVDBConnectInfo::ConnectType Type;
const Mode READONLY = TRVDBConnectInfo::ACCESSMODE_READONLY;
const Mode UPDATE = TRVDBConnectInfo::ACCESSMODE_UPDATE;
const Type CREATE = TRVDBConnectInfo::CONNECTTYPE_CREATE;
const Type OPEN = TRVDBConnectInfo::CONNECTTYPE_OPEN;

// The base carries no extension: "store" stands for store.kdb, store.rdb and store.crl. The
// password goes in with its length, so it needs no terminating zero.
inline TRVDBConnectInfo::FILE info(const std::string& base, Type type, Mode mode,
                                   const std::string& password = "db password")
{
    return TRVDBConnectInfo::FILE(TRVConstString(base.c_str()),
                                  r_buffer_t(reinterpret_cast<const unsigned char*>(password.data()), password.size()),
                                  type, mode, nullptr, TRVConstString(".kdb"), TRVConstString(".rdb"),
                                  TRVConstString(".crl"));
}

// The caller owns the manager, and dropping the result disconnects it, so a test can create a
// database and close it in one statement. A failed connect throws and leaves nothing to release.
inline std::unique_ptr<TRVDBManager> connect(const std::string& base, Type type, Mode mode,
                                             const std::string& password = "db password")
{
    return std::unique_ptr<TRVDBManager>(TRVDBManager::connectDB(info(base, type, mode, password)));
}

// Decodes a fresh record on every call, so a test may alter its copy without affecting another.
// The type must match the file's contents; if decoding throws, the unique_ptr frees the
// half-filled record.
template <class Record>
std::unique_ptr<Record> load(const std::string& name)
{
    const fixture::Bytes der = fixture::readBytes(fixture::path("dbmanager/" + name));
    std::unique_ptr<Record> record(new Record);
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), *record);
    return record;
}

// Only the middle of the file name is given: "ca" reads dbmanager/key-ca.der, and pair(1) below
// reads dbmanager/pair-1.der.
inline std::unique_ptr<TRVASNKeyRecord> key(const std::string& name) { return load<TRVASNKeyRecord>("key-" + name + ".der"); }
inline std::unique_ptr<TRVASNKeyPairRecord> pair(int n) { return load<TRVASNKeyPairRecord>("pair-" + std::to_string(n) + ".der"); }
inline std::unique_ptr<TRVASNCRLRecord> crl(int n) { return load<TRVASNCRLRecord>("crlrec-" + std::to_string(n) + ".der"); }

// Taken from the certificate inside the record, so a lookup by this key is tested against the
// certificate's own issuer and serial number.
inline std::unique_ptr<IssuerAndSerialNumber> issuerAndSerialOf(const TRVASNKeyRecord& record)
{
    const TBSCertificate& tbs = record.getCertificate().tbsCertificate;
    std::unique_ptr<IssuerAndSerialNumber> out(new IssuerAndSerialNumber);
    TRVASNUtility::getIssuerAndSerialNumber(tbs.issuer, tbs.serialNumber, *out);
    return out;
}

// A PrintableString label, through its DER.
inline void relabel(asn_object& label, const std::string& text)
{
    // Tag, one length byte, then the text: "abc" becomes 13 03 61 62 63. A single length byte
    // holds at most 127, so the text must not be longer.
    std::string der = std::string("\x13") + static_cast<char>(text.size()) + text;
    TRVASNUtility::setDEREncoding(r_buffer_t(reinterpret_cast<const unsigned char*>(der.data()), der.size()), label);
}

// Index lookups take the record ID as an ASN.1 integer; idOf below converts it back.
inline asn_integer idKey(uint32_t id)
{
    asn_integer key;
    TRVDBUtility::recordIDToASN(id, key);
    return key;
}

inline uint32_t idOf(const asn_integer& id)
{
    return TRVDBUtility::asnToRecordID(id);
}

using trvtest::errorOf;
using trvtest::messageOf;

// The record IDs an iterator walks through, in order.
inline std::vector<uint32_t> walkIDs(TRVDBManager& db)
{
    std::unique_ptr<TRVDBIterator> walk(db.getKeyIterator());
    std::vector<uint32_t> ids;
    // Each record returned belongs to the caller, so it is deleted once its ID is taken. A null
    // pointer ends the walk, and an empty table gives an empty vector.
    while (TRVASNKeyRecord* record = db.getKeyNextRecord(*walk)) {
        ids.push_back(idOf(record->recordID));
        delete record;
    }
    return ids;
}

}  // namespace dbcase

#endif
