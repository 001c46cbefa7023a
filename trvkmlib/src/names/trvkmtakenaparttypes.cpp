#include "trvkmtakenaparttypes.h"

namespace {

const TRVASNOID::Type kFieldTypes[KMCMSTakenApartTypes::kCount] = {
    TRVASNOID::CommonName, TRVASNOID::CountryName,  TRVASNOID::LocalityName,     TRVASNOID::StateOrProvinceName,
    TRVASNOID::PostalCode, TRVASNOID::EmailAddress, TRVASNOID::OrganizationName, TRVASNOID::OrganizationUnitName,
};

// The order types are tried in: a type matches one field at most, and the
// types names most often hold go first.
const TRVASNOID::Type kMostUsedFirst[KMCMSTakenApartTypes::kCount] = {
    TRVASNOID::CommonName,   TRVASNOID::OrganizationName,    TRVASNOID::OrganizationUnitName,
    TRVASNOID::CountryName,  TRVASNOID::LocalityName,        TRVASNOID::StateOrProvinceName,
    TRVASNOID::EmailAddress, TRVASNOID::PostalCode,
};

}  // namespace

KMCMSTakenApartTypes::KMCMSTakenApartTypes() : m_table(kMostUsedFirst, kCount)
{
    for (int i = 0; i < kCount; ++i)
        for (int field = 0; field < kCount; ++field)
            if (kFieldTypes[field] == kMostUsedFirst[i])
                m_fieldOf[i] = field;
}

const KMCMSTakenApartTypes& KMCMSTakenApartTypes::known()
{
    // Kept to the end of the process, as a thread may still take a name
    // apart while it exits.
    static const KMCMSTakenApartTypes* const types = new KMCMSTakenApartTypes;
    return *types;
}

void KMCMSTakenApartTypes::outputsOf(TRVKM_DNItem& item, char** (&outputs)[kCount])
{
    char** const places[kCount] = {
        &item.commonName, &item.countryName,       &item.localityName,     &item.stateOrProvinceName,
        &item.postalCode, &item.optionalFields[0], &item.organizationName, &item.organizationUnitName};
    for (int field = 0; field < kCount; ++field)
        outputs[field] = places[field];
}
