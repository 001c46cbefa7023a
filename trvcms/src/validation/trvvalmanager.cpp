/*
 * Sends validation and chain-building requests to a prioritised list of validators. Each request
 * starts from the "no appropriate validator" code and walks the list through one shared helper
 * until a validator reports 0. The manager may own its list or merely refer to it, while a
 * duplicate owns its own.
 */
#include "trvvalmanager.h"

#include "trvautoptr.h"
#include "trvtracescope.h"
#include "trvvalexception.h"

namespace {

const char kSource[] = "trvcms/src/trvvalmanager";

typedef TRVPtrContainer<TRVPrioritySet<TRVValidator*> > ValidatorList;

// The dispatch shared by the three requests: ask runs the request on one
// applicable validator and returns its code, which offer writes to code,
// so the last answer stands once none succeeds; the first success (0)
// ends the walk.  A list may hold a null member, which is no validator and
// is passed over.
template <class Ask>
void offer(const ValidatorList& validators, const x509_certificate* target, int& code, Ask ask)
{
    // The code must be non-zero on entry, or nobody is asked. If three applicable validators would
    // answer 7, 0 and 9, the walk ends with 0 and the third is not called; answers of 7 and then 9
    // leave 9.
    for (ValidatorList::const_iterator it = validators.begin(); it != validators.end() && code != 0; ++it)
        if (*it && (*it)->isApplicable(target))
            code = ask(**it);
}

}  // namespace

TRVVALManager::TRVVALManager(ValidatorList* validators, const Ownership& ownership)
    : m_validators(validators), m_ownership(ownership)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVVALManager::ctor");
    // The other methods dereference the list without checking it, so null is refused here.
    if (validators == nullptr)
        throw TRVVALException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "Validator list cannot be NULL");
}

TRVVALManager::~TRVVALManager()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVVALManager::dtor");
    // A list that is not owned stays with the caller and must outlive the manager.
    if (m_ownership == OWNERSHIP_OWNED)
        delete m_validators;
}

TRVVALManager* TRVVALManager::duplicate() const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVVALManager::duplicate");
    // The new list owns its members whatever the ownership of the original, and the auto pointer
    // holds it until the new manager has taken it over.
    TRVAutoPtr<ValidatorList> copies(new ValidatorList(::OWNERSHIP_OWNED));
    for (ValidatorList::const_iterator it = m_validators->begin(); it != m_validators->end(); ++it) {
        if (!*it)
            continue;
        TRVAutoPtr<TRVValidator> copy((*it)->duplicate());
        copies->insert(copy.get());
        // Released only after the insertion, so a copy is still freed if insert throws.
        copy.release();
    }
    TRVVALManager* manager = new TRVVALManager(copies.get(), OWNERSHIP_OWNED);
    // Released only once the constructor has succeeded; before that, an exception would still free
    // the list.
    copies.release();
    return manager;
}

int TRVVALManager::validateCertificate(const x509_certificate& target,
                                       const TRVASNCertificateContainer* extraCertificates)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "validateCertificate");
    int code = TRVVAL_ERR_NO_APPROPRIATE_VALIDATOR;
    offer(*m_validators, &target, code, [&](TRVValidator& validator) {
        return validator.validateCertificate(target, extraCertificates);
    });
    return code;
}

int TRVVALManager::validateCertificateChain(const TRVASNCertificateContainer& chain)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "validateCertificateChain");
    // The chain's last certificate decides which validators apply. An empty chain yields null,
    // avoiding an index of size() - 1 on zero, so isApplicable has to cope with a null target.
    const x509_certificate* target = chain.size() != 0 ? chain[chain.size() - 1] : nullptr;
    int code = TRVVAL_ERR_NO_APPROPRIATE_VALIDATOR;
    offer(*m_validators, target, code,
          [&](TRVValidator& validator) { return validator.validateCertificateChain(chain); });
    return code;
}

TRVVALChainResult TRVVALManager::buildCertificateChain(const x509_certificate& target,
                                                       const TRVASNCertificateContainer* extraCertificates)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "buildCertificateChain");
    TRVVALChainResult result = {nullptr, TRVVAL_ERR_NO_APPROPRIATE_VALIDATOR};
    int code = result.code;
    offer(*m_validators, &target, code, [&](TRVValidator& validator) {
        // The whole result is replaced by each answer, so when none succeeds the caller gets the
        // chain pointer and code of the last validator asked. Returning the code keeps the
        // helper's copy in step with the result.
        result = validator.buildCertificateChain(target, extraCertificates);
        return static_cast<int>(result.code);
    });
    return result;
}
