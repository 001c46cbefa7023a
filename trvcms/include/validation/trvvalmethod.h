/*
 * TRVVALMethod: what TRVValidator::create makes a validator of and with.
 * The scope class holds three method classes:
 *   OBJECT  the trust points and the algorithm factory;
 *   X509    adds the certificate sources and the CRL sources, and asks for
 *           the basic X.509 path validator;
 *   PKIX    the same data, asks for the PKIX validator (policies, name
 *           constraints).
 * The validator plug-in tells X509 from PKIX by the instance name alone.
 *
 * A method owns its sets of data-source pointers (copies of the caller's
 * sets: same pointers, same order) but not the data sources, which must stay
 * alive until TRVValidator::create has returned.  It keeps the caller's
 * factory pointer without owning it.  It is immutable after construction.
 */
#ifndef TRVVALMETHOD_H
#define TRVVALMETHOD_H

#include "trvautoptr.h"
#include "trvclassidentity.h"
#include "trvdatasource.h"
#include "trvpriorityset.h"

class TRVKRYAlgorithmFactory;

class TRV_EXPORT TRVVALMethod {
public:
    TRVVALMethod() {}
    ~TRVVALMethod() {}

    class OBJECT;
    class X509;
    class PKIX;
};

class TRV_EXPORT TRVVALMethod::OBJECT {
public:
    // Null sets give empty sets; a null factory gives the default factory.
    OBJECT(const TRVPrioritySet<TRVDataSource*>* trustPoints, const TRVKRYAlgorithmFactory* factory);
    // Virtual, so that deleting a method through any of its bases is sound.
    virtual ~OBJECT();

    TRV_DECLARE_ROOT_IDENTITY();

    // Never null.
    const TRVPrioritySet<TRVDataSource*>* getTrustPointList() const { return m_trustPoints.get(); }
    const TRVKRYAlgorithmFactory* getKryAlgFactory() const { return m_factory; }

    OBJECT(const OBJECT&) = delete;
    OBJECT& operator=(const OBJECT&) = delete;

private:
    TRVAutoPtr<TRVPrioritySet<TRVDataSource*> > m_trustPoints;
    const TRVKRYAlgorithmFactory* m_factory;
};

class TRV_EXPORT TRVVALMethod::X509 : public TRVVALMethod::OBJECT {
public:
    X509(const TRVPrioritySet<TRVDataSource*>* trustPoints, const TRVPrioritySet<TRVDataSource*>* certificateSources,
         const TRVPrioritySet<TRVDataSource*>* crlSources, const TRVKRYAlgorithmFactory* factory);
    ~X509() override;

    TRV_DECLARE_IDENTITY();

    // Never null.
    const TRVPrioritySet<TRVDataSource*>* getCertDSList() const { return m_certificateSources.get(); }
    const TRVPrioritySet<TRVDataSource*>* getCrlDSList() const { return m_crlSources.get(); }

private:
    TRVAutoPtr<TRVPrioritySet<TRVDataSource*> > m_certificateSources;
    TRVAutoPtr<TRVPrioritySet<TRVDataSource*> > m_crlSources;
};

class TRV_EXPORT TRVVALMethod::PKIX : public TRVVALMethod::X509 {
public:
    PKIX(const TRVPrioritySet<TRVDataSource*>* trustPoints, const TRVPrioritySet<TRVDataSource*>* certificateSources,
         const TRVPrioritySet<TRVDataSource*>* crlSources, const TRVKRYAlgorithmFactory* factory);
    ~PKIX() override;

    TRV_DECLARE_IDENTITY();
};

#endif
