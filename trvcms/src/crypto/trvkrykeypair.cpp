/*
 * Keeps a public and a private key together in one heap object that each pair owns alone, copying
 * them through TRVKRYKey's own copy operations.
 */
#include "trvkrykeypair.h"

class TRVKRYKeyPairImpl
{
public:
    TRVKRYKey m_publicKey;
    TRVKRYKey m_privateKey;
};

TRVKRYKeyPair::TRVKRYKeyPair()
    : m_impl(new TRVKRYKeyPairImpl)
{
}

TRVKRYKeyPair::TRVKRYKeyPair(const TRVKRYKey& publicKey, const TRVKRYKey& privateKey)
    : m_impl(new TRVKRYKeyPairImpl)
{
    setPublicKey(publicKey);
    setPrivateKey(privateKey);
}

TRVKRYKeyPair::TRVKRYKeyPair(const TRVKRYKeyPair& other)
    : m_impl(new TRVKRYKeyPairImpl(*other.m_impl))
{
}

TRVKRYKeyPair::~TRVKRYKeyPair()
{
    delete m_impl;
}

TRVKRYKeyPair& TRVKRYKeyPair::operator=(const TRVKRYKeyPair& other)
{
    // Assigning through the setters keeps m_impl, so references obtained earlier from the getters
    // stay valid and show the new keys.
    if (this != &other) {
        setPublicKey(other.getPublicKey());
        setPrivateKey(other.getPrivateKey());
    }
    return *this;
}

const TRVKRYKey& TRVKRYKeyPair::getPublicKey() const
{
    return m_impl->m_publicKey;
}

const TRVKRYKey& TRVKRYKeyPair::getPrivateKey() const
{
    return m_impl->m_privateKey;
}

// The key is stored as given; its type is not compared with its role.
void TRVKRYKeyPair::setPublicKey(const TRVKRYKey& publicKey)
{
    m_impl->m_publicKey = publicKey;
}

void TRVKRYKeyPair::setPrivateKey(const TRVKRYKey& privateKey)
{
    m_impl->m_privateKey = privateKey;
}
