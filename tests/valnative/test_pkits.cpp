// PKITS in its re-keyed SHA-1 edition (tests/data/pkits/make-pkits.sh,
// made in the build tree), every row of cases.tsv:
// - through the PKIX validator of TRVValidator::create and through a
//   manager set up as the key-management library sets it up (PKIX, then
//   X.509), the anchor the one trust point, the row's other certificates
//   the certificate source and its CRLs the CRL source: the path given as
//   a chain and, for a valid row, the path built from its end entity;
// - openssl verify over both editions with the row's CRLs and inputs,
//   which must agree, so that re-keying changed no verdict.
// Each row gives PKITS's verdict, or kOutcomes names it with its codes and
// the reason.
#include "trverrorcodes.h"
#include "scratchdir.h"
#include "trvutility.h"
#include "authoritykeyidentifier.h"
#include "memorysource.h"
#include "trvvalcert.h"
#include "valtest.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#ifdef TRV_PKITS_SHA1_DIR

namespace {

// The reason is checked, not just noted. SoftFail, DeltaCrl and CallerInputs can excuse accepting
// a row that PKITS refuses, CallerInputs only when the row really changes an input. KeptLimit
// explains a valid row we refuse and excuses no acceptance. Agrees excuses neither.
enum class Why {
    Agrees,         // PKITS refuses the row, and so do we, with these codes
    SoftFail,       // a list that is missing or cannot be used is passed over
    DeltaCrl,       // delta CRLs are not read
    CallerInputs,   // the row's policy inputs are not taken: the path is judged at the defaults
    KeptLimit,      // another limit the README states
};

// The entries below fill this by position, so the order of the fields matters and new ones belong
// at the end with a default. The last two are needed only where building fails differently from
// checking a given chain: for 4.3.4 the chain's names don't match, but the builder never finds an
// issuer and reports that no chain was built. The manager's code can differ from the PKIX one
// because it goes on to X.509, which for 4.6.4 even accepts the path.
struct Outcome {
    int pkix;              // the PKIX validator's code for the path as a chain
    int manager;           // the manager's
    Why why;
    const char* reason;    // null where PKITS agrees
    int pkixBuilt = -1;    // for a valid row, its path built: -1 as the chain
    int managerBuilt = -1;
};

// Every row that does not give 0 or is not valid for PKITS, by number;
// rows of one number differ in their inputs only.
const std::map<std::string, Outcome> kOutcomes = {
    {"4.1.2", {TRVVAL_ERR_SIGNATURE_MISMATCH, TRVVAL_ERR_SIGNATURE_MISMATCH, Why::Agrees, nullptr}},
    {"4.1.3", {TRVVAL_ERR_SIGNATURE_MISMATCH, TRVVAL_ERR_SIGNATURE_MISMATCH, Why::Agrees, nullptr}},
    {"4.1.6", {TRVVAL_ERR_SIGNATURE_MISMATCH, TRVVAL_ERR_SIGNATURE_MISMATCH, Why::Agrees, nullptr}},
    {"4.2.1", {TRVVAL_ERR_CERT_NOT_YET_VALID, TRVVAL_ERR_CERT_NOT_YET_VALID, Why::Agrees, nullptr}},
    {"4.2.2", {TRVVAL_ERR_CERT_NOT_YET_VALID, TRVVAL_ERR_CERT_NOT_YET_VALID, Why::Agrees, nullptr}},
    {"4.2.5", {TRVVAL_ERR_CERT_EXPIRED, TRVVAL_ERR_CERT_EXPIRED, Why::Agrees, nullptr}},
    {"4.2.6", {TRVVAL_ERR_CERT_EXPIRED, TRVVAL_ERR_CERT_EXPIRED, Why::Agrees, nullptr}},
    {"4.2.7", {TRVVAL_ERR_CERT_EXPIRED, TRVVAL_ERR_CERT_EXPIRED, Why::Agrees, nullptr}},
    {"4.3.1", {TRVVAL_ERR_NAMES_DONT_CHAIN, TRVVAL_ERR_NAMES_DONT_CHAIN, Why::Agrees, nullptr}},
    {"4.3.2", {TRVVAL_ERR_NAMES_DONT_CHAIN, TRVVAL_ERR_NAMES_DONT_CHAIN, Why::Agrees, nullptr}},
    {"4.3.4", {TRVVAL_ERR_NAMES_DONT_CHAIN, TRVVAL_ERR_NAMES_DONT_CHAIN, Why::KeptLimit, "names other than PrintableString compare exactly, and PrintableString keeps leading and trailing spaces", TRVVAL_ERR_NO_CHAIN_BUILT, TRVVAL_ERR_NO_CHAIN_BUILT}},
    {"4.3.11", {TRVVAL_ERR_NAMES_DONT_CHAIN, TRVVAL_ERR_NAMES_DONT_CHAIN, Why::KeptLimit, "as 4.3.4", TRVVAL_ERR_NO_CHAIN_BUILT, TRVVAL_ERR_NO_CHAIN_BUILT}},
    {"4.4.1", {0, 0, Why::SoftFail, "no list of the CA at all"}},
    {"4.4.2", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.4.3", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.4.4", {0, 0, Why::SoftFail, "the list's signature fails"}},
    {"4.4.5", {0, 0, Why::SoftFail, "no list of the certificate's issuer"}},
    {"4.4.6", {0, 0, Why::SoftFail, "as 4.4.5"}},
    {"4.4.8", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.4.9", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.4.10", {0, 0, Why::SoftFail, "a list with an unknown critical extension is still read; it does not list the certificate"}},
    {"4.4.11", {0, 0, Why::SoftFail, "the list has expired"}},
    {"4.4.12", {0, 0, Why::SoftFail, "as 4.4.11"}},
    {"4.4.15", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.4.18", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.4.20", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.4.21", {0, 0, Why::SoftFail, "the list's own signer is revoked; its revocation is not checked"}},
    {"4.5.2", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.5.5", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.5.7", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.5.8", {TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT, TRVVAL_ERR_NO_SIGN_AUTH, Why::Agrees, nullptr}},
    {"4.6.1", {TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT, TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA, Why::Agrees, nullptr}},
    {"4.6.2", {TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA, TRVVAL_ERR_NONCA_SIGNED, Why::Agrees, nullptr}},
    {"4.6.3", {TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT, TRVVAL_ERR_NONCA_SIGNED, Why::Agrees, nullptr}},
    {"4.6.4", {TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT, 0, Why::KeptLimit, "the PKIX method takes CAs with critical basic constraints only"}},
    {"4.6.5", {TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, Why::Agrees, nullptr}},
    {"4.6.6", {TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, Why::Agrees, nullptr}},
    {"4.6.9", {TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, Why::Agrees, nullptr}},
    {"4.6.10", {TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, Why::Agrees, nullptr}},
    {"4.6.11", {TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, Why::Agrees, nullptr}},
    {"4.6.12", {TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, Why::Agrees, nullptr}},
    {"4.6.16", {TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, Why::Agrees, nullptr}},
    {"4.7.1", {TRVVAL_ERR_NO_SIGN_AUTH, TRVVAL_ERR_NO_SIGN_AUTH, Why::Agrees, nullptr}},
    {"4.7.2", {TRVVAL_ERR_NO_SIGN_AUTH, TRVVAL_ERR_NO_SIGN_AUTH, Why::Agrees, nullptr}},
    {"4.7.4", {0, 0, Why::SoftFail, "the list's signer may not sign lists (no cRLSign); the list does not list the certificate"}},
    {"4.7.5", {0, 0, Why::SoftFail, "as 4.7.4"}},
    {"4.8.1", {0, 0, Why::CallerInputs, "refused only under the row's initial policy set or explicit-policy input"}},
    {"4.8.2", {0, 0, Why::CallerInputs, "as 4.8.1"}},
    {"4.8.3", {0, 0, Why::CallerInputs, "as 4.8.1"}},
    {"4.8.4", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.8.5", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.8.6", {0, 0, Why::CallerInputs, "as 4.8.1"}},
    {"4.8.7", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.8.8", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.8.9", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.8.12", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.8.14", {0, 0, Why::CallerInputs, "as 4.8.1"}},
    {"4.9.3", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.9.5", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.9.7", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.9.8", {TRVVAL_ERR_BAD_CERT_POLICIES, TRVVAL_ERR_BAD_CERT_POLICIES, Why::Agrees, nullptr}},
    {"4.10.1", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "critical policy mappings are refused"}},
    {"4.10.2", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.10.3", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.10.4", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.10.5", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.10.6", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.10.7", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.10.8", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.10.9", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.10.10", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.10.11", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.10.12", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.10.13", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.10.14", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.11.1", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.11.2", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.11.3", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.11.4", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.11.5", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.11.6", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.11.7", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.10.1"}},
    {"4.11.8", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.11.9", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.11.10", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.11.11", {TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.12.1", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.12.2", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "inhibitAnyPolicy is not recognised, so critical it is unknown"}},
    {"4.12.3", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.12.2"}},
    {"4.12.4", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.12.5", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.12.6", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.12.7", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.12.2"}},
    {"4.12.8", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.12.9", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::KeptLimit, "as 4.12.2"}},
    {"4.12.10", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
    {"4.13.2", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.3", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.7", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.8", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.9", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.10", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.12", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.13", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.15", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.16", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.17", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.20", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.22", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.24", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.26", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.28", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.29", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.31", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.33", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.35", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.13.37", {TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, Why::Agrees, nullptr}},
    {"4.13.38", {TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, Why::Agrees, nullptr}},
    {"4.14.2", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.14.3", {0, 0, Why::SoftFail, "the list is another distribution point's"}},
    {"4.14.6", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.14.8", {0, 0, Why::SoftFail, "as 4.14.3"}},
    {"4.14.9", {0, 0, Why::SoftFail, "as 4.14.3"}},
    {"4.14.11", {0, 0, Why::SoftFail, "the only list covers user certificates, and the certificate is a CA; scopes are not read, and the list does not list it"}},
    {"4.14.12", {0, 0, Why::SoftFail, "the only list covers CA certificates; scopes are not read, and the list does not list the certificate"}},
    {"4.14.14", {0, 0, Why::SoftFail, "the only list covers attribute certificates; scopes are not read, and the list does not list the certificate"}},
    {"4.14.15", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.14.16", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.14.17", {0, 0, Why::SoftFail, "the lists cover some reasons only; reasons are not read, and neither list lists the certificate"}},
    {"4.14.20", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.14.21", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.14.23", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.14.26", {0, 0, Why::SoftFail, "the list is an indirect CRL of another issuer; indirect CRLs are not read"}},
    {"4.14.27", {0, 0, Why::SoftFail, "the list of the named CRL issuer is not the certificate issuer's; indirect CRLs are not read"}},
    {"4.14.31", {0, 0, Why::SoftFail, "as 4.14.27"}},
    {"4.14.32", {0, 0, Why::SoftFail, "as 4.14.27"}},
    {"4.14.34", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.14.35", {0, 0, Why::SoftFail, "as 4.14.27"}},
    {"4.15.1", {0, 0, Why::DeltaCrl, "the only list is a delta CRL; it does not list the certificate"}},
    {"4.15.3", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.15.4", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.15.5", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::DeltaCrl, "the certificate on hold on the base list is released by the delta CRL, which is not read"}},
    {"4.15.6", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.15.7", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::DeltaCrl, "as 4.15.5"}},
    {"4.15.9", {TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, Why::Agrees, nullptr}},
    {"4.15.10", {0, 0, Why::DeltaCrl, "the delta CRL that lists the certificate is not read"}},
    {"4.16.2", {TRVVAL_ERR_UNKNOWN_CRIT_XTNS, TRVVAL_ERR_UNKNOWN_CRIT_XTNS, Why::Agrees, nullptr}},
};

// One line of cases.tsv. The file names in it carry neither directory nor extension, so the same
// row can be applied to either edition.
struct Row {
    std::string number;
    std::string name;
    bool valid;
    std::vector<std::string> certificates;   // as listed: anchor first, end entity last
    std::vector<std::string> crls;
    std::string policies, explicitPolicy, inhibitMapping, inhibitAny;

    // True when the row asks for nothing beyond the usual starting state: any policy acceptable
    // and the three switches off. Such a row puts the same question to our validators as PKITS
    // does, so CallerInputs can't explain a different answer.
    bool defaults() const
    {
        return policies == "anyPolicy" && explicitPolicy == "false" && inhibitMapping == "false" &&
               inhibitAny == "false";
    }
};

// Splits at each separator and keeps empty parts in the middle, but yields none after a final
// separator and none for an empty text: "a,,b" gives three parts, "a," one and "" none. A row with
// an empty CRL column therefore has no CRLs rather than one without a name.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        out.push_back(part);
    return out;
}

std::vector<Row> rows(const std::string& dir)
{
    std::vector<Row> out;
    for (const auto& line : fixture::readLines(dir + "/cases.tsv")) {
        const auto f = split(line, '\t');
        // Skips the heading and any line without all nine columns. Because split drops an empty
        // last part, a line whose ninth column is empty is skipped as well. Nothing is reported
        // here; the row count in the first test is what notices a loss.
        if (f.size() < 9 || f[0] == "number")
            continue;
        // The order follows the members of Row. Only "1" means valid, so any other text in the
        // third column makes the row one that PKITS refuses.
        out.push_back({f[0], f[1], f[2] == "1", split(f[3], ','), split(f[4], ','), f[5], f[6], f[7], f[8]});
    }
    return out;
}

// Together with crlFile this is the one place that knows the layout of an edition. Our validators
// read the files through it and openssl gets the same paths on its command line.
std::string certificateFile(const std::string& dir, const std::string& name)
{
    return dir + "/certs/" + name + ".crt";
}

std::string crlFile(const std::string& dir, const std::string& name)
{
    return dir + "/crls/" + name + ".crl";
}

// Reads from the re-keyed edition only. Each call gives a new object that the caller owns, so one
// certificate can be handed to several containers that each take ownership.
std::unique_ptr<x509_certificate> pkitsCertificate(const std::string& name)
{
    auto cert = std::make_unique<x509_certificate>();
    EXPECT_EQ(valtest::decode(*cert, fixture::readBytes(certificateFile(TRV_PKITS_SHA1_DIR, name))), 0) << name;
    return cert;
}

// Gives the encoded key identifier of either extension: for the subject's the extension value
// itself, for the authority's an optional component inside it. The result is empty when the
// extension or the component is absent, which pathOf reads as nothing to compare.
fixture::Bytes keyIdentifier(const TRVValCert& cert, TRVASNOID::Type type)
{
    const TRVCachedExtension entry = cert.getExtension(type);
    const asn_octetstring* id = nullptr;
    if (type == TRVASNOID::SubjectKeyIdentifier)
        id = entry.valueAs<asn_octetstring>();
    else if (const auto* akid = entry.valueAs<AuthorityKeyIdentifier>())
        id = akid->keyIdentifier.is_present() ? &akid->keyIdentifier.value() : nullptr;
    // The pointer leads into a value reached through entry, so it is encoded here, while entry
    // still exists.
    return id ? valtest::encode(*id) : fixture::Bytes();
}

// The certification path of a row's certificates, anchor first: from the
// end entity up, each certificate's issuer is the nearest earlier one of
// its issuer's name whose key identifier its authority key identifier
// names (else simply the one before).  Certificates PKITS lists only to
// verify CRLs are no link of it and are left out.
std::vector<std::string> pathOf(const std::vector<std::string>& names)
{
    // Kept parallel to names, so an index found in one is good for the other. All certificates
    // stay loaded for the whole walk, because each step may look at any earlier one.
    std::vector<std::unique_ptr<TRVValCert>> certs;
    for (const auto& n : names)
        certs.push_back(std::make_unique<TRVValCert>(pkitsCertificate(n).release(), 1));
    // Starts from the end entity, which is listed last. The list must not be empty, since both
    // back() and size() - 1 rely on a last element.
    std::vector<std::string> path{names.back()};
    size_t at = names.size() - 1;
    // Index 0 is the anchor and ends the walk. The walk always gets there because the issuer
    // chosen is an earlier entry each time, so the index shrinks at every step.
    while (at > 0) {
        const TRVValCert& c = *certs[at];
        const fixture::Bytes akid = keyIdentifier(c, TRVASNOID::AuthorityKeyIdentifier);
        // The fallback when no earlier certificate fits by name. It keeps a path whose names don't
        // chain whole, so the validators get to see and refuse it, as rows 4.3.1 and 4.3.2 need.
        size_t issuer = at - 1;
        // Counts down from at - 1 to 0. The test comes before the decrement, so the unsigned index
        // never wraps inside the loop.
        for (size_t i = at; i-- > 0;) {
            const fixture::Bytes skid = keyIdentifier(*certs[i], TRVASNOID::SubjectKeyIdentifier);
            // The name alone isn't enough, as two certificates of one CA can share it while having
            // different keys. The key identifiers then decide, but only when both are there.
            if (certs[i]->getCertificate().tbsCertificate.subject == c.getCertificate().tbsCertificate.issuer &&
                (akid.empty() || skid.empty() || akid == skid)) {
                issuer = i;
                break;
            }
        }
        // Inserting at the front keeps the anchor first. Take T, A, S, E listed, with S there only
        // to verify a CRL and A the issuer of E: the path grows from E to A, E and then T, A, E,
        // and S is never part of it.
        path.insert(path.begin(), names[issuer]);
        at = issuer;
    }
    return path;
}

// The tests compare these strings rather than the numbers, so a failure shows the error's name.
// Zero gets its own text because it is the answer for an accepted path.
std::string codeName(int code)
{
    return code == 0 ? "0" : std::string(TRVUtility::getErrorString(code).c_str());
}

// Our answers for one row.
struct Answers {
    // These two have no default and must be given when an Answers is made.
    int pkix, manager;               // the path as a chain
    int pkixBuilt = 0, managerBuilt = 0;   // built from the end entity (valid rows)
};

// Runs a row through both judges. Everything is made anew for each row, the three sources
// included, so the files of one row can't help or harm the next. A valid row is asked twice: once
// with the path laid out, and once with only the end entity, for which the validators must find
// the path in the sources themselves.
Answers validate(const Row& row)
{
    valtest::MemorySource trust, cas, crls;
    trust.store().certificates.push_back(fixture::readBytes(certificateFile(TRV_PKITS_SHA1_DIR, row.certificates[0])));
    // The anchor is left out and is known to the trust source only. All others go in, even those
    // pathOf drops: a separate CRL signer isn't on the path, but it has to be found to verify its
    // list.
    for (size_t i = 1; i < row.certificates.size(); ++i)
        cas.store().certificates.push_back(fixture::readBytes(certificateFile(TRV_PKITS_SHA1_DIR, row.certificates[i])));
    for (const auto& c : row.crls)
        crls.store().crls.push_back(fixture::readBytes(crlFile(TRV_PKITS_SHA1_DIR, c)));
    // Both use the same three sources through pointers. The sources are declared before them and
    // so are destroyed after them.
    const auto pkix = valtest::makeValidator(true, {&trust}, {&cas}, {&crls});
    const auto manager = valtest::makeManager({&trust}, {&cas}, {&crls});
    TRVASNCertificateContainer chain(OWNERSHIP_OWNED);
    // The path and not the full list is given, because a certificate that only signs CRLs would
    // break the chain of names between its neighbours.
    for (const auto& n : pathOf(row.certificates))
        chain.push_back(pkitsCertificate(n).release());
    // Fills the first two members in order, PKIX and then the manager. The built answers keep
    // their 0 unless the row is valid.
    Answers a{pkix->validateCertificateChain(chain), manager->validateCertificateChain(chain)};
    if (row.valid) {
        // The end entity is the last element. This is a reference into the chain, which must
        // outlive both calls below.
        const x509_certificate& target = *chain[chain.size() - 1];
        // No chain is passed, so this also tests finding issuers by name and key, which the call
        // with a ready chain never needs.
        a.pkixBuilt = pkix->validateCertificate(target, nullptr);
        a.managerBuilt = manager->validateCertificate(target, nullptr);
    }
    return a;
}

// The arc under which the test policies are numbered. The number is what follows the last hyphen
// of a policy's name, so a name ending in -3 becomes 2.16.840.1.101.3.2.1.48.3.
const char* const kPolicyArc = "2.16.840.1.101.3.2.1.48.";

// openssl verify's verdict on one edition, with the row's CRLs and inputs.
bool opensslAccepts(const std::string& dir, const Row& row)
{
    // The anchor is the only trusted certificate. The options ask for a usable CRL for every
    // certificate of the path and turn on the extended CRL features such as indirect lists,
    // without which openssl would refuse rows PKITS calls valid.
    std::string command = std::string(TRV_OPENSSL_COMMAND) + " verify -crl_check_all -extended_crl -trusted " +
                          certificateFile(dir, row.certificates[0]);
    // Runs from the second certificate to the last but one. The end entity isn't offered as an
    // intermediate, since it is the certificate to verify and closes the command. A row of two
    // certificates adds nothing here.
    for (size_t i = 1; i + 1 < row.certificates.size(); ++i)
        command += " -untrusted " + certificateFile(dir, row.certificates[i]);
    for (const auto& c : row.crls)
        command += " -CRLfile " + crlFile(dir, c);
    // openssl's switches take no value, so they are added only for "true"; leaving one out is the
    // default.
    if (row.explicitPolicy == "true")
        command += " -explicit_policy";
    if (row.inhibitMapping == "true")
        command += " -inhibit_map";
    if (row.inhibitAny == "true")
        command += " -inhibit_any";
    // Each accepted policy is an option of its own. 2.5.29.32.0 is the identifier of anyPolicy,
    // and any other name is turned into its number under the arc above.
    for (const auto& p : split(row.policies, ','))
        command += " -policy " + (p == "anyPolicy" ? std::string("2.5.29.32.0") : kPolicyArc + p.substr(p.rfind('-') + 1));
    // Policy processing must be asked for explicitly, or the inputs above would have no effect.
    // The output is thrown away because only the exit status counts.
    command += " -policy_check " + certificateFile(dir, row.certificates.back()) + " > /dev/null 2>&1";
    // Anything but a clean exit is a refusal, including a command the shell couldn't start.
    return std::system(command.c_str()) == 0;
}

}  // namespace

// Each row's four answers are held against its entry in kOutcomes or, without one, against plain
// success. Besides the codes, the test checks that the entry's reason fits the way in which our
// verdict differs from PKITS's, so an entry can't hide a difference by simply recording it.
TEST(Pkits, EveryRowThroughThePkixValidatorAndTheManager)
{
    const std::vector<Row> all = rows(TRV_PKITS_SHA1_DIR);
    // Guards against a table that is missing or partly skipped: with no rows the loop below would
    // pass without testing anything.
    ASSERT_EQ(all.size(), 249u);
    // With this variable set, each row is also printed as number, validity and the four codes, in
    // the order of Outcome. That is handy for updating kOutcomes after a change in behaviour. The
    // checks run all the same.
    const bool dump = std::getenv("TRV_PKITS_DUMP") != nullptr;
    for (const Row& row : all) {
        const Answers got = validate(row);
        if (dump)
            std::printf("%s\t%d\t%s\t%s\t%s\t%s\n", row.number.c_str(), row.valid, codeName(got.pkix).c_str(),
                        codeName(got.manager).c_str(), codeName(got.pkixBuilt).c_str(),
                        codeName(got.managerBuilt).c_str());
        // Looked up by number alone, so rows that share a number and differ in their inputs must
        // all give the codes of one entry.
        const auto outcome = kOutcomes.find(row.number);
        const std::string what = row.number + " " + row.name;
        if (outcome == kOutcomes.end()) {
            // Without an entry there is no excuse on either side: PKITS must call the row valid,
            // and all four answers must be 0.
            EXPECT_TRUE(row.valid) << what << " is refused by PKITS but has no codes here";
            EXPECT_EQ(codeName(got.pkix), "0") << what;
            EXPECT_EQ(codeName(got.manager), "0") << what;
            EXPECT_EQ(codeName(got.pkixBuilt), "0") << what << " built";
            EXPECT_EQ(codeName(got.managerBuilt), "0") << what << " built";
            continue;
        }
        const Outcome& o = outcome->second;
        EXPECT_EQ(codeName(got.pkix), codeName(o.pkix)) << what;
        EXPECT_EQ(codeName(got.manager), codeName(o.manager)) << what;
        if (row.valid) {
            // A negative code stands for the same as the chain. For 4.12.2 the built path must end
            // in the unknown critical extension too, while 4.3.4 names its own code for building.
            EXPECT_EQ(codeName(got.pkixBuilt), codeName(o.pkixBuilt < 0 ? o.pkix : o.pkixBuilt)) << what << " built";
            EXPECT_EQ(codeName(got.managerBuilt), codeName(o.managerBuilt < 0 ? o.manager : o.managerBuilt))
                << what << " built";
            // PKITS accepts this row, so an entry marked Agrees would contradict it. This also
            // covers valid rows that give 0 but share their number with a refused one, such as
            // those under CallerInputs.
            EXPECT_NE(o.why, Why::Agrees) << what << ": a valid row refused needs its reason";
        } else if (o.pkix == 0 || o.manager == 0) {
            // PKITS refuses the row and at least one of our two judges accepts it. Only a list
            // that couldn't be used, an unread delta CRL or an input we don't take may explain
            // that, and the input only if the row sets one. A refused row that both refuse needs
            // no excuse, just the right codes.
            const bool excused = o.why == Why::SoftFail || o.why == Why::DeltaCrl ||
                                 (o.why == Why::CallerInputs && !row.defaults());
            EXPECT_TRUE(excused) << what << " is refused by PKITS and accepted here";
        }
    }
}

// Guards the test above from the other side: if replacing keys and signatures had damaged a
// certificate or CRL, our codes would be judged against verdicts that no longer apply. An
// independent verifier must therefore answer the same for both editions.
TEST(Pkits, ReKeyingKeepsOpensslsVerdicts)
{
    // openssl reads DSA parameters only where a key carries them, so it
    // cannot check these signatures in the published edition.
    const std::set<std::string> dsa = {"4.1.4", "4.1.5", "4.1.6"};
    int asPkits = 0;
    // The rows come from the published edition and are applied to both directories, which works
    // because the two use the same file names.
    for (const Row& row : rows(TRV_PKITS_DIR)) {
        if (dsa.count(row.number))
            continue;
        const bool accepted = opensslAccepts(TRV_PKITS_SHA1_DIR, row);
        // Equal answers alone prove little, as two refusals agree even when openssl couldn't run
        // at all. The count of rows where it also agrees with PKITS has to back them up.
        EXPECT_EQ(opensslAccepts(TRV_PKITS_DIR, row), accepted)
            << row.number << " " << row.name << ": openssl's verdicts on the two editions differ";
        // One check is enough for both editions, since a difference between them has already been
        // reported.
        asPkits += accepted == row.valid ? 1 : 0;
    }
    // openssl reads the rows as PKITS does but for a few of its own.
    EXPECT_GE(asPkits, 230);
}

#else

// Keeps the test's name in builds without the re-keyed data, so it is listed as skipped instead of
// silently missing.
TEST(Pkits, EveryRowThroughThePkixValidatorAndTheManager)
{
    GTEST_SKIP() << "no PKITS data (TRV_PKITS_DIR)";
}

#endif
