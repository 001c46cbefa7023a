// Class identity of the toolkit's polymorphic classes: a static getClassName,
// a virtual getInstanceName naming the most derived class, and a virtual
// isKindOf that accepts the class's own name and whatever its base accepts.
// Plug-in factories rely on isKindOf to check the untyped argument they get.
#ifndef TRVCLASSIDENTITY_H
#define TRVCLASSIDENTITY_H

#include "trvbase.h"
#include "trvstring.h"

// Inside the body of a class that starts an identity chain.
#define TRV_DECLARE_ROOT_IDENTITY()                         \
    static TRVString getClassName();                        \
    virtual bool isKindOf(const TRVString& name) const;     \
    virtual TRVString getInstanceName() const

// Inside the body of a class that extends its base's identity chain.
#define TRV_DECLARE_IDENTITY()                              \
    static TRVString getClassName();                        \
    bool isKindOf(const TRVString& name) const override;    \
    TRVString getInstanceName() const override

#define TRV_DEFINE_IDENTITY_NAME(Class, Name)               \
    TRVString Class::getClassName()                         \
    {                                                       \
        return TRVString(Name);                             \
    }                                                       \
    TRVString Class::getInstanceName() const                \
    {                                                       \
        return getClassName();                              \
    }

// In the source unit of a class declared with TRV_DECLARE_ROOT_IDENTITY.
#define TRV_DEFINE_ROOT_IDENTITY(Class, Name)               \
    TRV_DEFINE_IDENTITY_NAME(Class, Name)                   \
    bool Class::isKindOf(const TRVString& name) const       \
    {                                                       \
        return name.compare(Name) == 0;                     \
    }

// In the source unit of a class declared with TRV_DECLARE_IDENTITY.
#define TRV_DEFINE_IDENTITY(Class, Base, Name)              \
    TRV_DEFINE_IDENTITY_NAME(Class, Name)                   \
    bool Class::isKindOf(const TRVString& name) const       \
    {                                                       \
        return name.compare(Name) == 0 || Base::isKindOf(name); \
    }

#endif
