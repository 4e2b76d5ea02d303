//===- value_text_test.cpp - text values to typed columns -----------------===//
#include "kvrb/ValueText.h"

#include "kvrb/Identity.h"

#include "Graph.h"
#include "Properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kvr::PropertyKind;

// Checks how text cells become typed property values: the kind chosen for one text, the kind a
// whole column settles on, what a column of declared kind refuses, and what appending one column
// to another does. The column tests add cells by row number. Where stored values matter,
// storeColumn writes the column to a property of a new graph and reads back its type and texts, so
// expectations cover what the graph holds. Kinds are compared by type name, which keeps failures
// readable.
const char *nameOf(PropertyKind k) { return kvr::propertyType(k).name; }

// The integer cases sit at the range limits: 2147483648 is one more than a 32-bit int holds, so it
// is Long, while twenty nines exceed 64 bits as well and stay String instead of becoming a rounded
// Double. An exponent makes a whole number such as 1e5 a Double.
TEST(ValueText, KindOfOneText) {
  struct Case {
    const char *text;
    PropertyKind kind;
  } cases[] = {
      {"0", PropertyKind::Int},          {"-2147483648", PropertyKind::Int}, {"2147483648", PropertyKind::Long},
      {"+5", PropertyKind::Int},         {" 7 ", PropertyKind::Int},         {"007", PropertyKind::Int},
      {"True", PropertyKind::Bool},      {"FALSE", PropertyKind::Bool},      {"yes", PropertyKind::String},
      {"1.5", PropertyKind::Double},     {"-0.0", PropertyKind::Double},     {"1e300", PropertyKind::Double},
      {"NaN", PropertyKind::Double},     {"-inf", PropertyKind::Double},     {"Infinity", PropertyKind::Double},
      {"99999999999999999999", PropertyKind::String},                        {"1.5.2", PropertyKind::String},
      {"-99999999999999999999", PropertyKind::String},                       {"1e5", PropertyKind::Double},
      {"0x10", PropertyKind::String},    {"1,5", PropertyKind::String},      {"--1", PropertyKind::String},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(nameOf(c.kind), nameOf(kvrb::valuetext::kindOf(c.text)));
  }
}

/// A column of `cells` read into a node property of a new graph with a node
/// a row: the property's type and each node's text ("-" for no value).
struct Stored {
  std::string type;
  std::vector<std::string> values;
};

Stored storeColumn(kvrb::ValueColumn &column, std::size_t rows) {
  std::unique_ptr<kvr::Graph> g = kvr::newGraph();
  g->addNodes(static_cast<unsigned int>(rows));
  kvr::PropertyInterface *p = g->addLocalProperty("p", nameOf(column.kind()));
  // The graph is new, so its nodes have ids 0 to rows - 1 and row i belongs to node i.
  std::vector<unsigned int> ids(rows);
  for (std::size_t i = 0; i < rows; ++i)
    ids[i] = static_cast<unsigned int>(i);
  kvrb::identity::PresenceRecord record;
  column.store(*p, kvrb::identity::Side::Nodes, ids.data(), rows, rows, record);
  // lacking is given the property and not the record, so the record has to be written to the graph
  // before that call.
  record.store(*g);
  const std::vector<unsigned int> lacking = kvrb::identity::lacking(*p, kvrb::identity::Side::Nodes);
  Stored s{p->getPropertyTypeName(), {}};
  for (std::size_t i = 0; i < rows; ++i) {
    // A node without a value still reads as some text, so presence must be asked separately: the
    // cells "0" and "" in an int column have to come back as "0" and "-".
    const bool none = std::find(lacking.begin(), lacking.end(), i) != lacking.end();
    s.values.push_back(none ? "-" : p->getNodeStringValue(kvr::node(static_cast<unsigned int>(i))));
  }
  return s;
}

// Widening must not lose the original text. 12345678901234567 has no exact double, yet it must
// survive unchanged when 0.5 and then y turn the column into strings. Likewise -0.0 reads back as
// -0 from a double column but as -0.0 from a string one.
TEST(ValueText, ColumnsTakeTheNarrowestKindOfAllTheirValues) {
  struct Case {
    const char *what;
    std::vector<std::string> cells;
    const char *type;
    std::vector<std::string> values;
  } cases[] = {
      {"ints", {"1", "-2"}, "int", {"1", "-2"}},
      {"int then long", {"1", "5000000000"}, "long", {"1", "5000000000"}},
      {"int then double", {"1", "2.5"}, "double", {"1", "2.5"}},
      {"bools", {"true", "FALSE"}, "bool", {"true", "false"}},
      {"bool and int", {"true", "1"}, "string", {"true", "1"}},
      {"numbers keep their text in a string column", {"1.50", "007", "+3", "-0.0", "NaN", "x"}, "string",
       {"1.50", "007", "+3", "-0.0", "NaN", "x"}},
      {"a wide integer then a double then text", {"12345678901234567", "0.5", "y"}, "string",
       {"12345678901234567", "0.5", "y"}},
      {"empty is no value", {"", "3", ""}, "int", {"-", "3", "-"}},
      {"blank is no value", {" ", "3", "\t "}, "int", {"-", "3", "-"}},
      {"no value at all", {"", ""}, "string", {"-", "-"}},
      {"zero is a value", {"0", ""}, "int", {"0", "-"}},
      {"nan and minus zero", {"nan", "-0.0", "1"}, "double", {"nan", "-0", "1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kvrb::ValueColumn column;
    for (std::size_t r = 0; r < c.cells.size(); ++r)
      ASSERT_TRUE(column.add(r, c.cells[r]));
    Stored s = storeColumn(column, c.cells.size());
    EXPECT_EQ(c.type, s.type);
    EXPECT_EQ(c.values, s.values);
  }
}

TEST(ValueText, DeclaredColumnsRefuseWhatDoesNotFit) {
  struct Case {
    PropertyKind kind;
    const char *text;
    bool fits;
  } cases[] = {
      {PropertyKind::Int, "2.5", false},      {PropertyKind::Int, "5000000000", false},
      {PropertyKind::Long, "5000000000", true}, {PropertyKind::Bool, "yes", false},
      {PropertyKind::Bool, "True", true},     {PropertyKind::Double, "abc", false},
      {PropertyKind::Double, "7", true},      {PropertyKind::String, "007", true},
      {PropertyKind::Color, "(1,2,3,4)", true}, {PropertyKind::Color, "red", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.kind)) + " " + c.text);
    kvrb::ValueColumn column(c.kind, kvrb::identity::Side::Nodes);
    EXPECT_EQ(c.fits, column.add(0, c.text));
    // A refused text must leave its row without a value.
    EXPECT_EQ(c.fits, column.has(0));
    // An empty cell is accepted under every declared kind here, String included, but sets no
    // value; a true result from add therefore doesn't mean the row has one.
    EXPECT_TRUE(column.add(1, ""));
    EXPECT_FALSE(column.has(1));
  }
}

TEST(ValueText, AppendedColumnsWidenToEachOther) {
  struct Case {
    const char *what;
    std::vector<std::string> first, second;
    const char *type;
    std::vector<std::string> values;
  } cases[] = {
      {"int and double", {"1", ""}, {"2.5"}, "double", {"1", "-", "2.5"}},
      {"empty and int", {"", ""}, {"4"}, "int", {"-", "-", "4"}},
      {"double and text", {"1.50"}, {"", "x"}, "string", {"1.50", "-", "x"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kvrb::ValueColumn a, b;
    for (std::size_t r = 0; r < c.first.size(); ++r)
      ASSERT_TRUE(a.add(r, c.first[r]));
    for (std::size_t r = 0; r < c.second.size(); ++r)
      ASSERT_TRUE(b.add(r, c.second[r]));
    // The second argument is the row where b's row 0 lands: with {"1", ""} first, 2.5 goes to row
    // 2 and the int column widens to double.
    a.append(std::move(b), c.first.size());
    Stored s = storeColumn(a, c.first.size() + c.second.size());
    EXPECT_EQ(c.type, s.type);
    EXPECT_EQ(c.values, s.values);
  }
}

TEST(ValueText, AppendedRowsKeepTheirPresence) {
  // Offsets on and off the bitmap's words, columns of up to three words.
  for (std::size_t before : {0, 1, 63, 64, 65, 127, 200})
    for (std::size_t offset : {before, before + 1, before + 64})
      for (std::size_t rows : {1, 63, 64, 65, 130}) {
        SCOPED_TRACE(std::to_string(before) + " rows, then " + std::to_string(rows) + " at " + std::to_string(offset));
        kvrb::ValueColumn a, b;
        // Odd rows have values here and every third row in b, so a bit shifted to the wrong row
        // shows up.
        for (std::size_t r = 0; r < before; ++r)
          ASSERT_TRUE(a.add(r, r % 2 ? "1" : ""));
        for (std::size_t r = 0; r < rows; ++r)
          ASSERT_TRUE(b.add(r, r % 3 ? "" : "2"));
        a.append(std::move(b), offset);
        // An offset beyond the rows of a leaves a gap that counts as rows without values: 1 row,
        // then 63 at 65, gives 128 rows, with row 65 set from b's row 0 and row 68 from its row 3.
        ASSERT_EQ(offset + rows, a.rows());
        // Reading 70 rows past the end, more than a 64-bit word, catches stray presence bits
        // there.
        for (std::size_t r = 0; r < a.rows() + 70; ++r)
          ASSERT_EQ(r < before ? r % 2 == 1 : r >= offset && r < offset + rows && (r - offset) % 3 == 0, a.has(r)) << r;
      }
}

} // namespace
