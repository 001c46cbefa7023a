/* TRVASNCertificateContainer: a container of certificates: CA and user certificate queries of data sources and directories, chains. */
#ifndef TRVASNCERTIFICATECONTAINER_H
#define TRVASNCERTIFICATECONTAINER_H

#include "x509_certificate.h"
#include "trvasncontainer.h"

class TRV_EXPORT TRVASNCertificateContainer : public TRVASNContainer<x509_certificate> {
public:
    explicit TRVASNCertificateContainer(const TRVOwnership& ownership) : TRVASNContainer<x509_certificate>(ownership) {}
    ~TRVASNCertificateContainer() override;
};

#endif
