// Reading the key database into a key context: own keys, trusted
// certificates, CRLs, and the validators over them.
#include "sslctx.h"

#include "ssldatasrc.h"
#include "sslkey.h"
#include "ssltrace.h"
#include "trvasnexception.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"
#include "trvtracescope.h"
#include "trvvalmanager.h"

namespace {

const char kSource[] = "trvssl/src/sslctx";

typedef TRVPtrContainer<TRVPrioritySet<TRVValidator*> > ValidatorList;
typedef TRVPrioritySet<TRVDataSource*> SourceSet;

// What the key table holds besides the own keys.
struct Certificates {
    std::unique_ptr<TRVASNCertificateContainer> trustPoints{new TRVASNCertificateContainer(OWNERSHIP_OWNED)};
    std::unique_ptr<TRVASNCertificateContainer> otherCAs{new TRVASNCertificateContainer(OWNERSHIP_OWNED)};
    TRVBuffer caNames;
};

// The sets every validator of the context is made over.
struct SourceSets {
    SourceSet trustPoints;
    SourceSet certificates;
    SourceSet crls;
};

template <class Container, class Element>
void adopt(Container& container, std::unique_ptr<Element>& element)
{
    if (container.push_back(element.get()))
        element.release();
}

// A 2-byte length and the DER; a name too long for the length is left out.
void appendCAName(TRVBuffer& names, const x509_certificate& certificate)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(certificate.tbsCertificate.subject);
    if (der.getLength() > 0xFFFF) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "CA name of %u bytes left out", der.getLength());
        return;
    }
    const unsigned char prefix[2] = {static_cast<unsigned char>(der.getLength() >> 8),
                                     static_cast<unsigned char>(der.getLength())};
    names.append(2, prefix);
    names += der;
}

// A trusted certificate is a trust point when it verifies with its own key.
void addTrusted(Certificates& found, const x509_certificate& certificate, const TRVKRYAlgorithmFactory* factory)
{
    appendCAName(found.caNames, certificate);
    const TRVBuffer der = TRVASNUtility::getDEREncoding(certificate);
    std::unique_ptr<x509_certificate> copy(new x509_certificate);
    TRVASNUtility::setDEREncoding(r_buffer_t(der.getValue(), der.getLength()), *copy);
    const bool anchor = TRVKRYUtility::isSelfSigned(*copy, factory);
    adopt(anchor ? *found.trustPoints : *found.otherCAs, copy);
}

// Every CRL of the table, decoded afresh; null when the table is off or
// holds none.
TRVASNCRLContainer* readCRLs(TRVDBManager& database)
{
    if (!database.isCRLEnabled())
        return nullptr;
    std::unique_ptr<TRVASNCRLContainer> crls(new TRVASNCRLContainer(OWNERSHIP_OWNED));
    const std::unique_ptr<TRVDBIterator> iterator(database.getCRLIterator());
    while (true) {
        const std::unique_ptr<TRVASNCRLRecord> record(database.getCRLNextRecord(*iterator));
        if (record == nullptr)
            break;
        const TRVBuffer der = TRVASNUtility::getDEREncoding(record->crl);
        std::unique_ptr<CertificateList> crl(new CertificateList);
        TRVASNUtility::setDEREncoding(r_buffer_t(der.getValue(), der.getLength()), *crl);
        adopt(*crls, crl);
    }
    return crls->size() != 0 ? crls.release() : nullptr;
}

void addValidator(ValidatorList& validators, const TRVVALMethod::X509& method)
{
    std::unique_ptr<TRVValidator> validator(TRVValidator::create(method));
    validators.insert(validator.get());
    validator.release();
}

// PKIX first, then X.509, over the same sets.
TRVVALManager* managerOver(const SourceSets& sets, const SourceSet& crls, const TRVKRYAlgorithmFactory* factory)
{
    std::unique_ptr<ValidatorList> validators(new ValidatorList(OWNERSHIP_OWNED));
    addValidator(*validators, TRVVALMethod::PKIX(&sets.trustPoints, &sets.certificates, &crls, factory));
    addValidator(*validators, TRVVALMethod::X509(&sets.trustPoints, &sets.certificates, &crls, factory));
    TRVVALManager* manager = new TRVVALManager(validators.get(), TRVVALManager::OWNERSHIP_OWNED);
    validators.release();
    return manager;
}

}  // namespace

void TRVContext::walkDB(TRVDBManager& database, const char* password, TRVDataSource* directory, int directoryUsable)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVContext::walkDB");
    Certificates found;
    int index = 0;
    const std::unique_ptr<TRVDBIterator> iterator(database.getKeyIterator());
    while (true) {
        std::unique_ptr<TRVASNKeyRecord> record(database.getKeyNextRecord(*iterator));
        if (record == nullptr)
            break;
        long flags = 0;
        if (const int code = record->flags.get_value(flags))
            throw TRVASNException(kSource, __LINE__, code, "flags");
        if ((flags & TRVASNKeyRecordFlags::TRUSTED) != 0)
            addTrusted(found, record->getCertificate(), &algorithmFactory);
        if (record->getEncryptedPrivateKeyInfo() == nullptr)
            continue;
        TRVKeyRecord** slot = keyVector.at(index);
        *slot = new TRVKeyRecord(record.release());
        if ((flags & TRVASNKeyRecordFlags::DEFAULT_KEY) != 0)
            defaultKeyIndex = index;
        ++index;
    }
    lastKeyIndex = index - 1;
    caNamesList = found.caNames;

    std::unique_ptr<TRVASNCRLContainer> crls(readCRLs(database));
    const bool crlsPresent = crls != nullptr;
    // The sources take the containers over (C++17 allocates the source
    // before its arguments are evaluated, so nothing is dropped).
    std::unique_ptr<TRVDataSource> trustPointSource(new MemoryDataSource(found.trustPoints.release(), nullptr));
    std::unique_ptr<TRVDataSource> caSource(new MemoryDataSource(found.otherCAs.release(), crls.release()));

    SourceSets sets;
    sets.trustPoints.insert(trustPointSource.get());
    sets.certificates.insert(caSource.get());
    if (directory != nullptr)
        sets.crls.insert(directory);
    if (crlsPresent)
        sets.crls.insert(caSource.get());
    dataSources.push_back(std::move(trustPointSource));
    dataSources.push_back(std::move(caSource));
    validatorManager.reset(managerOver(sets, sets.crls, &algorithmFactory));

    // The keys' own chains are built without the directory's CRLs when the
    // directory did not answer.
    const std::unique_ptr<TRVVALManager> forKeys(
        managerOver(sets, directoryUsable != 0 ? sets.crls : SourceSet(), &algorithmFactory));
    for (int i = lastKeyIndex; i >= 0; --i)
        keyVector.get(i)->init(forKeys.get(), &algorithmFactory, password);
}
