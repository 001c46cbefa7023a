// The 44 named OIDs against the table made with openssl asn1parse -genstr.
#include "trvasnoid.h"

#include "asn_oid.h"
#include "fixturefile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Compares the arc arrays that TRVASNOID::getValue hands out with a text fixture of 44 rows. Each
// row is parsed into a type number, a name, the dotted form and the DER in hex. The tests check
// the arcs as text, their encoding through asn_oid, the refusal of unknown types, and a few array
// sizes and enum properties.
struct OIDRow {
    int type;
    std::string name, dotted, der;
};

std::vector<OIDRow> namedOIDTable()
{
    std::vector<OIDRow> rows;
    for (const std::string& line : fixture::readLines(fixture::path("x509/named-oids.txt"))) {
        std::istringstream in(line);
        OIDRow row;
        in >> row.type >> row.name >> row.dotted >> row.der;
        rows.push_back(row);
    }
    return rows;
}

std::string dotted(const TRVASNOID::arc_t* arcs, unsigned count)
{
    // The dot goes before each arc but the first, so {1, 2, 840} gives "1.2.840" and a count of 0
    // gives an empty string.
    std::string text;
    for (unsigned i = 0; i < count; ++i)
        text += (i ? "." : "") + std::to_string(arcs[i]);
    return text;
}

TEST(TRVASNOIDTable, EveryTypeHasTheArcsOpensslNamed)
{
    std::vector<OIDRow> rows = namedOIDTable();
    ASSERT_EQ(rows.size(), 44u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const OIDRow& row = rows[i];
        // The rows must stand in type order without gaps, from 1 in the first row to 44 in the
        // last.
        EXPECT_EQ(row.type, static_cast<int>(i + 1));
        const TRVASNOID::arc_t* arcs = nullptr;
        unsigned count = 0;
        ASSERT_TRUE(TRVASNOID::getValue(static_cast<TRVASNOID::Type>(row.type), arcs, count))
            << row.name;
        EXPECT_EQ(dotted(arcs, count), row.dotted) << row.name;
    }
}

TEST(TRVASNOIDTable, ArraysEncodeAsOpensslWritesThem)
{
    for (const OIDRow& row : namedOIDTable()) {
        const TRVASNOID::arc_t* arcs = nullptr;
        unsigned count = 0;
        ASSERT_TRUE(TRVASNOID::getValue(static_cast<TRVASNOID::Type>(row.type), arcs, count));
        asn_oid oid;
        ASSERT_EQ(oid.set_value(arcs, count), 0) << row.name;
        buffer_t der;
        ASSERT_EQ(oid.write(der), 0) << row.name;
        EXPECT_EQ(fixture::toHex(der.data, der.length), row.der) << row.name;
        EXPECT_TRUE(oid.is_equal(arcs, count)) << row.name;
    }
}

TEST(TRVASNOIDTable, TypeOutsideTheTableIsRefused)
{
    const TRVASNOID::arc_t* arcs = nullptr;
    // The 7 is a marker: together with the null pointer it shows that a refused lookup leaves both
    // outputs untouched. Types 0 and 45 lie just outside the valid range.
    unsigned count = 7;
    EXPECT_FALSE(TRVASNOID::getValue(static_cast<TRVASNOID::Type>(0), arcs, count));
    EXPECT_FALSE(TRVASNOID::getValue(static_cast<TRVASNOID::Type>(45), arcs, count));
    EXPECT_EQ(arcs, nullptr);
    EXPECT_EQ(count, 7u);
}

TEST(TRVASNOIDTable, ArrayLengthIsTheArcCount)
{
    EXPECT_EQ(std::size(TRVASNOID::VALUE_AuthorityInfoAccess), 9u);
    EXPECT_EQ(std::size(TRVASNOID::VALUE_DSA), 6u);
    EXPECT_EQ(std::size(TRVASNOID::VALUE_PBEWithSHA1And3DESCBC), 9u);
    EXPECT_EQ(TRVASNOID::SSLStepUpApproval, 43);
    EXPECT_EQ(sizeof(TRVASNOID::Type), 1u);
}

}  // namespace
