//===- dataset_test.cpp - DataSet semantics and serialized form -----------===//
#include "DataSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kvr;

namespace {

/// Builds serialized sets by hand, field by field.
struct Bytes {
  std::string s;
  // Appends the value low byte first, whatever the host's byte order: the cast keeps the low 8
  // bits of each shift, so 1 becomes the bytes 1, 0, 0, 0.
  Bytes &u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  // Writes a four-byte length, then the bytes unescaped; names, tags and string values share this
  // shape. "int" takes 7 bytes.
  Bytes &str(const std::string &v) {
    u32(static_cast<std::uint32_t>(v.size()));
    s += v;
    return *this;
  }
  // Adds no length prefix, for values whose size follows from their tag, such as the single byte
  // of a bool.
  Bytes &raw(const std::string &v) {
    s += v;
    return *this;
  }
};

std::string serialize(const DataSet &ds) {
  std::ostringstream os;
  DataSet::write(os, ds);
  return os.str();
}

// Checks that the reader stopped exactly at the last byte, so a set that reads too little fails
// here even if its entries look right. A FormatError passes through to the caller.
DataSet parse(const std::string &bytes) {
  ByteReader in(bytes.data(), bytes.size());
  DataSet ds;
  DataSet::read(in, ds);
  EXPECT_TRUE(in.atEnd()) << "a set finds its own end";
  return ds;
}

/// `levels` sets, each the only entry "d" of the one around it.
std::string nested(unsigned int levels) {
  // The loop starts at 1 because the final zero count is itself the innermost set. For 3 levels it
  // writes two wrappers and then the 0. A nested set has no length of its own, so each follows its
  // tag directly.
  Bytes b;
  for (unsigned int i = 1; i < levels; ++i)
    b.u32(1).str("d").str("DataSet");
  b.u32(0);
  return b.s;
}

// Returns the names in the order the set yields them, which the tests on order rely on. The caller
// owns the iterator, hence the unique_ptr.
std::vector<std::string> names(const DataSet &ds) {
  std::vector<std::string> out;
  std::unique_ptr<Iterator<std::pair<std::string, DataType *>>> it(ds.getValues());
  while (it->hasNext())
    out.push_back(it->next().first);
  return out;
}

// The order of these entries is part of the contract: TagsAreTheDocumentedOnes walks its tag and
// size tables in step with it.
DataSet everyTag() {
  DataSet inner;
  inner.set("deep", std::string("x"));
  DataSet ds;
  ds.set("b", true);
  ds.set("i", -7);
  ds.set("u", 4000000000u);
  // Needs more than 32 bits, so a value cut to four bytes would not survive the round trip.
  ds.set("l", -5000000000L);
  ds.set("d", 0.1);
  ds.set("f", 2.5f);
  // The explicit length 4 keeps the text after the embedded zero byte; without it the string would
  // end at "a".
  ds.set("s", std::string("a\0\"b", 4));
  ds.set("n", node(3));
  ds.set("e", edge(4));
  ds.set("vn", std::vector<node>{node(1), node(0)});
  ds.set("ve", std::vector<edge>{});
  ds.set("ds", inner);
  return ds;
}

// ==== In-memory semantics ==================================================

TEST(DataSet, SetReplacesInPlaceAndRemoveKeepsOrder) {
  DataSet ds;
  ds.set("a", 1);
  ds.set("b", 2);
  ds.set("c", 3);
  ds.set("a", std::string("now a string"));
  EXPECT_EQ(names(ds), (std::vector<std::string>{"a", "b", "c"}));
  int i = 0;
  EXPECT_FALSE(ds.get("a", i)) << "the old int is gone";
  std::string s;
  EXPECT_TRUE(ds.get("a", s));
  EXPECT_EQ(s, "now a string");
  ds.remove("b");
  ds.remove("missing");
  EXPECT_EQ(names(ds), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(ds.exists("b"));
}

TEST(DataSet, CopiesAreDeepAndEqualityIsOrderSensitive) {
  DataSet a = everyTag();
  DataSet b = a;
  EXPECT_EQ(a, b);
  b.set("i", 8);
  int i = 0;
  ASSERT_TRUE(a.get("i", i));
  EXPECT_EQ(i, -7) << "a copy shares no value with its source";
  EXPECT_NE(a, b);

  DataSet x, y;
  x.set("p", 1);
  x.set("q", 2);
  y.set("q", 2);
  y.set("p", 1);
  EXPECT_NE(x, y);
  DataSet z;
  z.set("p", 1u); // same bytes, other type
  z.set("q", 2);
  EXPECT_NE(x, z);
}

// Large sets find names through an index that must follow every change:
// sets, replacements and removals that take a set past 32 entries and back,
// copies, moves and reads, each checked against a plain list of the names
// and values in order.
TEST(DataSet, LargeSetsFindEveryNameAfterEveryChange) {
  DataSet ds;
  std::vector<std::pair<std::string, int>> model;
  // Captures the model by reference, so each call compares against its current content. The set is
  // a parameter so that copies, moved sets and parsed sets face the same checks.
  auto check = [&model](const DataSet &d, const char *what) {
    SCOPED_TRACE(what);
    std::vector<std::string> order;
    for (const auto &m : model) {
      order.push_back(m.first);
      // No value in this test is -1, so a lookup that leaves v untouched also fails the value
      // comparison.
      int v = -1;
      EXPECT_TRUE(d.get(m.first, v)) << m.first;
      EXPECT_EQ(m.second, v) << m.first;
    }
    EXPECT_EQ(order, names(d));
    EXPECT_FALSE(d.exists("absent"));
  };
  // Applies the change to both sides. A known name keeps its position in the model and a new one
  // goes last, which is the order expected of the set.
  auto set = [&](const std::string &name, int value) {
    ds.set(name, value);
    for (auto &m : model)
      if (m.first == name) {
        m.second = value;
        return;
      }
    model.emplace_back(name, value);
  };
  // The name may refer to a string inside the model, as in the shrinking loop below, so nothing
  // may read it after the erase; the immediate return ensures that.
  auto remove = [&](const std::string &name) {
    ds.remove(name);
    for (auto it = model.begin(); it != model.end(); ++it)
      if (it->first == name) {
        model.erase(it);
        return;
      }
  };
  for (int i = 0; i < 40; ++i) // past 32 entries
    set("k" + std::to_string(i), i);
  check(ds, "grown");
  set("k3", 300);   // replaced in place, early in the list
  set("k39", 3900); // and the last
  check(ds, "replaced");
  for (const char *name : {"k0", "k20", "k39", "missing"})
    remove(name);
  set("k0", 7); // back, at the end
  check(ds, "removed and added again");
  DataSet copy = ds;
  check(copy, "copied");
  DataSet moved = std::move(copy);
  check(moved, "moved");
  check(parse(serialize(ds)), "read");
  // Takes 38 entries down to 30 by removing from the middle, so positions after each removed entry
  // shift. Adding k100 makes 31, still under 32.
  while (model.size() > 30) // below 32 again
    remove(model[model.size() / 2].first);
  set("k100", 100);
  check(ds, "shrunk");
  for (int i = 200; i < 240; ++i) // and past it once more
    set("k" + std::to_string(i), i);
  check(ds, "grown again");
}

// ==== Serialized form ======================================================

TEST(DataSetForm, GoldenBytesOfOneEntry) {
  DataSet ds;
  ds.set("n", 1);
  // Count, name, tag and value give 4 + 5 + 7 + 4 = 20 bytes. Writing them out by hand catches a
  // format change that the writer and reader share, which a round trip would miss.
  EXPECT_EQ(serialize(ds), Bytes().u32(1).str("n").str("int").u32(1).s);
  EXPECT_EQ(serialize(DataSet()), Bytes().u32(0).s);
}

TEST(DataSetForm, EveryTagAndANestedSetRoundTrip) {
  DataSet ds = everyTag();
  DataSet back = parse(serialize(ds));
  EXPECT_EQ(back, ds);
  long l = 0;
  ASSERT_TRUE(back.get("l", l));
  EXPECT_EQ(l, -5000000000L);
  DataSet inner;
  ASSERT_TRUE(back.get("ds", inner));
  std::string deep;
  ASSERT_TRUE(inner.get("deep", deep));
  EXPECT_EQ(deep, "x");
  std::vector<node> vn;
  ASSERT_TRUE(back.get("vn", vn));
  EXPECT_EQ(vn, (std::vector<node>{node(1), node(0)}));
}

TEST(DataSetForm, TagsAreTheDocumentedOnes) {
  // The tag of each entry of everyTag(), read back from its bytes.
  std::string bytes = serialize(everyTag());
  ByteReader in(bytes.data(), bytes.size());
  ASSERT_EQ(in.u32(), 12u);
  const char *tags[] = {"bool",  "int",  "uint", "long",         "double",       "float",
                        "string", "node", "edge", "vector<node>", "vector<edge>", "DataSet"};
  // Bytes after each tag: the string has a 4-byte length plus 4 characters, the two-node vector a
  // 4-byte count plus 8, and the empty vector just its count. The nested set is last, so its 0
  // leaves it unread.
  const unsigned int sizes[] = {1, 4, 4, 8, 8, 4, 8, 4, 4, 12, 4, 0};
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(tags[i]);
    // Skips the name. Tag and value must then be consumed exactly, or the next length would be
    // read from the wrong place.
    in.lengthPrefixed();
    EXPECT_EQ(in.lengthPrefixed(), tags[i]);
    if (sizes[i] != 0)
      in.bytes(sizes[i]);
  }
}

// Even a cut between two entries must be refused, because the leading count still promises twelve.
// The entry set beforehand shows that a failed read does not discard the target's content.
TEST(DataSetForm, EveryTruncatedPrefixIsRefusedAndLeavesTheTargetAlone) {
  std::string bytes = serialize(everyTag());
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    SCOPED_TRACE(len);
    ByteReader in(bytes.data(), len);
    DataSet target;
    target.set("keep", 1);
    EXPECT_THROW(DataSet::read(in, target), FormatError);
    EXPECT_TRUE(target.exists("keep"));
  }
}

struct HostileCase {
  const char *name;
  std::string bytes;
  const char *reason; // part of the error message
};

TEST(DataSetForm, HostileInputIsRefusedWithReason) {
  // Each input breaks one rule, and the reason ties the refusal to that rule. The too-deep case is
  // one level beyond what NestingUpToTheLimitIsRead accepts, so together they pin the limit
  // exactly.
  const HostileCase cases[] = {
      {"huge count, no bytes", Bytes().u32(0xFFFFFFFF).s, "count"},
      {"count beyond the bytes", Bytes().u32(2).str("a").str("bool").raw("\1").s, "count"},
      {"unknown tag", Bytes().u32(1).str("a").str("complex").u32(0).s, "complex"},
      {"duplicate name", Bytes().u32(2).str("a").str("int").u32(1).str("a").str("int").u32(2).s, "'a'"},
      {"bad bool", Bytes().u32(1).str("a").str("bool").raw("\2").s, "bool"},
      {"huge vector", Bytes().u32(1).str("a").str("vector<node>").u32(0xFFFFFFFF).s, "count"},
      {"too deep", nested(DataSet::MAX_READ_DEPTH + 2), "deeper"},
  };
  for (const HostileCase &c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader in(c.bytes.data(), c.bytes.size());
    DataSet ds;
    // A plain try block, since the message has to be inspected as well as the exception type.
    try {
      DataSet::read(in, ds);
      ADD_FAILURE() << "accepted";
    } catch (const FormatError &e) {
      EXPECT_NE(e.message().find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(DataSetForm, NestingUpToTheLimitIsRead) {
  // The outer set and MAX_READ_DEPTH sets within it.
  DataSet ds = parse(nested(DataSet::MAX_READ_DEPTH + 1));
  EXPECT_TRUE(ds.exists("d"));
}

} // namespace
