/* A row of the request table: a pending request with its key (entry alternative 0). */
#ifndef TRVASNKEYPAIRRECORD_H
#define TRVASNKEYPAIRRECORD_H

#include "trvasnentryrecord.h"

class TRV_EXPORT TRVASNKeyPairRecord : public TRVASNEntryRecord {
public:
    explicit TRVASNKeyPairRecord(security_t sec = ASN_ORDINARY)
        : TRVASNEntryRecord(sec, "KeyPairRecord")
    {
    }
    ~TRVASNKeyPairRecord() override;

    // TRVASNException ASN_WRONG_TYPE unless the entry holds a key pair.
    const TRVASNKeyPair& getKeyPair() const;
    TRVASNKeyPair& getKeyPair();
};

#endif
