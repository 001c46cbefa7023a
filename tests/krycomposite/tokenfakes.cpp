/*
 * Stands in for a PKCS #11 token plug-in inside the test process. install() sets makeManager as
 * the answer of the loaded test plug-in; from then on a connect info becomes a FakeManager, that
 * yields a FakeSlotManager, and that yields a ToyTokenFactory whose makers return empty tagged
 * objects. The library name is handed down this chain unchanged, and each link compares it with
 * the failure names it knows. All links write to the one journal, so a test has to call install()
 * first and read the journal afterwards.
 */
#include "tokenfakes.h"

#include "trvcmsglobal.h"
#include "trvkryexception.h"
#include "trvlibrarymanager.h"
#include "trvpkcs11connectinfo.h"
#include "trvpkcs11exception.h"
#include "trvpkcs11manager.h"
#include "trvslotmanager.h"
#include "trvtestplugin.h"

#include <gtest/gtest.h>

// The core's process-wide objects (registry, default trace) for the whole
// test program.
static TRVCMSGlobal s_cmsGlobal;

namespace tokenfake {
namespace {

const char kUnit[] = "tests/krycomposite/tokenfakes";

// __LINE__ expands here, so exceptions raised through this helper share one line number; only the
// code and the message tell them apart.
[[noreturn]] void raise(int code, const char* message)
{
    throw TRVPKCS11Exception(kUnit, __LINE__, code, message);
}

// Hashes nothing and returns empty buffers. It exists for its tag, which tagOf() reads back to
// tell which provider made the object.
class TaggedDigest : public TRVKRYDigestAlgorithm
{
public:
    explicit TaggedDigest(std::string tag) : m_tag(std::move(tag)) {}
    TRVBuffer digestData(const r_buffer_t&) override { return TRVBuffer(); }
    void digestDataInit() override {}
    void digestDataUpdate(const r_buffer_t&) override {}
    TRVBuffer digestDataFinal() override { return TRVBuffer(); }
    const std::string m_tag;
};

class TaggedSignature : public TRVKRYSignatureAlgorithm
{
public:
    explicit TaggedSignature(std::string tag) : m_tag(std::move(tag)) {}
    TRVBuffer signData(const r_buffer_t&) override { return TRVBuffer(); }
    void signDataInit() override {}
    void signDataUpdate(const r_buffer_t&) override {}
    TRVBuffer signDataFinal() override { return TRVBuffer(); }
    const std::string m_tag;
};

class ToyTokenFactory : public TRVKRYAlgorithmFactory
{
public:
    ToyTokenFactory(std::string mode, std::string tag) : m_mode(std::move(mode)), m_tag(std::move(tag)) {}

    // The copy keeps the mode, so it behaves like the original, and only the tag shows the
    // copying: "a" becomes "a'", and a copy of that copy "a''".
    TRVKRYAlgorithmFactory* duplicate() const override { return new ToyTokenFactory(m_mode, m_tag + "'"); }

    TRVKRYDigestAlgorithm* make_SHA1_DigestAlgorithm() const override
    {
        // A null result is how a maker declines; in "throw" mode answers() raises before either
        // branch is chosen.
        return answers() ? new TaggedDigest(m_tag) : nullptr;
    }

    TRVKRYSignatureAlgorithm* make_MD5WithRSA_SignatureAlgorithm(const TRVKRYKey& key) const override
    {
        // answers() is asked before the key is looked at, so "throw" mode raises for a key of any
        // format. "other" must be let through here although answers() is false for it, since it
        // still has to raise below.
        if (!answers() && m_mode != "other")
            return nullptr;
        // This check comes before the "other" branch, so a key in another format is declined with
        // null there too and does not raise a label mismatch.
        if (key.getFormat() != TRVKRYKey::FORMAT_PKCS11)
            return nullptr;
        if (m_mode == "other")
            raise(TRVPKCS11_ERR_TOKEN_LABEL_MISMATCH, "Token Label invalid.  Token may have been removed.");
        return new TaggedSignature(m_tag);
    }

private:
    // Has three outcomes: true for "answer", an exception for "throw", and false for any other
    // mode, including "decline", "other" and names that are not listed. The exception is a plain
    // TRVKRYException, unlike the TRVPKCS11Exception that raise() throws.
    bool answers() const
    {
        if (m_mode == "throw")
            throw TRVKRYException(kUnit, __LINE__, TRVKRY_ERR_ALGORITHM_INIT_FAILED, "toy engine failed");
        return m_mode == "answer";
    }

    const std::string m_mode;
    const std::string m_tag;
};

// Every operation the composite does not use fails the test that reaches it.
#define UNUSED_CALL(result) { ADD_FAILURE() << "unexpected slot manager call"; return result; }

// Supports just duplicate(), login() and getTRVKRYAlgorithmFactory(); the rest of the interface is
// filled with UNUSED_CALL.
class FakeSlotManager : public TRVSlotManager
{
public:
    // duplicate() comes through this constructor too, so copies are counted and the destructor
    // keeps the count balanced.
    explicit FakeSlotManager(std::string library) : m_library(std::move(library)) { ++journal().liveSlotManagers; }
    ~FakeSlotManager() override { --journal().liveSlotManagers; }

    TRVSlotManager* duplicate() const override { return new FakeSlotManager(m_library); }
    // The macro supplies the whole function body, which is why no semicolon follows. ADD_FAILURE
    // is not fatal: the caller receives the given value and runs on, and the test is reported as
    // failed at the end.
    bool isReadOnly() override UNUSED_CALL(false)
    bool isTokenPresent() override UNUSED_CALL(false)
    bool isLogInRequired() override UNUSED_CALL(true)
    Iterator* getKeyIterator() override UNUSED_CALL(nullptr)
    Iterator* getCertIterator() override UNUSED_CALL(nullptr)
    Iterator* getKeyCertIterator() override UNUSED_CALL(nullptr)
    TRVKeyItem* getNextKeyItem(Iterator&) override UNUSED_CALL(nullptr)
    TRVCertItem* getNextCertItem(Iterator&) override UNUSED_CALL(nullptr)
    TRVKeyCertItem* getNextKeyCertItem(Iterator&) override UNUSED_CALL(nullptr)
    TRVKeyItem* getItem(KeyUniqueIndex, const asn_object&) override UNUSED_CALL(nullptr)
    TRVCertItem* getItem(CertUniqueIndex, const asn_object&) override UNUSED_CALL(nullptr)
    TRVKeyCertItem* getItem(KeyCertUniqueIndex, const asn_object&) override UNUSED_CALL(nullptr)
    TRVKeyItemContainer* getItems(KeyMultiIndex, const asn_object&) override UNUSED_CALL(nullptr)
    TRVCertItemContainer* getItems(CertMultiIndex, const asn_object&) override UNUSED_CALL(nullptr)
    TRVKeyCertItemContainer* getItems(KeyCertMultiIndex, const asn_object&) override UNUSED_CALL(nullptr)
    unsigned int getItemCount(KeyMultiIndex, const asn_object&) override UNUSED_CALL(0)
    unsigned int getItemCount(CertMultiIndex, const asn_object&) override UNUSED_CALL(0)
    unsigned int getItemCount(KeyCertMultiIndex, const asn_object&) override UNUSED_CALL(0)
    bool insertItem(const TRVKeyItem&) override UNUSED_CALL(false)
    bool insertItem(const TRVCertItem&) override UNUSED_CALL(false)
    bool insertItem(const TRVKeyCertItem&) override UNUSED_CALL(false)
    bool updateItem(const TRVKeyItem&, const TRVKeyItem&) override UNUSED_CALL(false)
    bool updateItem(const TRVCertItem&, const TRVCertItem&) override UNUSED_CALL(false)
    bool updateItem(const TRVKeyCertItem&, const TRVKeyCertItem&) override UNUSED_CALL(false)
    bool deleteItem(const TRVKeyItem&) override UNUSED_CALL(false)
    bool deleteItem(const TRVCertItem&) override UNUSED_CALL(false)
    bool deleteItem(const TRVKeyCertItem&) override UNUSED_CALL(false)
    bool deleteItem(KeyUniqueIndex, const asn_object&) override UNUSED_CALL(false)
    bool deleteItem(CertUniqueIndex, const asn_object&) override UNUSED_CALL(false)
    bool deleteItem(KeyCertUniqueIndex, const asn_object&) override UNUSED_CALL(false)
    std::pair<int32_t, int32_t> deleteItems(KeyMultiIndex, const asn_object&) override UNUSED_CALL({})
    std::pair<int32_t, int32_t> deleteItems(CertMultiIndex, const asn_object&) override UNUSED_CALL({})
    std::pair<int32_t, int32_t> deleteItems(KeyCertMultiIndex, const asn_object&) override UNUSED_CALL({})
    TRVKeyItem* generateRSAKeyPair(unsigned int) override UNUSED_CALL(nullptr)
    TRVKeyItem* generateDSAKeyPair(unsigned int) override UNUSED_CALL(nullptr)
    void logout() override UNUSED_CALL()
    void setPassword(const TRVBuffer&, const TRVBuffer&) override UNUSED_CALL()
    void setSessionType(unsigned int) override UNUSED_CALL()
    TRVString getLabel() override UNUSED_CALL(TRVString())

    void login(const TRVBuffer& pin) override
    {
        // The pin is read by its length, so it needs no terminating zero; the pin 1234 is noted as
        // "login 1234". The event goes in before the failure check, so a refused login is still
        // visible in the journal.
        journal().events.push_back("login " + std::string(reinterpret_cast<const char*>(pin.getValue()),
                                                          pin.getLength()));
        if (m_library == "fail-login")
            raise(TRVPKCS11_ERR_TOKENFUNCTION_FAILED, "C_Login");
    }

    TRVKRYAlgorithmFactory* getTRVKRYAlgorithmFactory() override
    {
        journal().events.push_back("factory");
        if (m_library == "fail-factory")
            raise(TRVPKCS11_ERR_GENERALFUNCTION_FAILED, "C_GetFunctionList");
        // Splits at the first colon: "answer:a" gives mode "answer" and tag "a", and "answer:a:b"
        // gives tag "a:b". Without a colon, substr(0, npos) is the whole name, which then serves
        // as both mode and tag.
        const std::string::size_type colon = m_library.find(':');
        return new ToyTokenFactory(m_library.substr(0, colon),
                                   colon == std::string::npos ? m_library : m_library.substr(colon + 1));
    }

private:
    const std::string m_library;
};

class FakeManager : public TRVPKCS11Manager
{
public:
    explicit FakeManager(std::string library) : m_library(std::move(library)) { ++journal().liveManagers; }
    ~FakeManager() override { --journal().liveManagers; }

    TRVPKCS11Manager* duplicate() const override { return new FakeManager(m_library); }

    TRVSlotManager* getSlotManager(unsigned long slotId, unsigned int sessionType) override
    {
        // Slot 3 with session type 1 is noted as "slot 3 1". Any slot id is accepted, not just the
        // one that getSlotList() reports.
        journal().events.push_back("slot " + std::to_string(slotId) + " " + std::to_string(sessionType));
        // Raises before a slot manager is made, so a failed step leaves liveSlotManagers as it
        // was.
        if (m_library == "fail-slot")
            raise(TRV_ERR_INVALID_ARGUMENT, "Invalid Slot Id");
        return new FakeSlotManager(m_library);
    }

    unsigned int getSlotCount() override { return 1; }
    int getSlotList(std::vector<unsigned long>& slots) override
    {
        // The arguments are a count and a value: the list becomes one slot with id 0, replacing
        // what the caller had in it, in step with getSlotCount().
        slots.assign(1, 0);
        return 0;
    }
    TRVString getLibraryDescription() override { return TRVString(); }
    TRVString getManufacturer() override { return TRVString(); }
    TRVString getDllName() override { return TRVString(m_library.c_str()); }
    TRVString getVersion() override { return versionText(2, 40, 1, 0); }

private:
    const std::string m_library;
};

void* makeManager(void* argument)
{
    // The cast from void* checks nothing, so the argument must be null or point to a connect info
    // object. The null test has to stay first, because isKindOf() is called through the pointer.
    const auto* info = static_cast<const TRVPKCS11ConnectInfo*>(argument);
    if (info == nullptr || !info->isKindOf(TRVPKCS11ConnectInfo::getClassName()))
        raise(TRV_ERR_INVALID_ARGUMENT, "args is invalid");
    const std::string library(info->getDLLName().data(), info->getDLLName().length());
    // Noted before the failure check, so the journal shows the attempt to connect even when no
    // manager comes of it.
    journal().events.push_back("connect " + library);
    if (library == "fail-connect")
        raise(TRVPKCS11_ERR_PKCS11_LIBRARY_NOT_LOADED, "fail-connect");
    return new FakeManager(library);
}

} // namespace

Journal& journal()
{
    // Built on first use and kept for the whole program. install() assigns to this same object, so
    // references taken earlier stay valid but see the cleared contents.
    static Journal j;
    return j;
}

void install()
{
    // The library has to be loaded before its probe can be looked up. A failed ASSERT returns from
    // install() only; the calling test goes on unless it checks for fatal failures itself.
    ASSERT_NE(TRVLibraryManager::loadLibrary("trvpkcs11", "trvtesttoken.dll"), nullptr);
    TRVTestPluginProbe* probe = trvtestLoadedProbe("libtrvtesttoken.so");
    ASSERT_NE(probe, nullptr);
    probe->answer = makeManager;
    // This also sets the live counts to zero. Fakes from an earlier test must be gone by now,
    // because destroying one later would take a count to -1.
    journal() = Journal();
}

std::string tagOf(const TRVKRYAlgorithm& algorithm)
{
    // A dynamic_cast of a pointer gives null for a foreign type, so an object that is neither fake
    // falls through to the empty tag.
    if (const auto* digest = dynamic_cast<const TaggedDigest*>(&algorithm))
        return digest->m_tag;
    if (const auto* signature = dynamic_cast<const TaggedSignature*>(&algorithm))
        return signature->m_tag;
    return "";
}

TRVKRYKey tokenKey()
{
    // The toy provider looks at the key's format and never at these bytes.
    static const unsigned char record[] = {0x30, 0x07, 0x04, 0x01, 0x01, 0x13, 0x02, 'T', '1'};
    return TRVKRYKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_PKCS11,
                     r_buffer_t(record, sizeof record));
}

} // namespace tokenfake
