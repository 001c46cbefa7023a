// The framework loaders connectDB, connectDIR and TRVValidator::create.
// In this process the registry is given the test plug-ins' factories under
// the real keys; in a second process the core runs from a directory of its
// own, with nothing beside it or with a plug-in that registers nothing
// under the real library names.
#include "frameworktest.h"

#include "scratchdir.h"
#include "trvdirexception.h"
#include "trvdirmanager.h"
#include "trvlibrarymanager.h"
#include "trvtestplugin.h"
#include "trvvalexception.h"
#include "trvvalidator.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace frameworktest;

namespace {

// The probe of a test plug-in registered under key, loaded here.
TRVTestPluginProbe* registered(const char* key, const char* library, const char* file)
{
    // The library goes in under its .dll spelling, while the probe is looked up by the .so file
    // name, so a caller must pass two names of the same plug-in. The load has to come first,
    // because the probe is that of a loaded library.
    EXPECT_NE(TRVLibraryManager::loadLibrary(key, library), nullptr);
    TRVTestPluginProbe* probe = trvtestLoadedProbe(file);
    EXPECT_NE(probe, nullptr);
    return probe;
}

// What raisedBy brings back. The defaults, code 0 and empty strings, are what a caller sees if
// nothing was raised, so its checks of the error code fail as well.
struct Raised {
    int code = 0;
    std::string message;
    std::string file;
};

// Runs f and catches by the base TRVException, so one helper serves the database, directory and
// validator errors. An exception of another type passes through to the test framework.
template <class F>
Raised raisedBy(F f)
{
    Raised r;
    try {
        f();
        ADD_FAILURE() << "nothing raised";
    } catch (const TRVException& e) {
        // The texts are copied into std::string because the exception object is gone once the
        // handler ends.
        r.code = e.getError();
        r.message = e.getMessage().c_str();
        r.file = e.getFile().c_str();
    }
    return r;
}

// An address to go with a length of 0. Having static storage, it stays valid after fileInfo and
// ldapInfo return, whatever their result keeps of it.
const unsigned char kNone = 0;

// Only the class of this object matters to the factories here: storeFactory asks isKindOf and
// opens no file called "keys".
TRVDBConnectInfo::FILE fileInfo()
{
    return TRVDBConnectInfo::FILE("keys", r_buffer_t(&kNone, 0), TRVDBConnectInfo::CONNECTTYPE_OPEN,
                                  TRVDBConnectInfo::ACCESSMODE_READONLY, nullptr, ".kdb", ".rdb", ".crl");
}

// The directory counterpart of fileInfo. directoryFactory looks at its class and connects to
// nothing, so no LDAP server is needed.
TRVDIRConnectInfo::LDAP ldapInfo()
{
    return TRVDIRConnectInfo::LDAP("localhost", 389, "", r_buffer_t(&kNone, 0), TRVDIRConnectInfo::LDAPVERSION_3,
                                   TRVDIRConnectInfo::ERRORLEVEL_STRICT);
}

// Answers null to the four lookups. It does not override validateConnection, so the 1 expected in
// the first test comes from the inherited method.
class EmptyDIRManager : public TRVDIRManager {
public:
    // There is no state to carry over, so a fresh object is a complete copy.
    TRVDIRManager* duplicate() const override { return new EmptyDIRManager; }
    TRVASNCertificateContainer* getCACertificates(const asn_x500name&) override { return nullptr; }
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name&) override { return nullptr; }
    TRVASNCRLContainer* getARLs(const asn_x500name&) override { return nullptr; }
    TRVASNCRLContainer* getCRLs(const asn_x500name&) override { return nullptr; }
};

// A validator that remembers which method made it.
class NamedValidator : public TRVValidator {
public:
    // Keeps the name by value, since the method object it came from may be gone before the name is
    // read.
    explicit NamedValidator(const TRVString& method) : m_method(method) {}
    TRVValidator* duplicate() const override { return new NamedValidator(m_method); }
    bool isApplicable(const x509_certificate*) const override { return true; }
    int validateCertificate(const x509_certificate&, const TRVASNCertificateContainer*) override { return 0; }
    int validateCertificateChain(const TRVASNCertificateContainer&) override { return 0; }
    TRVVALChainResult buildCertificateChain(const x509_certificate&, const TRVASNCertificateContainer*) override
    {
        return {nullptr, TRVVAL_ERR_NO_CHAIN_BUILT};
    }
    TRVString m_method;
};

// The factories answer what the real plug-ins would, after the same checks.
void* storeFactory(void* argument)
{
    // A cast from void* adjusts nothing, so the loader has to pass the address of the OBJECT part.
    // The concrete class is then found by name with isKindOf.
    auto* info = static_cast<TRVDBConnectInfo::OBJECT*>(argument);
    // Connect information of another class gives null, which the loader reports as an invalid
    // implementation, as the null-answer test shows.
    return info->isKindOf("TRVDBConnectInfo::FILE") ? new MemoryDBManager(std::make_shared<Store>()) : nullptr;
}

void* directoryFactory(void* argument)
{
    auto* info = static_cast<TRVDIRConnectInfo::OBJECT*>(argument);
    return info->isKindOf("TRVDIRConnectInfo::LDAP") ? new EmptyDIRManager : nullptr;
}

// Accepts whatever method class arrives and stores its run-time name, so the test can tell from
// the validator which method reached the factory.
void* validatorFactory(void* argument)
{
    auto* method = static_cast<TRVVALMethod::OBJECT*>(argument);
    return new NamedValidator(method->getInstanceName());
}

// Stands for a plug-in that is registered and called but declines to make an object.
void* nothing(void*)
{
    return nullptr;
}

TEST(Loaders, HandTheirArgumentToTheRegisteredFactory)
{
    TRVTestPluginProbe* store = registered("trvdbfile", "trvteststore.dll", "libtrvteststore.so");
    // The answer must be in place before connectDB, because the factory runs inside that call.
    store->answer = storeFactory;
    std::unique_ptr<TRVDBManager> db(TRVDBManager::connectDB(fileInfo()));
    EXPECT_EQ(db->getInstanceName(), TRVString("TRVDBManager"));

    TRVTestPluginProbe* ldap = registered("trvdirldap", "trvtestldap.dll", "libtrvtestldap.so");
    ldap->answer = directoryFactory;
    std::unique_ptr<TRVDIRManager> dir(TRVDIRManager::connectDIR(ldapInfo()));
    EXPECT_EQ(dir->validateConnection(), 1);

    TRVTestPluginProbe* chain = registered("trvvalnative", "trvtestchain.dll", "libtrvtestchain.so");
    chain->answer = validatorFactory;
    // The probe belongs to the loaded library and may already have counted calls from other tests,
    // so the later check is relative: two create calls must give calls + 2.
    const int calls = chain->factoryCalls;
    std::unique_ptr<TRVValidator> pkix, x509;
    {
        // The inner scope ends the method's life before the validator's name is read below, so
        // that name cannot depend on the method object.
        TRVVALMethod::PKIX method(nullptr, nullptr, nullptr, nullptr);
        pkix.reset(TRVValidator::create(method));
        // Pointer identity: the factory receives the caller's own object, not a duplicate. The
        // comparison is made while that object still exists.
        EXPECT_EQ(chain->lastArgument, static_cast<void*>(&method));
    }
    // The temporary method dies at the end of this statement, yet the validator remains usable.
    x509.reset(TRVValidator::create(TRVVALMethod::X509(nullptr, nullptr, nullptr, nullptr)));
    EXPECT_EQ(chain->factoryCalls, calls + 2);
    // The downcast holds only because validatorFactory made both objects.
    EXPECT_EQ(static_cast<NamedValidator&>(*pkix).m_method, TRVString("TRVVALMethod::PKIX"));
    EXPECT_EQ(static_cast<NamedValidator&>(*x509).m_method, TRVString("TRVVALMethod::X509"));
    // The validator has a class identity of its own, separate from that of the method it was made
    // for.
    EXPECT_TRUE(pkix->isKindOf("TRVValidator"));
    EXPECT_FALSE(pkix->isKindOf("TRVVALMethod::PKIX"));

    // The probes outlive this test, so the answers are taken out again before another test uses
    // the same plug-ins.
    store->answer = ldap->answer = chain->answer = nullptr;
}

TEST(Loaders, NullAnswerIsTheFamilysInvalidImplementation)
{
    // Registers all three again, so this test does not depend on the one above having run.
    TRVTestPluginProbe* probes[] = {registered("trvdbfile", "trvteststore.dll", "libtrvteststore.so"),
                                    registered("trvdirldap", "trvtestldap.dll", "libtrvtestldap.so"),
                                    registered("trvvalnative", "trvtestchain.dll", "libtrvtestchain.so")};
    for (TRVTestPluginProbe* probe : probes)
        probe->answer = nothing;

    // The lambda drops the result, since the call is expected to raise before it returns one.
    Raised db = raisedBy([] { TRVDBManager::connectDB(fileInfo()); });
    EXPECT_EQ(db.code, TRVDB_ERR_INVALID_IMPL_LIBRARY);
    EXPECT_EQ(db.message, "");
    EXPECT_EQ(db.file, "trvcms/src/trvdbmanager");
    Raised dir = raisedBy([] { TRVDIRManager::connectDIR(ldapInfo()); });
    EXPECT_EQ(dir.code, TRVDIR_ERR_INVALID_IMPL_LIBRARY);
    EXPECT_EQ(dir.message, "");
    EXPECT_EQ(dir.file, "trvcms/src/trvdirmanager");
    Raised val = raisedBy([] { TRVValidator::create(TRVVALMethod::X509(nullptr, nullptr, nullptr, nullptr)); });
    EXPECT_EQ(val.code, TRVVAL_ERR_INVALID_IMPL_LIBRARY);
    // The validator loader adds a text of its own here; the database and directory loaders leave
    // the message empty.
    EXPECT_EQ(val.message, "Failed to create a native X509 validator.");
    EXPECT_EQ(val.file, "trvcms/src/trvvalidator");

    for (TRVTestPluginProbe* probe : probes)
        probe->answer = nullptr;
}

// The probe's output with the core and what the test places beside it in
// a directory of their own.
std::vector<std::string> probeBeside(const std::vector<std::pair<std::string, std::string> >& links,
                                     const char* which, std::string& coreDir)
{
    trvtest::ScratchDir dir;
    const std::string lib = TRV_LIB_DIR;
    // Every name of the two libraries, their sonames among them.
    for (const auto& entry : std::filesystem::directory_iterator(lib)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 is a prefix test, so a name such as libtrvcore.so.1 is linked too.
        // Plug-ins in the same directory do not match and stay out, which creates the missing
        // case.
        if (name.rfind("libtrvcore.so", 0) == 0 || name.rfind("libtrvbase.so", 0) == 0)
            std::filesystem::create_symlink(entry.path(), dir.file(name));
    }
    // The first name is the one the loader will look for, the second the file that is really
    // loaded. The pair libtrvstore.so and libtrvtestnone.so puts the empty plug-in in the store's
    // place.
    for (const auto& link : links)
        std::filesystem::create_symlink(lib + "/" + link.second, dir.file(link.first));
    // The assignment in front of the command sets the variable for the probe process alone; the
    // environment of this process stays as it was.
    const std::string command =
        "LD_LIBRARY_PATH=" + dir.path() + " " + TRV_BIN_DIR + "/frameworkloaderprobe " + which;
    std::vector<std::string> lines;
    FILE* out = popen(command.c_str(), "r");
    char line[512];
    // The newline is cut off each line. A line longer than 511 characters would arrive in pieces
    // and add to the count the caller checks.
    while (out != nullptr && std::fgets(line, sizeof line, out) != nullptr)
        lines.push_back(std::string(line, std::strcspn(line, "\n")));
    // If popen fails, -1 is compared instead of calling pclose on a null stream, so a failed start
    // and a nonzero exit are both reported.
    EXPECT_EQ(out != nullptr ? pclose(out) : -1, 0) << command;
    coreDir = dir.path();
    return lines;
}

// One plug-in family: the word that selects it in the probe program, and the error code expected
// in each of the two situations.
struct Placement {
    const char* name;
    const char* which;
    const char* library;   // the real plug-in's file name
    std::string expected;  // with the plug-in missing, then with one that registers nothing
    std::string registersNothing;
};

// A missing library gives 571011 for all four, while a library that registers nothing gives a code
// that differs by family.
const Placement kPlacements[] = {
    {"Store", "db", "libtrvstore.so", "571011", "574001"},
    {"Directory", "dir", "libtrvldap.so", "571011", "576001"},
    {"Validator", "val", "libtrvchain.so", "571011", "575006"},
    {"Token", "token", "libtrvtoken.so", "571011", "577001"},
};

class LoadersBesideTheCore : public ::testing::TestWithParam<Placement> {};

TEST_P(LoadersBesideTheCore, MissingOrRegisteringNothing)
{
    const Placement& p = GetParam();
    std::string coreDir;
    std::vector<std::string> missing = probeBeside({}, p.which, coreDir);
    // Fatal, because the lines are indexed next. The probe prints the core's directory first and
    // the error second.
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0], "core " + coreDir);
    // Six digits and a space make 7 characters, such as "571011 ". The message after them is left
    // unchecked.
    EXPECT_EQ(missing[1].substr(0, 7), p.expected + " ");

    // This call overwrites coreDir with its own directory, so the check of the core line below
    // refers to the second run.
    std::vector<std::string> empty = probeBeside({{p.library, "libtrvtestnone.so"}}, p.which, coreDir);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0], "core " + coreDir);
    // Here the whole line is compared, so nothing may follow the code and the space: the message
    // is empty.
    EXPECT_EQ(empty[1], p.registersNothing + " ");
}

// The placement's name becomes the last part of the test name, as in
// Plugins/LoadersBesideTheCore.MissingOrRegisteringNothing/Store. It must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Plugins, LoadersBesideTheCore, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

}  // namespace
