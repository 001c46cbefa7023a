// The key-database records: their destructors (the key functions that
// place the virtual tables in this library) and the entry accessors.
#include "trvasncrlrecord.h"
#include "trvasnexception.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"

namespace {

// The accessors report under the record-object unit, the source name that
// callers' logs and tests compare against.
const char kSource[] = "trvcms/src/trvasnobject";

}  // namespace

TRVASNKeyPair::~TRVASNKeyPair() {}

TRVASNCertificateWithPrivateKey::~TRVASNCertificateWithPrivateKey() {}

TRVASNKeyRecordEntry::~TRVASNKeyRecordEntry() {}

TRVASNEntryRecord::~TRVASNEntryRecord() {}

TRVASNKeyRecord::~TRVASNKeyRecord() {}

TRVASNKeyPairRecord::~TRVASNKeyPairRecord() {}

TRVASNCRLRecord::~TRVASNCRLRecord() {}

// The accessors pass their own __LINE__, so the exception names the accessor that refused and not
// this helper. It has to throw: the switch accessors have no return after calling it.
void TRVASNEntryRecord::raiseWrongEntry(int line)
{
    throw TRVASNException(kSource, line, ASN_WRONG_TYPE, "");
}

// Two entry kinds hold a certificate, alone or beside its private key; another selection, such as
// a key pair, raises ASN_WRONG_TYPE.
const x509_certificate& TRVASNKeyRecord::getCertificate() const
{
    switch (entry.selected()) {
    case TRVASNKeyRecordEntry::CERTIFICATE:
        return entry.certificate.value();
    case TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY:
        return entry.certificateWithPrivateKey->value().certificate;
    default:
        raiseWrongEntry(__LINE__);
    }
}

// The static_cast selects the const overload; without it this function would call itself without
// end.
x509_certificate& TRVASNKeyRecord::getCertificate()
{
    return const_cast<x509_certificate&>(static_cast<const TRVASNKeyRecord&>(*this).getCertificate());
}

// Null means a certificate stored without a key, which is a normal answer. An entry of another
// kind throws instead, so callers must test for both.
const EncryptedPrivateKeyInfo* TRVASNKeyRecord::getEncryptedPrivateKeyInfo() const
{
    switch (entry.selected()) {
    case TRVASNKeyRecordEntry::CERTIFICATE:
        return nullptr;
    case TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY:
        return &entry.certificateWithPrivateKey->value().privateKeyInfo;
    default:
        raiseWrongEntry(__LINE__);
    }
}

EncryptedPrivateKeyInfo* TRVASNKeyRecord::getEncryptedPrivateKeyInfo()
{
    return const_cast<EncryptedPrivateKeyInfo*>(
        static_cast<const TRVASNKeyRecord&>(*this).getEncryptedPrivateKeyInfo());
}

// The selection is checked before keyPair is dereferenced, since that member is meaningful only
// while KEY_PAIR is selected.
const TRVASNKeyPair& TRVASNKeyPairRecord::getKeyPair() const
{
    if (entry.selected() != TRVASNKeyRecordEntry::KEY_PAIR)
        raiseWrongEntry(__LINE__);
    return entry.keyPair->value();
}

TRVASNKeyPair& TRVASNKeyPairRecord::getKeyPair()
{
    return const_cast<TRVASNKeyPair&>(static_cast<const TRVASNKeyPairRecord&>(*this).getKeyPair());
}
