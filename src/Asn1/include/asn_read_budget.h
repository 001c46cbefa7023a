/*
 * asn_read_budget: what one read may make the runtime hold.
 *
 * Hostile input can be shaped so that a few bytes make many objects (a list
 * of two-byte empty elements, each element a record with all its members).
 * The outermost read of a thread holds a budget of
 *     ASN_READ_COST_FACTOR * (bytes given to it) + ASN_READ_COST_CONSTANT
 * and every heap block the runtime takes while it runs (objects made with
 * new, child tables, buffers, arc arrays, the C-level readers' results) is
 * charged against it, each block the runtime gives back credited.  Once
 * what is held passes the budget, each element that ends gives
 * ASN_INVALID_ENCODING, lists stop making elements, and the outermost read
 * fails with that code (cursor unchanged).  Only the one step that passed
 * the budget (one list element made, one value's bytes) goes beyond it.
 *
 * Blocks handed to the caller to free (the C-level readers') are never
 * credited.  Reads started inside another one (a hook decoding a value of
 * its own) share the outer budget.
 *
 * The factor is measured (what a read holds per input byte, as this budget
 * counts it): the benchmark CRLs 30, the Mozilla roots, the fixtures and
 * the PKITS certificates and CRLs at most 21; the X.509 records' cheapest
 * valid elements up to 107 (extensions with one-byte identifiers and empty
 * values); lists of GeneralNames, 2.4 KB a name, 417 for IPv4 addresses
 * (6 bytes each), the heaviest plausible valid shape.  What it refuses:
 * lists of empty or one-character names (over 800) and records of only
 * absent members made by "30 00".
 */
#ifndef ASN_READ_BUDGET_H
#define ASN_READ_BUDGET_H

#include <atomic>
#include <climits>

const unsigned long ASN_READ_COST_FACTOR = 512;
const unsigned long ASN_READ_COST_CONSTANT = 64 * 1024;
// What each heap block is charged beyond its size (the C library's header
// and rounding).
const unsigned long ASN_READ_BLOCK_OVERHEAD = 24;

/*
 * charge, credit and exhausted run for every object, table and buffer the
 * runtime makes or frees, so their common cases are inline: while no read
 * runs anywhere in the process (for exhausted: no read's budget is spent)
 * they read one shared counter and return; otherwise they make one access
 * to the thread's state.  The state is one pointer in general-dynamic TLS:
 * other libraries' inline code reaches it, so it is exported (a hidden one,
 * local-dynamic, would cost the same one __tls_get_addr call per function),
 * and unlike initial-exec it cannot fail when the core library is loaded
 * late by dlopen, as plug-ins and the JNI library load it.
 */
class asn_read_budget {
public:
    // Becomes this thread's budget for a read over `input_length` bytes,
    // unless a read is already under way (then this one only watches).
    explicit asn_read_budget(unsigned long input_length)
        : m_limit(0), m_fast_top(0), m_held(0), m_peak(0), m_outermost(false), m_exhausted(false)
    {
        if (!any_read_running() || !s_running)
            begin(input_length);
    }
    // The same, for a read that its caller knows to run within another
    // read of this thread (an element of a composite being read): it only
    // watches, without looking the thread's budget up.
    asn_read_budget(unsigned long input_length, bool within_read)
        : m_limit(0), m_fast_top(0), m_held(0), m_peak(0), m_outermost(false), m_exhausted(false)
    {
        if (!within_read && (!any_read_running() || !s_running))
            begin(input_length);
    }
    ~asn_read_budget()
    {
        if (m_outermost)
            end();
    }
    asn_read_budget(const asn_read_budget&) = delete;
    asn_read_budget& operator=(const asn_read_budget&) = delete;

    // The limit a read over n bytes has.
    static unsigned long limit_for(unsigned long n);

    // A block of n bytes taken or given back by the runtime; outside a
    // read, nothing.
    static void charge(unsigned long n)
    {
        if (!any_read_running())
            return;
        asn_read_budget* budget = s_running;
        if (!budget)
            return;
        // Far below the limit and with no sum near overflow, the block only
        // adds to what is held (the exact rule is in charge_near_limit).
        if (n <= kFastBlock && budget->m_held <= budget->m_fast_top - static_cast<long>(n)) {
            budget->m_held += static_cast<long>(n + ASN_READ_BLOCK_OVERHEAD);
            if (budget->m_held > budget->m_peak)
                budget->m_peak = budget->m_held;
            return;
        }
        budget->charge_near_limit(n);
    }
    static void credit(unsigned long n)
    {
        if (!any_read_running())
            return;
        asn_read_budget* budget = s_running;
        if (!budget || n >= static_cast<unsigned long>(LONG_MAX) / 2)
            return;
        budget->m_held -= static_cast<long>(n + ASN_READ_BLOCK_OVERHEAD);
    }
    // The running read's budget is spent.
    static bool exhausted()
    {
        if (s_spent_reads.load(std::memory_order_relaxed) == 0)
            return false;
        const asn_read_budget* budget = s_running;
        return budget && budget->m_exhausted;
    }

    // This object holds the thread's budget (the outermost read).
    bool outermost() const { return m_outermost; }
    // The most the outermost read has held at once so far.
    unsigned long peak() const { return static_cast<unsigned long>(m_peak); }
    // The result an outermost read gives: its own, or ASN_INVALID_ENCODING
    // when the budget was spent.
    int result(int rc) const;

private:
    // Blocks up to this size take the inline path.
    static const unsigned long kFastBlock = 1UL << 32;

    static bool any_read_running() { return s_reads_running.load(std::memory_order_relaxed) != 0; }
    void begin(unsigned long input_length);
    void end();
    void charge_near_limit(unsigned long n);
    void spend();

    // The outermost read of this thread, held on its stack.
    static __thread asn_read_budget* s_running;
    // Outermost reads under way on all threads.  A thread sees its own
    // changes in order, so a zero read here means none of its own runs.
    alignas(64) static std::atomic<unsigned> s_reads_running;
    // Those of them whose budget is spent (hostile input only).
    static std::atomic<unsigned> s_spent_reads;

    unsigned long m_limit;
    // What m_held may reach on the inline path: the limit, kept well away
    // from overflow, less one block's overhead.
    long m_fast_top;
    long m_held;   // below zero when the read freed blocks made before it
    long m_peak;   // never below zero
    bool m_outermost;
    bool m_exhausted;
};

#endif
