// The validator manager's dispatch over fake validators, one table for the
// three requests: start from 575008, offer the request to each applicable
// validator in order, let each answer replace the last, stop at 0.
#include "frameworktest.h"

#include "trvvalexception.h"
#include "trvvalmanager.h"
#include "x509_certificate.h"

using namespace frameworktest;

namespace {

// Not a result that is ever returned: isApplicable compares with it, and a validator carrying it
// is not expected to run.
const int NA = -1;   // a validator that is not applicable

// Shared by reference among a list's validators and their duplicates, so it must outlive them. The
// tests declare it ahead of the manager for that reason.
struct Log {
    std::vector<std::string> events;   // "<id>?" asked for applicability, "<id>!" ran
    std::vector<const x509_certificate*> targets;
    // Counts destroyed validators, originals and copies alike.
    int deaths = 0;
};

class FakeValidator : public TRVValidator {
public:
    FakeValidator(Log& log, std::string id, int answer) : m_log(log), m_id(id), m_answer(answer) {}
    ~FakeValidator() override { ++m_log.deaths; }

    // The copy's id gets an apostrophe, "0" becoming "0'", so the log tells whether an original or
    // a copy was asked.
    TRVValidator* duplicate() const override { return new FakeValidator(m_log, m_id + "'", m_answer); }
    bool isApplicable(const x509_certificate* target) const override
    {
        m_log.events.push_back(m_id + "?");
        // Records which certificate the manager offered, null included, so the test can check the
        // choice for each kind of request.
        m_log.targets.push_back(target);
        return m_answer != NA;
    }
    int validateCertificate(const x509_certificate&, const TRVASNCertificateContainer*) override { return run(); }
    int validateCertificateChain(const TRVASNCertificateContainer&) override { return run(); }
    TRVVALChainResult buildCertificateChain(const x509_certificate&, const TRVASNCertificateContainer*) override
    {
        const int code = run();
        // A chain exists only with code 0, and the caller then owns it.
        return {code == 0 ? new TRVASNCertificateContainer(OWNERSHIP_OWNED) : nullptr, code};
    }

private:
    int run()
    {
        m_log.events.push_back(m_id + "!");
        return m_answer;
    }

    Log& m_log;
    std::string m_id;
    int m_answer;
};

typedef TRVPtrContainer<TRVPrioritySet<TRVValidator*> > ValidatorList;

// Ids are the positions, so {575012, 0} gives validators "0" and "1". The list owns them, and the
// caller or a manager has to take over the list itself.
ValidatorList* listOf(Log& log, const std::vector<int>& answers)
{
    ValidatorList* list = new ValidatorList(OWNERSHIP_OWNED);
    for (size_t i = 0; i < answers.size(); ++i)
        list->insert(new FakeValidator(log, std::to_string(i), answers[i]));
    return list;
}

// The empty chain is a request of its own because the certificate offered differs: null instead of
// the leaf. Failure messages print the number, so request 2 is EMPTY_CHAIN.
enum Request { CERTIFICATE, CHAIN, EMPTY_CHAIN, BUILD };

// The answers are given by position, with NA for a validator that declines. The events list is the
// exact order of questions and runs expected.
struct Case {
    const char* name;
    std::vector<int> answers;
    int result;
    std::vector<std::string> events;
};

// An inapplicable validator leaves the result alone. In InapplicableBetweenFailures the result
// goes from 575008 to 575012, stays there while validator 1 declines, and ends as 575018. A 0 ends
// the walk, so in FirstSucceedsSecondNeverAsked not even "1?" is logged.
const Case kCases[] = {
    {"EmptyList", {}, TRVVAL_ERR_NO_APPROPRIATE_VALIDATOR, {}},
    {"NoneApplicable", {NA, NA}, TRVVAL_ERR_NO_APPROPRIATE_VALIDATOR, {"0?", "1?"}},
    {"SecondSucceeds", {575032, 0}, 0, {"0?", "0!", "1?", "1!"}},
    {"FirstSucceedsSecondNeverAsked", {0, 575018}, 0, {"0?", "0!"}},
    {"LastAnswerStands", {575012, 575018}, 575018, {"0?", "0!", "1?", "1!"}},
    {"InapplicableKeepsTheResult", {575012, NA}, 575012, {"0?", "0!", "1?"}},
    {"InapplicableBetweenFailures", {575012, NA, 575018}, 575018, {"0?", "0!", "1?", "2?", "2!"}},
    {"FailureAfterInapplicable", {NA, 575020, 0}, 0, {"0?", "1?", "1!", "2?", "2!"}},
};

class ValManagerDispatch : public ::testing::TestWithParam<Case> {};

TEST_P(ValManagerDispatch, AllThreeRequests)
{
    const Case& c = GetParam();
    std::unique_ptr<x509_certificate> leaf = objectFrom<x509_certificate>("leaf.der");
    // The root is at index 0 and the leaf at index 1. The container owns both, hence the release
    // calls.
    TRVASNCertificateContainer chain(OWNERSHIP_OWNED);
    chain.push_back(objectFrom<x509_certificate>("root.der").release());
    chain.push_back(objectFrom<x509_certificate>("leaf.der").release());
    const TRVASNCertificateContainer empty(OWNERSHIP_OWNED);

    for (Request request : {CERTIFICATE, CHAIN, EMPTY_CHAIN, BUILD}) {
        // A new log and a new list for each request, so the events of one do not mix with those of
        // the next.
        Log log;
        TRVVALManager manager(listOf(log, c.answers), TRVVALManager::OWNERSHIP_OWNED);
        int result = 0;
        const x509_certificate* target = leaf.get();
        switch (request) {
        case CERTIFICATE:
            result = manager.validateCertificate(*leaf, &chain);
            break;
        case CHAIN:
            result = manager.validateCertificateChain(chain);
            // For a chain, applicability is asked about the leaf at its end, not the root at its
            // start. It is compared by address, so the separately loaded leaf would not do.
            target = chain[1];
            break;
        case EMPTY_CHAIN:
            result = manager.validateCertificateChain(empty);
            // With no certificate to offer, the validators are still asked, with null, and the
            // same table of results holds.
            target = nullptr;
            break;
        case BUILD: {
            TRVVALChainResult built = manager.buildCertificateChain(*leaf, nullptr);
            // Takes the returned chain so it is freed on leaving the case; the comparison below
            // still reads the raw pointer.
            std::unique_ptr<TRVASNCertificateContainer> owned(built.chain);
            EXPECT_EQ(built.chain != nullptr, built.code == 0) << c.name;
            result = built.code;
            break;
        }
        }
        EXPECT_EQ(result, c.result) << "request " << request;
        EXPECT_EQ(log.events, c.events) << "request " << request;
        // Does nothing for the empty list, where no validator was asked.
        for (const x509_certificate* offered : log.targets)
            EXPECT_EQ(offered, target) << "request " << request;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ValManagerDispatch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Refused in the constructor even though the ownership flag is OWNED, so a manager has a list from
// the start.
TEST(ValManager, NullListIsRefused)
{
    try {
        TRVVALManager manager(nullptr, TRVVALManager::OWNERSHIP_OWNED);
        ADD_FAILURE() << "took a null list";
    } catch (const TRVVALException& e) {
        EXPECT_EQ(e.getError(), TRV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(std::string(e.getMessage().c_str()), "Validator list cannot be NULL");
    }
}

TEST(ValManager, OwnershipOfTheList)
{
    Log log;
    // One list goes through two managers in turn. The first only borrows it and must leave it
    // whole for the second.
    ValidatorList* borrowed = listOf(log, {575012, 0});
    { TRVVALManager manager(borrowed, TRVVALManager::OWNERSHIP_NOT_OWNED); }
    EXPECT_EQ(log.deaths, 0);
    { TRVVALManager manager(borrowed, TRVVALManager::OWNERSHIP_OWNED); }
    // The owning manager deleted the list, which in turn deleted its two validators.
    EXPECT_EQ(log.deaths, 2);
}

TEST(ValManager, DuplicateIsDeep)
{
    Log log;
    std::unique_ptr<ValidatorList> borrowed(listOf(log, {575012, 0}));
    // The manager only borrows its list, yet its duplicate has to own what it copied.
    std::unique_ptr<TRVVALManager> manager(new TRVVALManager(borrowed.get(), TRVVALManager::OWNERSHIP_NOT_OWNED));
    std::unique_ptr<TRVVALManager> copy(manager->duplicate());
    manager.reset();
    // Both the original manager and the original validators are gone before the copy is used, so a
    // shallow copy would be left with dangling pointers.
    borrowed.reset();
    EXPECT_EQ(log.deaths, 2);

    std::unique_ptr<x509_certificate> leaf = objectFrom<x509_certificate>("leaf.der");
    log.events.clear();
    EXPECT_EQ(copy->validateCertificate(*leaf, nullptr), 0);
    // The apostrophes prove that the copies ran, and the order of the original list was kept.
    EXPECT_EQ(log.events, (std::vector<std::string>{"0'?", "0'!", "1'?", "1'!"}));
    copy.reset();
    // Two originals and two copies: the duplicate deleted its own validators.
    EXPECT_EQ(log.deaths, 4);
}

// A validator that cannot be copied: the copies made before it go too.
class UncopyableValidator : public FakeValidator {
public:
    // Its answer of 0 plays no part, since the test only duplicates it.
    explicit UncopyableValidator(Log& log) : FakeValidator(log, "x", 0) {}
    TRVValidator* duplicate() const override
    {
        throw TRVVALException("tests/frameworks", __LINE__, TRVVAL_ERR_FAILED, "");
    }
};

TEST(ValManager, FailedDuplicateLeavesNothing)
{
    Log log;
    ValidatorList* list = listOf(log, {575012, 575018});
    // Placed last, so two copies already exist when its duplicate throws.
    list->insert(new UncopyableValidator(log));
    TRVVALManager manager(list, TRVVALManager::OWNERSHIP_OWNED);
    EXPECT_THROW(manager.duplicate(), TRVVALException);
    // The manager and its three originals are still alive here, so only the abandoned copies are
    // counted.
    EXPECT_EQ(log.deaths, 2);   // the two copies made before the failure
}

// The answer 575012 differs from NA, so it counts as applicable and is asked to run. Only
// validateCertificate throws, and it does so before logging a run.
class ThrowingValidator : public FakeValidator {
public:
    explicit ThrowingValidator(Log& log) : FakeValidator(log, "t", 575012) {}
    int validateCertificate(const x509_certificate&, const TRVASNCertificateContainer*) override
    {
        throw TRVDBException("tests/frameworks", __LINE__, TRVDB_ERR_DB_READ_FAILED, "");
    }
};

TEST(ValManager, ExceptionsOfValidatorsPassThrough)
{
    Log log;
    ValidatorList* list = new ValidatorList(OWNERSHIP_OWNED);
    list->insert(new ThrowingValidator(log));
    list->insert(new FakeValidator(log, "1", 0));
    TRVVALManager manager(list, TRVVALManager::OWNERSHIP_OWNED);
    std::unique_ptr<x509_certificate> leaf = objectFrom<x509_certificate>("leaf.der");
    // A database exception, not a validation one, arrives with its type intact, so the manager
    // does not convert it to a result code.
    EXPECT_THROW(manager.validateCertificate(*leaf, nullptr), TRVDBException);
    // The second validator would have answered 0 but is not asked: an exception ends the walk,
    // unlike a failure code.
    EXPECT_EQ(log.events, (std::vector<std::string>{"t?"}));
}

}  // namespace
