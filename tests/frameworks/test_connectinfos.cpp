// Connect infos of key databases and directories: value semantics, shared
// sensitive passwords, and an algorithm factory of their own.
#include "trvdbconnectinfo.h"
#include "trvdbmanager.h"
#include "trvdirconnectinfo.h"
#include "trvdirmanager.h"
#include "trvkryalgorithmfactory.h"
#include "trvkryutility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Counts the factories alive, so a test sees each connect info keep and
// free exactly one of its own.
class CountedFactory : public TRVKRYAlgorithmFactory {
public:
    // Every construction raises the count and every destruction lowers it, so the test's int shows
    // at once whether a connect info leaked a factory or freed one twice.
    explicit CountedFactory(int& alive) : m_alive(alive) { ++m_alive; }
    ~CountedFactory() override { --m_alive; }
    // Goes through the counting constructor on purpose: the implicit copy constructor would not
    // raise the count, while the destructor would still lower it.
    TRVKRYAlgorithmFactory* duplicate() const override { return new CountedFactory(m_alive); }

private:
    // A reference, so that a factory and all its duplicates report to one int. That int must
    // outlive them, which is why the tests declare it before the factory and the connect infos.
    int& m_alive;
};

// Copies by length, so the comparison needs no terminating zero in the buffer.
std::string text(const TRVBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getValue()), buffer.getLength());
}

// The length leaves out the terminating zero, so view("") is an empty input, the case in which the
// password setters keep the old value.
r_buffer_t view(const char* s)
{
    return r_buffer_t(reinterpret_cast<const unsigned char*>(s), std::strlen(s));
}

// Only the password and the factory vary between callers; the tests compare against the fixed
// name, connect type, access mode and extensions given here.
TRVDBConnectInfo::FILE fileInfo(const char* password, const TRVKRYAlgorithmFactory* factory)
{
    return TRVDBConnectInfo::FILE("/tmp/keys", view(password), TRVDBConnectInfo::CONNECTTYPE_OPEN,
                                  TRVDBConnectInfo::ACCESSMODE_UPDATE, factory, ".kdb", ".rdb", ".crl");
}

TEST(DBConnectInfo, FieldsAndASensitivePassword)
{
    int alive = 0;
    CountedFactory factory(alive);
    TRVDBConnectInfo::FILE info = fileInfo("secret", &factory);
    EXPECT_EQ(std::string(info.getName().data(), info.getName().length()), "/tmp/keys");
    EXPECT_EQ(text(info.getLogicalDBPassword()), "secret");
    EXPECT_TRUE(info.getLogicalDBPassword().get().is_sensitive());
    EXPECT_EQ(info.getConnectType(), TRVDBConnectInfo::CONNECTTYPE_OPEN);
    EXPECT_EQ(info.getAccessMode(), TRVDBConnectInfo::ACCESSMODE_UPDATE);
    EXPECT_EQ(std::string(info.getCRLFileExtension().data()), ".crl");
    EXPECT_NE(info.getKRYAlgorithmFactory(), &factory);
    // One is the local factory, the other the duplicate the connect info holds. Temporaries made
    // on the way out of fileInfo must have given theirs back.
    EXPECT_EQ(alive, 2);
}

TEST(DBConnectInfo, NullFactoryHoldsADuplicateOfTheDefault)
{
    TRVDBConnectInfo::FILE info = fileInfo("pw", nullptr);
    ASSERT_NE(info.getKRYAlgorithmFactory(), nullptr);
    // A different address but the same instance name below: the info owns a factory of the
    // default's class and never hands out the shared default itself.
    EXPECT_NE(info.getKRYAlgorithmFactory(), TRVKRYUtility::getDefaultAlgorithmFactory());
    EXPECT_EQ(info.getKRYAlgorithmFactory()->getInstanceName(),
              TRVKRYUtility::getDefaultAlgorithmFactory()->getInstanceName());
}

TEST(DBConnectInfo, CopiesShareThePasswordButNotTheFactory)
{
    int alive = 0;
    CountedFactory factory(alive);
    // Once the temporary is gone, the local factory and the source's are alive; duplicate() then
    // adds the copy's, which makes three.
    std::unique_ptr<TRVDBConnectInfo::FILE> source(new TRVDBConnectInfo::FILE(fileInfo("old", &factory)));
    std::unique_ptr<TRVDBConnectInfo::OBJECT> copy(source->duplicate());
    EXPECT_EQ(alive, 3);
    // Equal addresses prove that the copy holds the same password bytes, not equal ones elsewhere.
    // Sharing works only because a setter gives its own info a new buffer, as the check for "old"
    // in the copy shows later.
    EXPECT_EQ(copy->getLogicalDBPassword().getValue(), source->getLogicalDBPassword().getValue());
    EXPECT_NE(copy->getKRYAlgorithmFactory(), source->getKRYAlgorithmFactory());

    source->setLogicalDBPassword(view(""));   // empty input changes nothing
    EXPECT_EQ(text(source->getLogicalDBPassword()), "old");
    source->setLogicalDBPassword(view("new"));
    EXPECT_EQ(text(source->getLogicalDBPassword()), "new");
    EXPECT_TRUE(source->getLogicalDBPassword().get().is_sensitive());
    EXPECT_EQ(text(copy->getLogicalDBPassword()), "old");

    // Takes the source's factory along, from 3 to 2. The copy's factory must not depend on it, so
    // it is used once more to make a duplicate, back to 3.
    source.reset();
    EXPECT_EQ(alive, 2);
    std::unique_ptr<TRVKRYAlgorithmFactory> usable(copy->getKRYAlgorithmFactory()->duplicate());
    EXPECT_EQ(alive, 3);
    // The copy is held as an OBJECT, so this shows that duplicate() kept the concrete class.
    EXPECT_TRUE(copy->isKindOf("TRVDBConnectInfo::FILE"));
}

TEST(DBConnectInfo, AssignmentAndTheHeldFactory)
{
    int alive = 0;
    CountedFactory factory(alive);
    TRVDBConnectInfo::FILE a = fileInfo("a", &factory);
    TRVDBConnectInfo::FILE b("/other", view("b"), TRVDBConnectInfo::CONNECTTYPE_CREATE,
                             TRVDBConnectInfo::ACCESSMODE_READONLY, &factory, ".x", ".y", ".z");
    // Self-assignment must not release the password or the factory before reading them.
    a = a;
    EXPECT_EQ(text(a.getLogicalDBPassword()), "a");
    a.setKRYAlgorithmFactory(a.getKRYAlgorithmFactory());   // its own factory: duplicated before it goes
    // The local factory, a's and b's: a's former factory was freed after its duplicate was made,
    // so the count stands still.
    EXPECT_EQ(alive, 3);
    a = b;
    EXPECT_EQ(text(a.getLogicalDBPassword()), "b");
    EXPECT_EQ(a.getConnectType(), TRVDBConnectInfo::CONNECTTYPE_CREATE);
    EXPECT_EQ(a.getAccessMode(), TRVDBConnectInfo::ACCESSMODE_READONLY);
    EXPECT_EQ(std::string(a.getKeyFileExtension().data()), ".x");
    EXPECT_NE(a.getKRYAlgorithmFactory(), b.getKRYAlgorithmFactory());
    // Assignment frees a's factory and duplicates b's, so the total stays at three, and the two
    // infos never point to the same one.
    EXPECT_EQ(alive, 3);
}

TEST(ConnectInfoIdentity, FileAndLDAP)
{
    TRVDBConnectInfo::FILE file = fileInfo("pw", nullptr);
    TRVDIRConnectInfo::LDAP ldap("ldap.example", 389, "", view(""), TRVDIRConnectInfo::LDAPVERSION_3,
                                 TRVDIRConnectInfo::ERRORLEVEL_IGNORE_ALL);
    EXPECT_TRUE(file.isKindOf("TRVDBConnectInfo::FILE"));
    EXPECT_TRUE(file.isKindOf("TRVDBConnectInfo::OBJECT"));
    // The manager that takes these infos is a related class but no base of theirs, so its name has
    // to be refused.
    EXPECT_FALSE(file.isKindOf("TRVDBManager"));
    EXPECT_EQ(file.getInstanceName(), TRVString("TRVDBConnectInfo::FILE"));
    EXPECT_TRUE(ldap.isKindOf("TRVDIRConnectInfo::LDAP"));
    EXPECT_TRUE(ldap.isKindOf("TRVDIRConnectInfo::OBJECT"));
    EXPECT_FALSE(ldap.isKindOf("TRVDIRManager"));
    EXPECT_EQ(ldap.getInstanceName(), TRVString("TRVDIRConnectInfo::LDAP"));
    EXPECT_EQ(TRVDBManager::getClassName(), TRVString("TRVDBManager"));
    EXPECT_EQ(TRVDIRManager::getClassName(), TRVString("TRVDIRManager"));
}

TEST(DIRConnectInfo, ValueSemantics)
{
    TRVDIRConnectInfo::LDAP source("ldap.example", 636, "cn=admin", view("bind"), TRVDIRConnectInfo::LDAPVERSION_2,
                                   TRVDIRConnectInfo::ERRORLEVEL_IGNORE_NO_SUCH_OBJECT);
    EXPECT_TRUE(source.getUserPassword().get().is_sensitive());
    std::unique_ptr<TRVDIRConnectInfo::OBJECT> copy(source.duplicate());
    // duplicate() returns the base type; the port, DN and version are reachable only through the
    // concrete class, which the source is known to have.
    auto& ldap = static_cast<TRVDIRConnectInfo::LDAP&>(*copy);
    EXPECT_EQ(ldap.getPort(), 636);
    EXPECT_EQ(std::string(ldap.getUserDN().data()), "cn=admin");
    EXPECT_EQ(ldap.getLDAPVersion(), TRVDIRConnectInfo::LDAPVERSION_2);
    EXPECT_EQ(ldap.getLDAPErrorLevel(), TRVDIRConnectInfo::ERRORLEVEL_IGNORE_NO_SUCH_OBJECT);
    EXPECT_EQ(ldap.getUserPassword().getValue(), source.getUserPassword().getValue());

    source = source;
    // Empty input leaves "bind" in place, as with the key database's password; only the non-empty
    // one below replaces it, and the copy keeps "bind" even then.
    source.setUserPassword(view(""));
    EXPECT_EQ(text(source.getUserPassword()), "bind");
    source.setUserPassword(view("changed"));
    EXPECT_EQ(text(source.getUserPassword()), "changed");
    EXPECT_EQ(text(ldap.getUserPassword()), "bind");

    // Differs from the source in every constructor argument, so a field that assignment forgot
    // would keep its old value and show up below, for example port 1 instead of 636.
    TRVDIRConnectInfo::LDAP other("h", 1, "", view("x"), TRVDIRConnectInfo::LDAPVERSION_3,
                                  TRVDIRConnectInfo::ERRORLEVEL_STRICT);
    other = source;
    EXPECT_EQ(other.getPort(), 636);
    EXPECT_EQ(std::string(other.getHost().data()), "ldap.example");
    EXPECT_EQ(other.getLDAPVersion(), TRVDIRConnectInfo::LDAPVERSION_2);
    EXPECT_EQ(text(other.getUserPassword()), "changed");
}

}  // namespace
