/*
 * Keeps OpenSSL key contexts from finished verifications in one process-wide list, so a later
 * verification with the same key and way can reuse one. take() hands a context to the caller and
 * forgets it, while give() puts it back at the young end. A single mutex guards the list, and
 * whatever is still listed at destruction is freed.
 */
#include "kitverifycontextpool.h"

#include <deque>
#include <mutex>

namespace kit {

namespace {

struct Idle {
    const EVP_PKEY* key;
    const void* way;
    EVP_PKEY_CTX* context;
};

class Pool {
public:
    ~Pool()
    {
        for (const Idle& idle : m_idle)
            EVP_PKEY_CTX_free(idle.context);
    }

    EVP_PKEY_CTX* take(const EVP_PKEY* key, const void* way)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it)
            if (it->key == key && it->way == way) {
                EVP_PKEY_CTX* context = it->context;
                // A reverse iterator's base() lies one element further on, so stepping first makes
                // it name the match itself.
                m_idle.erase(std::next(it).base());
                return context;
            }
        return nullptr;
    }

    void give(const EVP_PKEY* key, const void* way, EVP_PKEY_CTX* context)
    {
        EVP_PKEY_CTX* dropped = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_idle.size() >= VerifyContextPool::MAX_IDLE) {
                dropped = m_idle.front().context;
                m_idle.pop_front();
            }
            m_idle.push_back(Idle {key, way, context});
        }
        // Freed after the lock is released; with nothing dropped this is a free of null, which
        // OpenSSL ignores.
        EVP_PKEY_CTX_free(dropped);
    }

    size_t size()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_idle.size();
    }

private:
    std::mutex m_mutex;
    std::deque<Idle> m_idle;
};

Pool& pool()
{
    static Pool kept;
    return kept;
}

} // namespace

EVP_PKEY_CTX* VerifyContextPool::take(const EVP_PKEY* key, const void* way)
{
    return pool().take(key, way);
}

void VerifyContextPool::give(const EVP_PKEY* key, const void* way, EVP_PKEY_CTX* context)
{
    pool().give(key, way, context);
}

size_t VerifyContextPool::size()
{
    return pool().size();
}

} // namespace kit
