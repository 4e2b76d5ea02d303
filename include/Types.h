//===- Types.h - the host's value types and their serialized forms -*- C++ -*-===//
//
// One struct per value type. Each gives the C++ type it stands for
// (`RealType`), the default value of a new property, its binary form
// (writeb/readb), its text form (toString/fromString) and valueSize(): the
// exact number of bytes writeb writes when that number is the same for every
// value, else 0.
//
// Every binary form finds its own end: fixed-size values have a fixed width,
// the others carry a 4-byte count or length in front. All integers are
// little-endian. docs/format.md describes each form byte by byte.
//
// StringType has two forms: writeb, the length-prefixed form, and write, the
// quoted form ("..." with backslash escapes for \ and "), both able to carry
// any byte, NUL included.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_TYPES_H
#define KVR_TYPES_H

#include "ByteOrder.h"
#include "ByteReader.h"
#include "Handles.h"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kvr {

class Graph;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  Color() = default;
  constexpr Color(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255)
      : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color &o) const { return !(*this == o); }
};

/// Three floats: a position (Coord) or the extent of a node (Size).
struct Vec3f {
  float x = 0, y = 0, z = 0;
  Vec3f() = default;
  constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  bool operator==(const Vec3f &o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vec3f &o) const { return !(*this == o); }
};
typedef Vec3f Coord;
typedef Vec3f Size;

/// The largest count or length a binary form carries: its field has 4 bytes,
/// so 2^32 - 1 = 4294967295 (a string of 4 GiB is one byte too long).
constexpr std::uint64_t MAX_COUNT = 0xFFFFFFFFu;

/// `n` as a 4-byte count field, the one every counted form starts with. A
/// count above MAX_COUNT is not written: the stream's failbit is set
/// instead, so no truncated length ever stands before what it counts. The
/// string and vector forms count through the same check.
void writeCount(std::ostream &os, std::uint64_t n);

// ==== Telling a value from a default ========================================
//
// sameValue(a, b) decides whether a value is a property's default. Floating
// point numbers compare by their bits, so that -0.0 and 0.0 stay apart (the
// == of doubles calls them equal and would drop a -0.0 value beside a 0
// default), and every NaN is the same as every other NaN (== would keep a NaN
// value beside a NaN default as if it differed). Other values use ==.

inline bool sameValue(double a, double b) { return std::isnan(a) ? std::isnan(b) : doubleBits(a) == doubleBits(b); }
inline bool sameValue(float a, float b) { return std::isnan(a) ? std::isnan(b) : floatBits(a) == floatBits(b); }
inline bool sameValue(const Vec3f &a, const Vec3f &b) {
  return sameValue(a.x, b.x) && sameValue(a.y, b.y) && sameValue(a.z, b.z);
}
template <typename T> bool sameValue(const T &a, const T &b) { return a == b; }
template <typename T> bool sameValue(const std::vector<T> &a, const std::vector<T> &b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameValue(a[i], b[i]))
      return false;
  return true;
}

// Binary form: 1 byte, 0 or 1 (a reader refuses any other byte).
struct BooleanType {
  typedef bool RealType;
  static bool defaultValue() { return false; }
  static constexpr unsigned int valueSize() { return 1; }
  static void writeb(std::ostream &os, bool v);
  static bool readb(ByteReader &in);
  static std::string toString(bool v);
  /// Accepts true/false/1/0, surrounding spaces allowed.
  static bool fromString(bool &v, const std::string &s);
};

// Binary form: 4 bytes, two's complement.
struct IntegerType {
  typedef int RealType;
  static int defaultValue() { return 0; }
  static constexpr unsigned int valueSize() { return 4; }
  /// Inline, like the other fixed-size numbers' writeb: a property's value
  /// writer then costs no call of its own.
  static void writeb(std::ostream &os, int v) {
    unsigned char b[4];
    storeb(b, v);
    writeBytes(os, b, sizeof b);
  }
  /// Puts writeb's 4 bytes at `p`, for a writer that stages values in a
  /// block of its own instead of a stream.
  static void storeb(unsigned char *p, int v) { storeLE32(p, static_cast<std::uint32_t>(v)); }
  static int readb(ByteReader &in);
  static std::string toString(int v);
  static bool fromString(int &v, const std::string &s);
};

// Binary form: 8 bytes, two's complement.
struct LongType {
  typedef std::int64_t RealType;
  static std::int64_t defaultValue() { return 0; }
  static constexpr unsigned int valueSize() { return 8; }
  static void writeb(std::ostream &os, std::int64_t v) { writeLE64(os, static_cast<std::uint64_t>(v)); }
  static std::int64_t readb(ByteReader &in);
  static std::string toString(std::int64_t v);
  static bool fromString(std::int64_t &v, const std::string &s);
};

// Binary form: 8 bytes, the IEEE 754 bit pattern.
struct DoubleType {
  typedef double RealType;
  static double defaultValue() { return 0; }
  static constexpr unsigned int valueSize() { return 8; }
  static void writeb(std::ostream &os, double v) {
    unsigned char b[8];
    storeb(b, v);
    writeBytes(os, b, sizeof b);
  }
  /// Puts writeb's 8 bytes at `p`.
  static void storeb(unsigned char *p, double v) { storeLE64(p, doubleBits(v)); }
  static double readb(ByteReader &in);
  /// Shortest text that reads back to the same double.
  static std::string toString(double v);
  static bool fromString(double &v, const std::string &s);
};

// Binary form (writeb): 4-byte length, then the bytes.
// Quoted form (write): '"', the bytes with \ and " escaped by a \, '"'.
struct StringType {
  typedef std::string RealType;
  static std::string defaultValue() { return std::string(); }
  static constexpr unsigned int valueSize() { return 0; }
  static void writeb(std::ostream &os, const std::string &v);
  static std::string readb(ByteReader &in);
  static void write(std::ostream &os, const std::string &v);
  static std::string readQuoted(ByteReader &in);
  /// The same into `s`, which keeps its room: a reader of many values
  /// reuses one string instead of allocating one for each.
  static void readQuoted(ByteReader &in, std::string &s);
  static std::string toString(const std::string &v) { return v; }
  static bool fromString(std::string &v, const std::string &s) {
    v = s;
    return true;
  }
};

// Binary form: 4 bytes r, g, b, a.
struct ColorType {
  typedef Color RealType;
  static Color defaultValue() { return Color(0, 0, 0, 255); }
  static constexpr unsigned int valueSize() { return 4; }
  static void writeb(std::ostream &os, const Color &v);
  static Color readb(ByteReader &in);
  /// "(r,g,b,a)"
  static std::string toString(const Color &v);
  static bool fromString(Color &v, const std::string &s);
};

// Binary form: 3 floats x, y, z, 4 bytes each (12 bytes).
struct PointType {
  typedef Coord RealType;
  static Coord defaultValue() { return Coord(0, 0, 0); }
  static constexpr unsigned int valueSize() { return 12; }
  static void writeb(std::ostream &os, const Coord &v);
  static Coord readb(ByteReader &in);
  /// "(x,y,z)"
  static std::string toString(const Coord &v);
  static bool fromString(Coord &v, const std::string &s);
};

// Same form as PointType; a new size property holds (1,1,1).
struct SizeType {
  typedef Size RealType;
  static Size defaultValue() { return Size(1, 1, 1); }
  static constexpr unsigned int valueSize() { return 12; }
  static void writeb(std::ostream &os, const Size &v) { PointType::writeb(os, v); }
  static Size readb(ByteReader &in) { return PointType::readb(in); }
  static std::string toString(const Size &v) { return PointType::toString(v); }
  static bool fromString(Size &v, const std::string &s) { return PointType::fromString(v, s); }
};

// Binary form: 4-byte count, then count points of 12 bytes (the bends of an
// edge).
struct LineType {
  typedef std::vector<Coord> RealType;
  static RealType defaultValue() { return RealType(); }
  static constexpr unsigned int valueSize() { return 0; }
  static void writeb(std::ostream &os, const RealType &v);
  static RealType readb(ByteReader &in);
  /// "((x,y,z), (x,y,z))"
  static std::string toString(const RealType &v);
  static bool fromString(RealType &v, const std::string &s);
};

// Binary form: 4-byte count, then count doubles of 8 bytes.
struct DoubleVectorType {
  typedef std::vector<double> RealType;
  static RealType defaultValue() { return RealType(); }
  static constexpr unsigned int valueSize() { return 0; }
  static void writeb(std::ostream &os, const RealType &v);
  static RealType readb(ByteReader &in);
  /// "(1.5, 2)"
  static std::string toString(const RealType &v);
  static bool fromString(RealType &v, const std::string &s);
};

// Binary form: 4-byte count, then count strings in StringType's binary form.
struct StringVectorType {
  typedef std::vector<std::string> RealType;
  static RealType defaultValue() { return RealType(); }
  static constexpr unsigned int valueSize() { return 0; }
  static void writeb(std::ostream &os, const RealType &v);
  static RealType readb(ByteReader &in);
  /// ("a", "b") with each element in StringType's quoted form.
  static std::string toString(const RealType &v);
  static bool fromString(RealType &v, const std::string &s);
};

// Binary form: the graph's id, 4 bytes; 4294967295 for no graph. A graph is
// read back by id within the hierarchy of the property being read.
struct GraphType {
  typedef Graph *RealType;
  static Graph *defaultValue() { return nullptr; }
  static constexpr unsigned int valueSize() { return 4; }
  static void writeb(std::ostream &os, const Graph *g);
  /// Resolves the id within the hierarchy of `hierarchy` (any graph of it);
  /// an id that names no graph there is refused.
  static Graph *readb(ByteReader &in, Graph *hierarchy);
  /// The id in decimal, "4294967295" for no graph.
  static std::string toString(const Graph *g);
  /// Reads toString's form; false for an id of no graph of `hierarchy`.
  static bool fromString(Graph *&v, const std::string &s, Graph *hierarchy);
  /// True when `g` is null or belongs to the hierarchy of `hierarchy`.
  static bool inHierarchy(const Graph *g, const Graph *hierarchy);
};

// Binary form: 4-byte count, then count edge ids, ascending.
struct EdgeSetType {
  typedef std::set<edge> RealType;
  static RealType defaultValue() { return RealType(); }
  static constexpr unsigned int valueSize() { return 0; }
  static void writeb(std::ostream &os, const RealType &v);
  /// Refuses ids that are not strictly ascending.
  static RealType readb(ByteReader &in);
  /// "(1 2 3)"
  static std::string toString(const RealType &v);
  static bool fromString(RealType &v, const std::string &s);
};

} // namespace kvr

#endif // KVR_TYPES_H
