/*
 * TRVValWrapper: a certificate or CRL under test together with the cache
 * of its recognised extensions.  The subclass says which extensions it
 * recognises (mapExtension); cacheExtensions notes every extension once,
 * with the flags the checks need: extensions present, a critical one, an
 * identifier seen twice, a critical one not recognised.  Values are decoded
 * on first demand and stay cached.
 */
#ifndef TRVVALWRAPPER_H
#define TRVVALWRAPPER_H

#include "generalnames.h"
#include "trvcachedextension.h"
#include "trvextensionfactory.h"
#include "x509_extensions.h"

#include <cstdint>
#include <utility>
#include <vector>

// One extension a wrapper recognises: its identifier's arcs and its type.
struct TRVRecognisedExtension {
    const TRVASNOID::arc_t* arcs;
    unsigned count;
    TRVASNOID::Type type;
};

#define TRV_RECOGNISED_EXTENSION(name) \
    {TRVASNOID::VALUE_##name, sizeof(TRVASNOID::VALUE_##name) / sizeof(TRVASNOID::arc_t), TRVASNOID::name}

class TRVValWrapper {
public:
    // The type 255 with a null factory: not recognised.
    typedef std::pair<uint8_t, TRVExtensionFactory> Mapping;
    static const uint8_t UNRECOGNISED = 255;

    virtual ~TRVValWrapper();
    virtual Mapping mapExtension(const x509_Extension& extension) const = 0;

    // The entry of a type, decoded; an entry without value when the
    // extension is absent.  A value that cannot be read raises
    // TRVASNException with the runtime's code.
    TRVCachedExtension getExtension(TRVASNOID::Type type) const;
    // The extension of a type as it lies in the certificate or CRL, not
    // decoded; null when absent.
    const x509_Extension* findExtension(TRVASNOID::Type type) const;
    // Whether an extension of the type is cached, and its critical flag,
    // without decoding its value.
    bool hasExtension(TRVASNOID::Type type) const { return entryOf(type) != nullptr; }
    int isCritical(TRVASNOID::Type type) const;
    // extensions null: the component is absent.
    void cacheExtensions(const x509_Extensions* extensions);
    // At least one name of a supported form: rfc822Name, dNSName,
    // directoryName, uniformResourceIdentifier or iPAddress.
    static int recogniseGeneralNameForm(const GeneralNames& names);

    int hasExtensions() const { return m_hasExtensions; }
    int hasCriticalExtension() const { return m_hasCriticalExtension; }
    int hasDuplicateExtensions() const { return m_hasDuplicateExtensions; }
    int hasUnknownCriticalExtension() const { return m_hasUnknownCriticalExtension; }

    TRVValWrapper(const TRVValWrapper&) = delete;
    TRVValWrapper& operator=(const TRVValWrapper&) = delete;

protected:
    TRVValWrapper();
    // The first entry of the table with the extension's identifier, with
    // its type's factory; UNRECOGNISED when none has it.
    template <size_t N>
    static Mapping mapByTable(const x509_Extension& extension, const TRVRecognisedExtension (&table)[N])
    {
        for (const TRVRecognisedExtension& r : table)
            if (extension.extnID.is_equal(r.arcs, r.count))
                return Mapping(r.type, getExtensionFactory(r.type));
        return Mapping(UNRECOGNISED, nullptr);
    }

private:
    TRVCachedExtension* entryOf(uint8_t type) const;

    // By type, in the order first met: a certificate carries a handful of
    // extensions, which a scan finds sooner than a tree, and one block
    // holds them.
    mutable std::vector<std::pair<uint8_t, TRVCachedExtension> > m_cache;
    int m_hasExtensions;
    int m_hasCriticalExtension;
    int m_hasDuplicateExtensions;
    int m_hasUnknownCriticalExtension;
};

#endif
