//===- values_test.cpp - binary and text forms of the value types ---------===//
#include "Types.h"

#include "TestStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace kvr;

namespace {

/// "FE FF" -> the two bytes 0xFE 0xFF.
std::string fromHex(const std::string &hex) {
  // Reads numbers in base 16, separated by blanks, until the text ends. A number has to fit in one
  // byte, as the cast keeps just its low 8 bits.
  std::string out;
  std::istringstream in(hex);
  unsigned int b = 0;
  while (in >> std::hex >> b)
    out.push_back(static_cast<char>(b));
  return out;
}

// The value type is named by the caller, as in binary<LongType>(-2). It cannot be deduced from the
// argument, and it decides the width: -2 takes 4 bytes as an int and 8 as a long.
template <typename VT> std::string binary(const typename VT::RealType &v) {
  std::ostringstream os;
  VT::writeb(os, v);
  return os.str();
}

// Expects the bytes of exactly one value. Leftover bytes are reported as a failure, but the value
// is returned all the same, so the caller's comparison still runs.
template <typename VT> typename VT::RealType readAll(const std::string &bytes) {
  ByteReader in(bytes.data(), bytes.size());
  typename VT::RealType v = VT::readb(in);
  EXPECT_TRUE(in.atEnd()) << "the form must find its own end";
  return v;
}

// Uses write(), the form between quotes with escapes, where binary<StringType> uses writeb(), the
// form with a length in front.
std::string quoted(const std::string &s) {
  std::ostringstream os;
  StringType::write(os, s);
  return os.str();
}

// ==== Golden bytes =========================================================

struct GoldenCase {
  const char *name;
  // A function and not a ready string, so that the write happens in the loop, where a failure
  // carries the name of the case.
  std::function<std::string()> write;
  const char *hex;
};

TEST(ValueForms, GoldenBytes) {
  // Fixes the byte order and layout that round trips alone cannot check, since a writer and a
  // reader that were wrong in the same way would still agree. The edge set is given as 7, 3 and
  // must come out ascending; strings with a NUL get their length explicitly.
  const GoldenCase cases[] = {
      {"bool true", [] { return binary<BooleanType>(true); }, "01"},
      {"int -2", [] { return binary<IntegerType>(-2); }, "FE FF FF FF"},
      {"int 0x01020304", [] { return binary<IntegerType>(0x01020304); }, "04 03 02 01"},
      {"long -2", [] { return binary<LongType>(-2); }, "FE FF FF FF FF FF FF FF"},
      // 1.0 is 0x3FF0000000000000.
      {"double 1", [] { return binary<DoubleType>(1.0); }, "00 00 00 00 00 00 F0 3F"},
      {"string a\\0b", [] { return binary<StringType>(std::string("a\0b", 3)); },
       "03 00 00 00 61 00 62"},
      {"string empty", [] { return binary<StringType>(""); }, "00 00 00 00"},
      {"color", [] { return binary<ColorType>(Color(1, 2, 3, 4)); }, "01 02 03 04"},
      // 1.0f is 0x3F800000, -2.0f is 0xC0000000.
      {"point", [] { return binary<PointType>(Coord(1, 0, -2)); },
       "00 00 80 3F 00 00 00 00 00 00 00 C0"},
      {"line", [] { return binary<LineType>({Coord(1, 0, -2)}); },
       "01 00 00 00 00 00 80 3F 00 00 00 00 00 00 00 C0"},
      {"vector<double>", [] { return binary<DoubleVectorType>({1.0, 0.0}); },
       "02 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 00"},
      {"vector<string>", [] { return binary<StringVectorType>({"", "a"}); },
       "02 00 00 00 00 00 00 00 01 00 00 00 61"},
      {"edge set", [] { return binary<EdgeSetType>({edge(7), edge(3)}); },
       "02 00 00 00 03 00 00 00 07 00 00 00"},
      {"no graph", [] { return binary<GraphType>(nullptr); }, "FF FF FF FF"},
      {"quoted a\"b\\", [] { return quoted("a\"b\\"); }, "22 61 5C 22 62 5C 5C 22"},
      {"quoted NUL", [] { return quoted(std::string("\0", 1)); }, "22 00 22"},
  };
  for (const GoldenCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.write(), fromHex(c.hex));
  }
}

// ==== Round trips ==========================================================

// Per value type: values that stress its form.
template <typename VT> struct Samples;
template <> struct Samples<BooleanType> {
  // values() returns the samples by value, and each type used in the typed tests needs such a
  // specialisation. The primary template has no body, so a type without one does not compile.
  static std::vector<bool> values() { return {false, true}; }
};
template <> struct Samples<IntegerType> {
  static std::vector<int> values() {
    // The two ends of the range catch a text form that negates the smallest value, which has no
    // positive counterpart in the type.
    return {0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  }
};
template <> struct Samples<LongType> {
  static std::vector<std::int64_t> values() {
    return {0, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
  }
};
template <> struct Samples<DoubleType> {
  static std::vector<double> values() {
    // -0.0 and 0.0 are equal for ==, so they are told apart by identical() below. The smallest
    // denormal and infinity test the limits of the text form.
    return {0.0, -0.0, 0.1, -1e308, std::numeric_limits<double>::denorm_min(),
            std::numeric_limits<double>::infinity()};
  }
};
template <> struct Samples<StringType> {
  static std::vector<std::string> values() {
    // The four bytes are NUL, quote, backslash and 0xFF: one that ends C strings, two that need an
    // escape, and one that is negative where char is signed.
    return {"", "x", std::string("\0\"\\\xff", 4), std::string(600, 'z')};
  }
};
template <> struct Samples<ColorType> {
  static std::vector<Color> values() { return {Color(), Color(255, 0, 128, 0)}; }
};
template <> struct Samples<PointType> {
  // One coordinate near the largest float and one at the smallest denormal, so a text form with
  // too few digits or too small a range would lose them.
  static std::vector<Coord> values() { return {Coord(), Coord(-1.5f, 3e38f, 1e-45f)}; }
};
template <> struct Samples<LineType> {
  static std::vector<LineType::RealType> values() {
    // 50 points, 600 bytes: longer than the writer's stack buffer.
    return {{}, {Coord(1, 2, 3)}, LineType::RealType(50, Coord(4, 5, 6))};
  }
};
template <> struct Samples<DoubleVectorType> {
  static std::vector<DoubleVectorType::RealType> values() { return {{}, {1.5, -0.0, 1e-300}}; }
};
template <> struct Samples<StringVectorType> {
  static std::vector<StringVectorType::RealType> values() {
    // The inner strings include an empty one, one with a NUL and one of 700 characters, so each
    // must carry its own length inside the list.
    return {{}, {"", std::string("a\0b", 3), std::string(700, 'q')}};
  }
};
template <> struct Samples<EdgeSetType> {
  static std::vector<EdgeSetType::RealType> values() {
    // The last id is one below INVALID_ID, next to the value reserved for an invalid element.
    return {{}, {edge(0), edge(5), edge(INVALID_ID - 1)}};
  }
};

/// Equality that also tells -0.0 from 0.0 and one NaN payload from another.
template <typename T> bool identical(const T &a, const T &b) { return a == b; }
// Chosen just when T is double itself; vectors of double go through the template above and its ==.
// Comparing bits also lets a NaN equal itself.
template <> bool identical(const double &a, const double &b) { return doubleBits(a) == doubleBits(b); }

// Has no state of its own; it gives the typed tests a class to be instantiated with, once per
// entry of ValueTypes.
template <typename VT> class RoundTrip : public ::testing::Test {};
typedef ::testing::Types<BooleanType, IntegerType, LongType, DoubleType, StringType, ColorType,
                         PointType, LineType, DoubleVectorType, StringVectorType, EdgeSetType>
    ValueTypes;
// The empty last argument fills the variable part of the macro, which strict compilers complain
// about when it is left out.
TYPED_TEST_SUITE(RoundTrip, ValueTypes, );

TYPED_TEST(RoundTrip, BinaryFormReadsBackAndFixedSizesHoldExactly) {
  for (const auto &v : Samples<TypeParam>::values()) {
    // Cut to 40 characters, as some samples are hundreds of characters long and would bury the
    // failure message.
    SCOPED_TRACE(TypeParam::toString(v).substr(0, 40));
    kvrbtest::RecordingStreamBuf buf;
    std::ostream os(&buf);
    TypeParam::writeb(os, v);
    // The type is given explicitly because an element of std::vector<bool> is a proxy and not a
    // bool, so the two arguments would not agree on T.
    EXPECT_TRUE(identical<typename TypeParam::RealType>(readAll<TypeParam>(buf.bytes()), v));
    // A valueSize() of 0 marks a type of variable length, for which neither the size nor the
    // number of writes is checked.
    if (TypeParam::valueSize() != 0) {
      EXPECT_EQ(buf.bytes().size(), TypeParam::valueSize());
      EXPECT_EQ(buf.writes().size(), 1u) << "a fixed-size value goes out in one write";
    }
  }
}

TYPED_TEST(RoundTrip, TextFormReadsBack) {
  for (const auto &v : Samples<TypeParam>::values()) {
    std::string text = TypeParam::toString(v);
    SCOPED_TRACE(text.substr(0, 40));
    // The braces give bool and the number types a defined start value. The parse below is fatal on
    // failure, so an unparsed value is never compared.
    typename TypeParam::RealType back{};
    ASSERT_TRUE(TypeParam::fromString(back, text));
    EXPECT_TRUE(identical<typename TypeParam::RealType>(back, v));
  }
}

TEST(ValueForms, ACountAboveFourBytesFailsTheStreamInsteadOfBeingCut) {
  std::ostringstream fits;
  // The largest count that fits in four bytes is still written in full, as four 0xFF bytes.
  writeCount(fits, MAX_COUNT);
  EXPECT_TRUE(fits.good());
  EXPECT_EQ(std::string(4, '\xFF'), fits.str());
  // Cut to 32 bits these would be 0, 4 and 0, counts that look valid and would make a reader
  // misread everything that follows.
  for (std::uint64_t n : {MAX_COUNT + 1, MAX_COUNT + 5, std::uint64_t(1) << 40}) {
    SCOPED_TRACE(n);
    std::ostringstream os;
    writeCount(os, n);
    EXPECT_TRUE(os.fail());
    // The failed state stays set, so a later write adds nothing either, and the output cannot
    // continue after a gap.
    StringType::writeb(os, "later");
    EXPECT_EQ("", os.str()) << "nothing of the count, nothing after it";
  }
}

TEST(ValueForms, NaNKeepsItsBitsInBinaryForm) {
  // Compared by bits, since a NaN is not equal to itself. The low bits, 0x123, are the payload
  // that has to survive.
  double nan = doubleFromBits(0x7FF8000000000123u);
  EXPECT_EQ(doubleBits(readAll<DoubleType>(binary<DoubleType>(nan))), 0x7FF8000000000123u);
}

TEST(ValueForms, DoubleTextIsShortestAndExact) {
  EXPECT_EQ(DoubleType::toString(0.1), "0.1");
  EXPECT_EQ(DoubleType::toString(-2), "-2");
  EXPECT_EQ(DoubleType::toString(1e300), "1e+300");
  // A fixed seed gives the same 1000 bit patterns on every run. They spread over all exponents,
  // far more evenly than random numbers from a range would.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 1000; ++i) {
    double d = doubleFromBits(rng());
    // NaNs are left out because the comparison is by bits and NaN payloads are a matter for the
    // binary form, tested above. Infinities are not skipped.
    if (std::isnan(d))
      continue;
    double back = 0;
    ASSERT_TRUE(DoubleType::fromString(back, DoubleType::toString(d)));
    EXPECT_EQ(doubleBits(back), doubleBits(d)) << DoubleType::toString(d);
  }
}

// ==== Malformed binary input ===============================================

struct BinaryCase {
  const char *name;
  std::string bytes;
  std::function<void(ByteReader &)> read;
};

// Inputs that read without error when complete, so that for a prefix of them the missing end is
// the one possible reason for an error.
std::vector<BinaryCase> wellFormed() {
  return {
      {"int", binary<IntegerType>(5), [](ByteReader &in) { IntegerType::readb(in); }},
      {"string", binary<StringType>("abc"), [](ByteReader &in) { StringType::readb(in); }},
      {"line", binary<LineType>({Coord(1, 2, 3), Coord()}), [](ByteReader &in) { LineType::readb(in); }},
      {"vector<string>", binary<StringVectorType>({"ab", ""}),
       [](ByteReader &in) { StringVectorType::readb(in); }},
      {"edge set", binary<EdgeSetType>({edge(1), edge(2)}), [](ByteReader &in) { EdgeSetType::readb(in); }},
      {"quoted", quoted("a\"b"), [](ByteReader &in) { StringType::readQuoted(in); }},
  };
}

TEST(ValueForms, EveryTruncatedPrefixIsRefused) {
  for (const BinaryCase &c : wellFormed()) {
    SCOPED_TRACE(c.name);
    // Runs from the empty input to one byte short of the whole. The quoted case is cut after its
    // escaped quote too, at 4 bytes, where the reader must not take that quote for the closing
    // one.
    for (std::size_t len = 0; len < c.bytes.size(); ++len) {
      SCOPED_TRACE(len);
      // The last argument is the offset of the first byte within a larger input. Errors count from
      // there, so a prefix of 3 bytes may name offsets 100 to 103.
      ByteReader in(c.bytes.data(), len, 100);
      try {
        c.read(in);
        ADD_FAILURE() << "prefix accepted";
      } catch (const FormatError &e) {
        EXPECT_LE(e.offset(), 100 + len) << "offset within the input";
        EXPECT_GE(e.offset(), 100u);
      }
    }
  }
}

TEST(ValueForms, MalformedBinaryIsRefusedWithReason) {
  // Edge ids must be strictly ascending, so equal ids are refused as well as descending ones. In
  // the quoted form a backslash may stand before a quote or a backslash; a backslash followed by
  // the letter n is an error, and a real newline is written as it is.
  const BinaryCase cases[] = {
      {"bool byte 2", fromHex("02"), [](ByteReader &in) { BooleanType::readb(in); }},
      {"edge ids equal", fromHex("02 00 00 00 03 00 00 00 03 00 00 00"),
       [](ByteReader &in) { EdgeSetType::readb(in); }},
      {"edge ids descending", fromHex("02 00 00 00 07 00 00 00 03 00 00 00"),
       [](ByteReader &in) { EdgeSetType::readb(in); }},
      // Counts of 4294967295 with nothing behind: refused before any
      // allocation, not by running out of memory.
      {"huge point count", fromHex("FF FF FF FF 00"), [](ByteReader &in) { LineType::readb(in); }},
      {"huge double count", fromHex("FF FF FF FF"), [](ByteReader &in) { DoubleVectorType::readb(in); }},
      {"huge string count", fromHex("FF FF FF FF"), [](ByteReader &in) { StringVectorType::readb(in); }},
      {"huge edge count", fromHex("FF FF FF FF"), [](ByteReader &in) { EdgeSetType::readb(in); }},
      {"huge string length", fromHex("FF FF FF FF 61"), [](ByteReader &in) { StringType::readb(in); }},
      {"quote missing", "abc\"", [](ByteReader &in) { StringType::readQuoted(in); }},
      {"unterminated", "\"abc", [](ByteReader &in) { StringType::readQuoted(in); }},
      {"unterminated after escape", "\"ab\\", [](ByteReader &in) { StringType::readQuoted(in); }},
      {"unknown escape", "\"a\\nb\"", [](ByteReader &in) { StringType::readQuoted(in); }},
  };
  for (const BinaryCase &c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader in(c.bytes.data(), c.bytes.size());
    EXPECT_THROW(c.read(in), FormatError);
  }
}

// ==== Quoted form ==========================================================

TEST(QuotedString, RoundTripsAnyByteAndStopsAtItsClosingQuote) {
  // Every byte value once, so any byte that needed an escape and did not get one would show.
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  const std::string cases[] = {"", "plain", "\"", "\\", "\\\"", std::string("a\0\"\0", 4), all};
  for (const std::string &s : cases) {
    SCOPED_TRACE(s.size());
    // The four bytes after the closing quote must be left for the next read; a reader that
    // searched for the last quote or took the rest of the input would fail.
    std::string bytes = quoted(s) + "tail";
    ByteReader in(bytes.data(), bytes.size());
    EXPECT_EQ(StringType::readQuoted(in), s);
    EXPECT_EQ(in.remaining(), 4u) << "bytes after the closing quote are left";
  }
}

// ==== Text forms ===========================================================

struct TextCase {
  const char *text;
  bool ok;
  std::function<bool(const std::string &)> parse; // parses and checks the value
};

TEST(TextForms, WholeTextMustParse) {
  // These helpers build a check that is true just if the text parses and gives `want`. Here the
  // variable starts as the opposite, so a parser that reports success without storing anything is
  // caught.
  auto boolIs = [](bool want) {
    // `want` is captured by value, since the returned function is called long after the helper has
    // ended.
    return [want](const std::string &s) {
      bool v = !want;
      return BooleanType::fromString(v, s) && v == want;
    };
  };
  auto intIs = [](int want) {
    return [want](const std::string &s) {
      int v = 0;
      return IntegerType::fromString(v, s) && v == want;
    };
  };
  auto doubleIs = [](double want) {
    return [want](const std::string &s) {
      double v = 0;
      return DoubleType::fromString(v, s) && v == want;
    };
  };
  auto colorIs = [](Color want) {
    return [want](const std::string &s) {
      Color v;
      return ColorType::fromString(v, s) && v == want;
    };
  };
  auto lineIs = [](LineType::RealType want) {
    return [want](const std::string &s) {
      LineType::RealType v;
      return LineType::fromString(v, s) && v == want;
    };
  };
  auto stringsAre = [](StringVectorType::RealType want) {
    return [want](const std::string &s) {
      StringVectorType::RealType v;
      return StringVectorType::fromString(v, s) && v == want;
    };
  };
  auto edgesAre = [](EdgeSetType::RealType want) {
    return [want](const std::string &s) {
      EdgeSetType::RealType v;
      return EdgeSetType::fromString(v, s) && v == want;
    };
  };
  // For a refused row such as 12abc the value wanted is that of its readable start, 12, so a
  // parser that stopped there would be noticed. Blanks are allowed around values. Edge sets are
  // separated by blanks, the other lists by commas, and edges may stand in any order in text,
  // unlike in binary form.
  const TextCase cases[] = {
      {"true", true, boolIs(true)},
      {" 1 ", true, boolIs(true)},
      {"false", true, boolIs(false)},
      {"0", true, boolIs(false)},
      {"yes", false, boolIs(true)},
      {"truex", false, boolIs(true)},
      {"", false, boolIs(false)},
      {" -2\t", true, intIs(-2)},
      {"2147483648", false, intIs(0)},
      {"1 2", false, intIs(1)},
      {"12abc", false, intIs(12)},
      {"2.5", true, doubleIs(2.5)},
      {"1e-3 ", true, doubleIs(1e-3)},
      {"2.5.1", false, doubleIs(2.5)},
      {"( 1 , 2,3 ,4 )", true, colorIs(Color(1, 2, 3, 4))},
      {"(256,0,0,0)", false, colorIs(Color())},
      {"(1,2,3)", false, colorIs(Color(1, 2, 3))},
      {"()", true, lineIs({})},
      {"((1,2,3), (4,5,6))", true, lineIs({Coord(1, 2, 3), Coord(4, 5, 6)})},
      {"((1,2,3) (4,5,6))", false, lineIs({})},
      {"((1,2,3),)", false, lineIs({})},
      {"(\"a\", \"b\\\"c\", \"\")", true, stringsAre({"a", "b\"c", ""})},
      {"(\"a\" \"b\")", false, stringsAre({})},
      {"(a)", false, stringsAre({})},
      {"(1 2 3)", true, edgesAre({edge(1), edge(2), edge(3)})},
      {"( 3  1 )", true, edgesAre({edge(1), edge(3)})},
      {"(1,2)", false, edgesAre({})},
      {"(1 2", false, edgesAre({})},
  };
  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.parse(c.text), c.ok);
  }
}

// In each case the text starts well and fails late: after the 8, after two numbers, and at the
// fourth colour channel. A parser that stored its results as it went would have changed the value
// by then.
TEST(TextForms, FailedParseLeavesTheValueAlone) {
  int i = 7;
  EXPECT_FALSE(IntegerType::fromString(i, "8x"));
  EXPECT_EQ(i, 7);
  DoubleVectorType::RealType v = {1.0};
  EXPECT_FALSE(DoubleVectorType::fromString(v, "(2, 3"));
  EXPECT_EQ(v, DoubleVectorType::RealType({1.0}));
  Color c(9, 9, 9, 9);
  EXPECT_FALSE(ColorType::fromString(c, "(1,2,3,300)"));
  EXPECT_EQ(c, Color(9, 9, 9, 9));
}

// The separators differ by type and the exact text matters: no blank after the commas inside a
// colour or a point, a comma and a blank between list items, and a blank alone between edge ids.
TEST(TextForms, ListsAndColorsHaveTheirDocumentedText) {
  EXPECT_EQ(ColorType::toString(Color(1, 2, 3, 4)), "(1,2,3,4)");
  EXPECT_EQ(PointType::toString(Coord(1.5f, 0, -2)), "(1.5,0,-2)");
  EXPECT_EQ(LineType::toString({Coord(1, 2, 3), Coord(4, 5, 6)}), "((1,2,3), (4,5,6))");
  EXPECT_EQ(DoubleVectorType::toString({1.5, 2}), "(1.5, 2)");
  EXPECT_EQ(StringVectorType::toString({"a", "b\""}), "(\"a\", \"b\\\"\")");
  EXPECT_EQ(EdgeSetType::toString({edge(1), edge(2), edge(3)}), "(1 2 3)");
  // The null graph has the number 4294967295 as its text, the same 32-bit value as the four 0xFF
  // bytes of its binary form.
  EXPECT_EQ(GraphType::toString(nullptr), "4294967295");
}

} // namespace
