/* TRVASNCRLContainer: a container of CRLs: CRL and ARL queries of data sources and directories. */
#ifndef TRVASNCRLCONTAINER_H
#define TRVASNCRLCONTAINER_H

#include "certificatelist.h"
#include "trvasncontainer.h"

class TRV_EXPORT TRVASNCRLContainer : public TRVASNContainer<CertificateList> {
public:
    explicit TRVASNCRLContainer(const TRVOwnership& ownership) : TRVASNContainer<CertificateList>(ownership) {}
    ~TRVASNCRLContainer() override;
};

#endif
