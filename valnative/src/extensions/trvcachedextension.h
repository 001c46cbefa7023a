/*
 * TRVCachedExtension: one recognised extension of a certificate or CRL in
 * its wrapper's cache: the critical flag, the decoded value (made by the
 * factory on first demand and shared by every copy the cache hands out),
 * the factory and the extension itself, which lives inside the certificate
 * or CRL.  A copy without a value stands for an absent extension.
 */
#ifndef TRVCACHEDEXTENSION_H
#define TRVCACHEDEXTENSION_H

#include "trvextensionfactory.h"
#include "x509_extension.h"

#include <memory>

struct TRVCachedExtension {
    int critical = 0;
    std::shared_ptr<asn_object> value;
    TRVExtensionFactory factory = nullptr;
    const x509_Extension* extension = nullptr;

    bool isPresent() const { return value != nullptr; }
    // The value as its type; null when absent.
    template <class T>
    const T* valueAs() const
    {
        return dynamic_cast<const T*>(value.get());
    }
};

#endif
