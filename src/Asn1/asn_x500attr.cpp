/*
 * Translates attribute type names to object identifiers and back through one table, and compares
 * strings with a tolerant treatment of spaces. attr_lookup tries the text as a keyword first and
 * as a dotted number second, and also hands out a matching rule; attr_name_of searches the same
 * table by identifier. The exact and case-ignoring comparisons share one loop, match, and differ
 * only in the folding function passed to it. attr_lookup itself relies on the exact comparison to
 * find keywords.
 */
#include "asn_x500attr.h"

#include "asn_convert.h"

#include <cstring>

namespace {

const unsigned long kArcsC[] = {2, 5, 4, 6};
const unsigned long kArcsO[] = {2, 5, 4, 10};
const unsigned long kArcsOU[] = {2, 5, 4, 11};
const unsigned long kArcsCN[] = {2, 5, 4, 3};
const unsigned long kArcsL[] = {2, 5, 4, 7};
const unsigned long kArcsST[] = {2, 5, 4, 8};
const unsigned long kArcsT[] = {2, 5, 4, 12};
const unsigned long kArcsPC[] = {2, 5, 4, 17};
const unsigned long kArcsMAIL[] = {1, 2, 840, 113549, 1, 9, 1};

// Taking the array by reference lets the compiler supply the arc count, so it cannot disagree with
// the array. The result points at the array and does not copy it, so the array must live as long.
template <size_t N>
constexpr attr_oid_t arcs(const unsigned long (&a)[N])
{
    return attr_oid_t{a, static_cast<unsigned>(N)};
}

typedef unsigned char (*fold_t)(unsigned char);

unsigned char same(unsigned char c)
{
    return c;
}

// Gives 1 for equal and 0 otherwise. Leading spaces are skipped and an inner run of spaces matches
// a run of another length: "A  B" equals "A B", but "AB" does not, because a run on one side needs
// a run on the other.
int match(const unsigned char* a, unsigned long n, const unsigned char* b, unsigned long m,
          fold_t fold)
{
    unsigned long i = 0, j = 0;
    while (i < n && a[i] == ' ')
        ++i;
    while (j < m && b[j] == ' ')
        ++j;
    while (i < n && j < m) {
        bool runA = false, runB = false;
        for (; i < n && a[i] == ' '; ++i)
            runA = true;
        for (; j < m && b[j] == ' '; ++j)
            runB = true;
        // Both texts ended in spaces; the lengths of the two runs do not matter.
        if (i == n && j == m)
            return 1;
        if (runA != runB || i == n || j == m)
            return 0;
        if (fold(a[i]) != fold(b[j]))
            return 0;
        ++i;
        ++j;
    }
    return i == n && j == m ? 1 : 0;
}

// A null string counts as empty.
unsigned long cLength(const unsigned char* s)
{
    return s ? strlen(reinterpret_cast<const char*>(s)) : 0;
}

}  // namespace

const char* const attrName_C = "C";
const char* const attrName_O = "O";
const char* const attrName_OU = "OU";
const char* const attrName_CN = "CN";
const char* const attrName_L = "L";
const char* const attrName_ST = "ST";
const char* const attrName_T = "T";
const char* const attrName_PC = "PC";
const char* const attrName_MAIL = "MAIL";
const attr_oid_t attrOid_C = arcs(kArcsC);
const attr_oid_t attrOid_O = arcs(kArcsO);
const attr_oid_t attrOid_OU = arcs(kArcsOU);
const attr_oid_t attrOid_CN = arcs(kArcsCN);
const attr_oid_t attrOid_L = arcs(kArcsL);
const attr_oid_t attrOid_ST = arcs(kArcsST);
const attr_oid_t attrOid_T = arcs(kArcsT);
const attr_oid_t attrOid_PC = arcs(kArcsPC);
const attr_oid_t attrOid_MAIL = arcs(kArcsMAIL);

// A row with a null name ends the search in both lookup functions, so a new entry has to stand
// before the null rows.
const attr_entry_t attr_table[max_attrs] = {
    {"C", &attrOid_C, 1},   {"O", &attrOid_O, 0},   {"OU", &attrOid_OU, 0},
    {"CN", &attrOid_CN, 0}, {"L", &attrOid_L, 0},   {"ST", &attrOid_ST, 0},
    {"T", &attrOid_T, 0},   {"PC", &attrOid_PC, 0}, {"MAIL", &attrOid_MAIL, 0},
    {nullptr, nullptr, 0},  {nullptr, nullptr, 0},  {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},  {nullptr, nullptr, 0},  {nullptr, nullptr, 0},
};

// Keywords are case-sensitive: "CN" is found in the table, while "cn" falls through to the number
// parser and fails there on its first letter.
int attr_lookup(r_buffer_t& name, unsigned char oid_separator, asn_oid& oid, match_t& match)
{
    if (name.length == 0)
        return ASN_X500_OID_SYNTAX_ERROR;
    for (const attr_entry_t& row : attr_table) {
        if (row.attrName == nullptr)
            break;
        if (caseExactMatch_IA5(name, reinterpret_cast<const unsigned char*>(row.attrName))) {
            oid.set_value(row.attrOid->arcs, row.attrOid->count);
            match = row.attrMatch;
            return 0;
        }
    }
    oid.empty();
    unsigned long arc = 0;
    for (unsigned long i = 0; i <= name.length; ++i) {
        if (i == name.length || name.data[i] == oid_separator) {
            oid.append_subident(arc);
            arc = 0;
        } else if (name.data[i] >= '0' && name.data[i] <= '9') {
            arc = arc * 10 + (name.data[i] - '0');
        } else {
            // Arcs appended so far are dropped, so a syntax error does not leave a partial
            // identifier.
            oid.empty();
            return ASN_X500_OID_SYNTAX_ERROR;
        }
    }
    match = 1;
    return 0;
}

// Null means that the type has no row, so callers must be ready for it.
const char* attr_name_of(const asn_oid& oid)
{
    for (const attr_entry_t& row : attr_table) {
        if (row.attrName == nullptr)
            break;
        if (oid.is_equal(row.attrOid->arcs, row.attrOid->count))
            return row.attrName;
    }
    return nullptr;
}

int caseExactMatch_IA5(r_buffer_t& a, r_buffer_t& b)
{
    return match(a.data, a.length, b.data, b.length, same);
}

int caseExactMatch_IA5(r_buffer_t& a, const unsigned char* b)
{
    return match(a.data, a.length, b, cLength(b), same);
}

int caseIgnoreMatch_IA5(r_buffer_t& a, r_buffer_t& b)
{
    return match(a.data, a.length, b.data, b.length, toupper_IA5);
}

int caseIgnoreMatch_IA5(r_buffer_t& a, const unsigned char* b)
{
    return match(a.data, a.length, b, cLength(b), toupper_IA5);
}
