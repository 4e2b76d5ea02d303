//===- hostile_test.cpp - files the reader must refuse, and how -----------===//
#include "FileBuilder.h"
#include "ReadChecks.h"
#include "SmallFile.h"

#include "KvrbReader.h"

#include "DataSet.h"
#include "Handles.h"
#include "Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kvrbtest::FileBuilder;

// A file that differs from a good one in one field. `build` writes it and
// calls mark() just before the field the error must name; for faults found
// by the host's own value readers, where that reader stood when it stopped.
struct HostileCase {
  const char *name;
  // Gets an empty builder. Several builds stop right after the bad field, so the reader has to
  // refuse there: reading on would end in a truncation error at another offset.
  std::function<void(FileBuilder &)> build;
  const char *fragment; // null: a control case that must read
};

// SCOPED_TRACE(c) streams the case itself and needs this operator to compile.
std::ostream &operator<<(std::ostream &os, const HostileCase &c) { return os << c.name; }

// The node default and the edge default of an int property, 4 bytes each. They stand between the
// property's type and the count of its node values, so call this straight after property().
void intDefaults(FileBuilder &b) { b.u32(0).u32(0); }

// Rows follow the order of the format: header, edges, subgraphs, properties, attributes. header()
// takes the node count, the edge count and, if given, the major and minor version. A subgraph
// record is id, parent, then a counted list of node ranges and one of edge ranges, both ends
// included. Where a count is too large for the bytes left, the mark stands behind the count, since
// that is the offset the error names.
const std::vector<HostileCase> &hostileCases() {
  using kvr::INVALID_ID;
  // Static, because the reference handed out has to outlive the call.
  static const std::vector<HostileCase> cases = {
      {"control: the smallest file", [](FileBuilder &b) { b.header(0, 0).emptyTail(); }, nullptr},
      {"control: a minor version it does not know",
       [](FileBuilder &b) { b.header(1, 0, 1, 7).emptyTail(); }, nullptr},

      // ---- Header and edges
      {"empty file", [](FileBuilder &b) { b.mark(); }, "truncated magic number"},
      {"bad magic", [](FileBuilder &b) { b.mark().u32(0x22794C1C).u32(1).u32(0).u32(0); }, "not a .kvrb file"},
      {"major version 2",
       [](FileBuilder &b) { b.u32(0x22794C1B).mark().u8(2).u8(0).u8(0).u8(0).u32(0).u32(0).emptyTail(); },
       "format version 2"},
      {"header cut short", [](FileBuilder &b) { b.u32(0x22794C1B).u8(1).u8(0).u8(0).u8(0).u32(0).mark().u8(0); },
       "truncated edge count"},
      {"more edges than bytes",
       [](FileBuilder &b) { b.header(2, 1000).mark().edge(0, 1).emptyTail(); }, "edge record count 1000"},
      {"edge source out of range",
       [](FileBuilder &b) { b.header(2, 2).edge(0, 1).mark().edge(2, 0).emptyTail(); },
       "edge record 1 names node 2, but the file has 2 nodes"},
      {"edge target out of range",
       [](FileBuilder &b) { b.header(2, 1).u32(1).mark().u32(INVALID_ID).emptyTail(); },
       "edge record 0 names node 4294967295"},
      {"edges with no node at all",
       [](FileBuilder &b) { b.header(0, 1).mark().edge(0, 0).emptyTail(); }, "the file has 0 nodes"},

      // ---- Hierarchy
      {"subgraph count past the bytes",
       [](FileBuilder &b) { b.header(0, 0).u32(100).mark().u32(0).attributes(0); }, "subgraph record count 100"},
      {"subgraph with the root's id",
       [](FileBuilder &b) { b.header(0, 0).u32(1).mark().subgraph(0, 0, {}, {}).u32(0).attributes(0).attributes(0); },
       "has id 0, the root's id"},
      {"subgraph with the reserved id",
       [](FileBuilder &b) { b.header(0, 0).u32(1).mark().subgraph(INVALID_ID, 0, {}, {}).u32(0); },
       "which no graph may have"},
      {"subgraph id repeated",
       [](FileBuilder &b) { b.header(0, 0).u32(2).subgraph(5, 0, {}, {}).mark().subgraph(5, 0, {}, {}).u32(0); },
       "subgraph record 1 has id 5, which an earlier record has"},
      {"unknown parent",
       [](FileBuilder &b) { b.header(0, 0).u32(1).u32(3).mark().u32(7).u32(0).u32(0).u32(0); },
       "subgraph 3 names parent 7, which is neither the root (0) nor an earlier subgraph"},
      {"parent given by a later record",
       [](FileBuilder &b) { b.header(0, 0).u32(2).u32(1).mark().u32(2).u32(0).u32(0).subgraph(2, 0, {}, {}); },
       "subgraph 1 names parent 2"},
      {"range first above last",
       [](FileBuilder &b) { b.header(5, 0).u32(1).u32(1).u32(0).u32(1).mark().u32(3).u32(1).u32(0); },
       "node range 0 of subgraph 1 runs from 3 down to 1"},
      {"node range past the node count",
       [](FileBuilder &b) { b.header(5, 0).u32(1).u32(1).u32(0).u32(2).u32(0).u32(0).u32(3).mark().u32(5).u32(0); },
       "node range 1 of subgraph 1 ends at node 5, but the file has 5 nodes"},
      {"edge range past the edge count",
       [](FileBuilder &b) {
         b.header(2, 1).edge(0, 1).u32(1).u32(1).u32(0).ranges({{0, 1}}).u32(1).u32(0).mark().u32(1);
       },
       "edge range 0 of subgraph 1 ends at edge 1, but the file has 1 edges"},
      {"range count past the bytes",
       [](FileBuilder &b) { b.header(5, 0).u32(1).u32(1).u32(0).u32(50).mark().u32(0).u32(0); },
       "range record count 50"},
      {"overlapping node ranges",
       [](FileBuilder &b) {
         // Ranges 0-1 and 1-2 share node 1. Each is sound alone, so only comparing them finds the
         // fault, and the offset is that of the second range.
         b.header(5, 0).u32(1).u32(1).u32(0).u32(2).u32(0).u32(1).mark().u32(1).u32(2).u32(0);
       },
       "node 1 of subgraph 1 (node range 1) is listed twice"},
      {"node missing from the parent",
       [](FileBuilder &b) {
         // Subgraph 1 holds node 0 alone, and its child, subgraph 2, lists 0 to 1. That the root
         // has node 1 is not enough: a member has to be in the direct parent.
         b.header(3, 0).u32(2).subgraph(1, 0, {{0, 0}}, {}).u32(2).u32(1).u32(1).mark().u32(0).u32(1).u32(0);
       },
       "node 1 of subgraph 2 (node range 0) is not in its parent, subgraph 1"},
      {"edge missing from the parent",
       [](FileBuilder &b) {
         // Both subgraphs list nodes 0 and 1, the ends of edge 0, so the ends raise no fault of
         // their own. What is wrong is that subgraph 1 lists no edge.
         b.header(2, 1).edge(0, 1).u32(2).subgraph(1, 0, {{0, 1}}, {});
         b.u32(2).u32(1).ranges({{0, 1}}).u32(1).mark().u32(0).u32(0);
       },
       "edge 0 of subgraph 2 (edge range 0) is not in its parent, subgraph 1"},
      {"edge end not listed",
       [](FileBuilder &b) { b.header(2, 1).edge(0, 1).u32(1).u32(1).u32(0).ranges({{0, 0}}).u32(1).mark().u32(0).u32(0); },
       "ends at node 1, which the subgraph's node ranges do not list"},

      // ---- Properties
      {"property count past the bytes",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(9).mark().attributes(0); }, "property record count 9"},
      {"property of an unknown graph",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(1).str("p").mark().u32(3).str("int").u32(0).u32(0).u32(0).u32(0); },
       "property record 0 (\"p\") names graph 3, which the file does not have"},
      {"unknown property type",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(1).str("p").u32(0).mark().str("float").u32(0).u32(0).u32(0); },
       "has type \"float\", which the host does not know"},
      {"two properties of one name on one graph",
       [](FileBuilder &b) {
         // The second record asks for another type, which does not make it another property: name
         // and graph decide.
         b.header(0, 0).u32(0).u32(2).property("p", 0, "int");
         intDefaults(b);
         b.u32(0).u32(0).mark().property("p", 0, "string");
       },
       "the root already has a property of that name"},
      {"value for a node out of range",
       [](FileBuilder &b) {
         b.header(3, 0).u32(0).u32(1).property("p", 0, "int");
         intDefaults(b);
         b.u32(1).mark().u32(9).u32(1);
       },
       "node value 0 of property \"p\" of the root names node 9, but the file has 3 nodes"},
      {"value for a node outside the property's graph",
       [](FileBuilder &b) {
         // Node 2 is one of the file's 3 nodes, so a check against the node count lets it through;
         // but the property belongs to subgraph 1, which holds only 0 and 1. Value 0 is good, so
         // the message has to name value 1.
         b.header(3, 0).u32(1).subgraph(1, 0, {{0, 1}}, {}).u32(1).property("p", 1, "int");
         intDefaults(b);
         b.u32(2).u32(0).u32(1).mark().u32(2).u32(1);
       },
       "node value 1 of property \"p\" of subgraph 1 names node 2, which is not in subgraph 1"},
      {"value for an edge out of range",
       [](FileBuilder &b) {
         b.header(2, 1).edge(0, 1).u32(0).u32(1).property("p", 0, "int");
         intDefaults(b);
         b.u32(0).u32(1).mark().u32(1).u32(1);
       },
       "edge value 0 of property \"p\" of the root names edge 1, but the file has 1 edges"},
      // Long value lists are checked by blocks of records: a fault deep in
      // one is still named at its own record.
      {"value far down a long list for a node out of range",
       [](FileBuilder &b) {
         b.header(5000, 0).u32(0).u32(1).property("p", 0, "int");
         intDefaults(b);
         b.u32(5000);
         // Record 4500 gets index 6000 in place of 4500, and the mark is set just before that
         // index. The 499 records behind it are good.
         for (std::uint32_t i = 0; i < 5000; ++i)
           (i == 4500 ? b.mark().u32(6000) : b.u32(i)).u32(1);
       },
       "node value 4500 of property \"p\" of the root names node 6000, but the file has 5000 nodes"},
      {"value far down a long list for a node outside the property's graph",
       [](FileBuilder &b) {
         // The two ranges leave out node 3000 alone. Record i is for node i, so record 3000 hits
         // the gap with an index that is in range for the file.
         b.header(5000, 0).u32(1).subgraph(1, 0, {{0, 2999}, {3001, 4999}}, {}).u32(1).property("p", 1, "int");
         intDefaults(b);
         b.u32(5000);
         for (std::uint32_t i = 0; i < 5000; ++i)
           (i == 3000 ? b.mark() : b).u32(i).u32(1);
       },
       "node value 3000 of property \"p\" of subgraph 1 names node 3000, which is not in subgraph 1"},
      {"last string of a long list cut short",
       [](FileBuilder &b) {
         b.header(5000, 0).u32(0).u32(1).property("s", 0, "string").str("").str("");
         b.u32(5000);
         for (std::uint32_t i = 0; i < 4999; ++i)
           b.u32(i).str("x");
         // The last length claims 1000 bytes and 3 follow. The count of 5000 is no fault: that
         // many records with empty strings take 5000 * 8 = 40000 bytes, and 4999 * 9 + 8 + 3 =
         // 45002 are there.
         b.u32(4999).u32(1000).mark().raw("abc");
       },
       "truncated string: needs 1000 bytes, 3 left"},
      {"value count past the bytes",
       [](FileBuilder &b) {
         b.header(3, 0).u32(0).u32(1).property("p", 0, "double").u32(0).u32(0).u32(0).u32(0);
         // A double record takes 4 + 8 = 12 bytes, so 3 of them need 36, and only 12 follow the
         // count. One record would fit, but the count is refused first.
         b.u32(3).mark().u32(0).u32(0).u32(0);
       },
       "value record count 3 needs at least 36 bytes"},
      {"bool value neither 0 nor 1",
       [](FileBuilder &b) { b.header(1, 0).u32(0).u32(1).property("p", 0, "bool").u8(0).u8(0).u32(1).u32(0).u8(2).mark(); },
       "bool byte must be 0 or 1"},
      {"view path default that is not of the type",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(1).property("viewFont", 0, "int").mark().str("abc").str("1"); },
       "the node default of property \"viewFont\" of the root, \"abc\", is not a int value"},
      {"view path value that is not of the type",
       [](FileBuilder &b) {
         // This property's defaults and values are stored as text, the defaults with a length in
         // front and the values in quotes. Both defaults have the four parts of a color, so the
         // value with two is the first fault.
         b.header(1, 0).u32(0).u32(1).property("viewTexture", 0, "color").str("(1,2,3,4)").str("(0,0,0,0)");
         b.u32(1).u32(0).mark().quoted("(1,2)");
       },
       "the value of node 0 of property \"viewTexture\" of the root, \"(1,2)\", is not a color value"},
      {"view path value without its closing quote",
       [](FileBuilder &b) {
         b.header(1, 0).u32(0).u32(1).property("viewTexture", 0, "string").str("").str("");
         // The search for the closing quote runs to the end of the bytes, so the offset is there
         // and not at the opening quote.
         b.u32(1).u32(0).raw("\"abc").mark();
       },
       "quoted string has no closing"},
      {"graph value naming no graph of the file",
       [](FileBuilder &b) {
         // INVALID_ID as the node default stands for no graph and is accepted. It has to pass, or
         // the error would not be about graph 8 below.
         b.header(1, 0).u32(0).u32(1).property("g", 0, "graph").u32(INVALID_ID).u32(0);
         b.u32(1).u32(0).mark().u32(8).u32(0);
       },
       "a value of property \"g\" of the root names graph 8, which the file does not have"},
      {"graph default naming no graph of the file",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(1).property("g", 0, "graph").mark().u32(1).u32(0); },
       "names graph 1, which the file does not have"},
      {"edge set naming an edge out of range",
       [](FileBuilder &b) {
         b.header(2, 1).edge(0, 1).u32(0).u32(1).property("g", 0, "graph").u32(INVALID_ID).u32(0).u32(0);
         // Edge 0 gets a set of two members, 0 and 7. The offset is that of the member at fault,
         // not of the set.
         b.u32(1).u32(0).u32(2).u32(0).mark().u32(7);
       },
       "an edge set of property \"g\" of the root names edge 7, but the file has 1 edges"},
      {"edge default set out of range",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(1).property("g", 0, "graph").u32(INVALID_ID).u32(1).mark().u32(0); },
       "names edge 0, but the file has 0 edges"},
      {"edge set not ascending",
       [](FileBuilder &b) {
         b.header(2, 1).edge(0, 1).u32(0).u32(1).property("g", 0, "graph").u32(INVALID_ID).u32(0).u32(0);
         // Both members are the valid edge 0, but a repeat is not strictly ascending. That shows
         // once the second 0 has been read, so the mark is behind it.
         b.u32(1).u32(0).u32(2).u32(0).u32(0).mark();
       },
       "strictly ascending"},
      {"view path graph property with an unchecked edge default",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(1).property("viewFont", 0, "graph").str("0").mark().str("(4)"); },
       "names edge 4, but the file has 0 edges"},

      // ---- Attributes
      {"attribute record for the wrong graph",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(0).mark().attributes(3); },
       "attribute record 0 is for graph 3, but the hierarchy's order puts the root (0) there"},
      {"attribute records out of order",
       [](FileBuilder &b) {
         b.header(0, 0).u32(2).subgraph(1, 0, {}, {}).subgraph(2, 0, {}, {}).u32(0).attributes(0).mark();
         // Subgraphs 1 and 2 are siblings, so the records are due in the order 0, 1, 2. Each graph
         // has its one record here, and the swap alone is refused.
         b.attributes(2).attributes(1);
       },
       "attribute record 1 is for graph 2, but the hierarchy's order puts subgraph 1 (1) there"},
      {"attribute record missing",
       [](FileBuilder &b) { b.header(0, 0).u32(1).subgraph(1, 0, {}, {}).u32(0).attributes(0).mark(); },
       "truncated attribute record graph id"},
      {"attribute record without ')'",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(0).u32(0).u32(0).mark().u8('('); },
       "ends with byte 40 instead of ')'"},
      {"attribute naming a node out of range",
       [](FileBuilder &b) {
         kvr::DataSet ds;
         ds.set("focus", kvr::node(9));
         // The third zero is the record's graph id, and the data set starts at the mark. A bad
         // handle is named by its attribute, while the offset stays at the start of the set.
         b.header(3, 0).u32(0).u32(0).u32(0).mark();
         b.with([&](std::ostream &os) { kvr::DataSet::write(os, ds); }).u8(')');
       },
       "attribute \"focus\" of the root names node 9, but the file has 3 nodes"},
      {"nested attribute naming an edge out of range",
       [](FileBuilder &b) {
         kvr::DataSet inner, ds;
         // With one edge in the file, edge(0) is good and edge(1) is not, so the members of a
         // vector are checked too, also in a nested set. The message names the inner attribute,
         // and the offset is still that of the outer set.
         inner.set("es", std::vector<kvr::edge>{kvr::edge(0), kvr::edge(1)});
         ds.set("inner", inner);
         b.header(2, 1).edge(0, 1).u32(0).u32(0).u32(0).mark();
         b.with([&](std::ostream &os) { kvr::DataSet::write(os, ds); }).u8(')');
       },
       "attribute \"es\" of the root names edge 1, but the file has 1 edges"},
      {"attribute with an unknown tag",
       [](FileBuilder &b) { b.header(0, 0).u32(0).u32(0).u32(0).u32(1).str("x").str("short").mark().u32(1); },
       "unknown value tag 'short'"},
      {"bytes after the last record",
       [](FileBuilder &b) { b.header(0, 0).emptyTail().mark().u8(0); },
       "1 byte follows the last attribute record"},
  };
  return cases;
}

// A control has to read; any other row has to throw a ReadError with its text at the marked
// offset. An exception of another type is not caught here, so it ends the loop and fails the test.
TEST(ReaderHostile, EachFaultIsRefusedWithItsMessageAndOffset) {
  for (const HostileCase &c : hostileCases()) {
    SCOPED_TRACE(c);
    FileBuilder b;
    c.build(b);
    const std::string &bytes = b.bytes();
    if (c.fragment == nullptr) {
      EXPECT_NO_THROW(kvrb::readKvrb(bytes.data(), bytes.size()));
      continue;
    }
    try {
      kvrb::readKvrb(bytes.data(), bytes.size());
      ADD_FAILURE() << "read without error";
    } catch (const kvrb::ReadError &e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
      EXPECT_EQ(e.offset(), b.marked()) << e.what();
      // rfind with position 0 can match at the start only, so this asks whether the text begins
      // with the offset. In "header cut short" the magic, version and node count take 4 + 4 + 4
      // bytes, which gives "offset 12: ".
      EXPECT_EQ(std::string(e.what()).rfind("offset " + std::to_string(b.marked()) + ": ", 0), 0u) << e.what();
    }
  }
}

// ==== Every prefix, every bit ==============================================

TEST(ReaderHostile, EveryTruncatedPrefixIsRefused) { kvrbtest::expectEveryPrefixRefused(kvrbtest::smallFile()); }

// A file with one bit changed may still be a valid one, so both outcomes pass; what fails is an
// exception other than a ReadError.
TEST(ReaderHostile, EverySingleBitFlipReadsOrIsRefused) {
  const std::string bytes = kvrbtest::smallFile();
  std::vector<char> flipped(bytes.begin(), bytes.end());
  // A flip in a count can ask for millions of nodes, which the default limit
  // lets through; a small one keeps each read quick and still refuses with
  // a ReadError.
  kvr::ReadOptions small;
  small.baseElements = 4096;
  small.elementsPerByte = 0;
  std::size_t refused = 0;
  for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    // Bit 13, for example, is bit 5 of byte 1: 13 / 8 = 1, 13 % 8 = 5, mask 32.
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    try {
      kvrb::readKvrb(flipped.data(), flipped.size(), small);
    } catch (const kvrb::ReadError &) {
      ++refused;
    } catch (const std::exception &e) {
      ADD_FAILURE() << "bit " << bit << ": not a ReadError: " << e.what();
    }
    // Puts the byte back, so that the next round again differs from the good file in one bit.
    flipped[bit / 8] = bytes[bit / 8];
  }
  // Most fields of this file are counts, indexes and ids whose flips break
  // it; a reader that refused nothing would not be checking.
  EXPECT_GT(refused, bytes.size() * 4);
}

} // namespace
