//===- Types.cpp - binary and text forms of the host's value types ---------===//
//
// Binary forms are little-endian and go out through as few stream writes as
// possible: a fixed-size value is one write of a stack buffer, a variable one
// is gathered in a stack buffer that is written when full. Readers trust
// nothing: every count is checked against the bytes left before anything is
// allocated for it.
//
// Text forms parse the whole text or nothing; spaces around the value and
// around the punctuation of lists are allowed.
//
//===----------------------------------------------------------------------===//
#include "Types.h"

#include "ByteOrder.h"
#include "Graph.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <sstream>
#include <string_view>
#include <system_error>

namespace kvr {

namespace {

// ==== Writing ==============================================================

/// Gathers small pieces into one stream write. Owns a stack buffer, borrows
/// the stream; flush() must be called once the value is complete.
class BufferedWriter {
public:
  explicit BufferedWriter(std::ostream &os) : os_(os) {}

  void put(char c) {
    if (size_ == sizeof buf_)
      flush();
    buf_[size_++] = c;
  }
  void put32(std::uint32_t v) { storeLE32(room(4), v); }
  void put64(std::uint64_t v) { storeLE64(room(8), v); }
  /// A count or length field. One above MAX_COUNT cannot be written: the
  /// stream is failed instead (release builds too), so the value and
  /// whatever follows it are dropped and the caller sees a failed stream
  /// rather than a file with a truncated length. False then.
  bool putCount(std::uint64_t n) {
    if (n > MAX_COUNT) {
      size_ = 0;
      os_.setstate(std::ios::failbit);
      return false;
    }
    put32(static_cast<std::uint32_t>(n));
    return true;
  }
  void putBytes(const char *p, std::size_t n) {
    if (n > sizeof buf_ - size_) {
      flush();
      if (n >= sizeof buf_) {
        os_.write(p, static_cast<std::streamsize>(n));
        return;
      }
    }
    std::memcpy(buf_ + size_, p, n);
    size_ += n;
  }
  void putString(const std::string &s) {
    if (putCount(s.size()))
      putBytes(s.data(), s.size());
  }
  void putPoint(const Coord &v) {
    unsigned char *p = room(12);
    storeLE32(p, floatBits(v.x));
    storeLE32(p + 4, floatBits(v.y));
    storeLE32(p + 8, floatBits(v.z));
  }
  void flush() {
    if (size_ != 0)
      writeBytes(os_, buf_, size_);
    size_ = 0;
  }

private:
  unsigned char *room(std::size_t n) {
    if (n > sizeof buf_ - size_)
      flush();
    unsigned char *p = reinterpret_cast<unsigned char *>(buf_ + size_);
    size_ += n;
    return p;
  }

  std::ostream &os_;
  char buf_[512];
  std::size_t size_ = 0;
};

/// A 4-byte count, then each item as `put` writes it.
template <typename C, typename F> void writeCounted(std::ostream &os, const C &items, F put) {
  BufferedWriter w(os);
  if (!w.putCount(items.size()))
    return;
  for (const auto &item : items)
    put(w, item);
  w.flush();
}

// ==== Text =================================================================

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(const std::string &s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b]))
    ++b;
  while (e > b && isSpace(s[e - 1]))
    --e;
  return std::string_view(s).substr(b, e - b);
}

/// A cursor over a text being parsed; borrows the text.
class TextCursor {
public:
  explicit TextCursor(const std::string &s) : p_(s.data()), end_(s.data() + s.size()) {}

  /// Skips spaces, then consumes `c` if it comes next.
  bool take(char c) {
    skipSpaces();
    if (p_ == end_ || *p_ != c)
      return false;
    ++p_;
    return true;
  }
  bool peek(char c) {
    skipSpaces();
    return p_ != end_ && *p_ == c;
  }
  bool atEnd() {
    skipSpaces();
    return p_ == end_;
  }
  template <typename T> bool number(T &v) {
    skipSpaces();
    std::from_chars_result r = std::from_chars(p_, end_, v);
    if (r.ec != std::errc())
      return false;
    p_ = r.ptr;
    return true;
  }
  /// A string in StringType's quoted form.
  bool quoted(std::string &v) {
    skipSpaces();
    ByteReader in(p_, static_cast<std::size_t>(end_ - p_));
    try {
      v = StringType::readQuoted(in);
    } catch (const FormatError &) {
      return false;
    }
    p_ += in.offset();
    return true;
  }

private:
  void skipSpaces() {
    while (p_ != end_ && isSpace(*p_))
      ++p_;
  }

  const char *p_;
  const char *end_;
};

/// Parses "(item sep item ...)"; `sep` 0 means items are apart by spaces.
template <typename F> bool parseList(TextCursor &c, char sep, F item) {
  if (!c.take('('))
    return false;
  if (c.take(')'))
    return true;
  do {
    if (!item(c))
      return false;
  } while (sep != 0 ? c.take(sep) : !c.peek(')'));
  return c.take(')');
}

/// Runs `parse` on the whole of `s` into a scratch value, which replaces `v`
/// only when all of `s` was used; so `v` is untouched on failure.
template <typename T, typename F> bool parseWhole(T &v, const std::string &s, F parse) {
  TextCursor c(s);
  T tmp{};
  if (!parse(c, tmp) || !c.atEnd())
    return false;
  v = std::move(tmp);
  return true;
}

/// A list of vector items "(a, b)", each read by `item` into a new element.
template <typename V, typename F> bool parseVector(V &v, const std::string &s, F item) {
  return parseWhole(v, s, [&item](TextCursor &c, V &out) {
    return parseList(c, ',', [&](TextCursor &ic) {
      out.emplace_back();
      return item(ic, out.back());
    });
  });
}

template <typename T> bool parseNumber(T &v, const std::string &s) {
  return parseWhole(v, s, [](TextCursor &c, T &out) { return c.number(out); });
}

/// Shortest text that reads back to `v` (float or double).
template <typename T> std::string shortest(T v) {
  char buf[64];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  assert(r.ec == std::errc() && "64 bytes hold any float or double");
  return std::string(buf, r.ptr);
}

bool parsePoint(TextCursor &c, Coord &v) {
  return c.take('(') && c.number(v.x) && c.take(',') && c.number(v.y) && c.take(',') &&
         c.number(v.z) && c.take(')');
}

/// "(a, b, c)" from the text of each element.
template <typename C, typename F> std::string joinList(const C &items, const char *sep, F text) {
  std::string s = "(";
  bool first = true;
  for (const auto &item : items) {
    if (!first)
      s += sep;
    first = false;
    s += text(item);
  }
  s += ')';
  return s;
}

// ==== Reading ==============================================================

Coord readPoint(ByteReader &in) {
  const unsigned char *p = in.bytes(12, "point");
  return Coord(floatFromBits(loadLE32(p)), floatFromBits(loadLE32(p + 4)),
               floatFromBits(loadLE32(p + 8)));
}

/// A 4-byte count, then the items; each takes at least `minSize` bytes, which
/// bounds the count before anything is allocated.
template <typename V, typename F>
V readCounted(ByteReader &in, const char *countName, std::size_t minSize, const char *itemName, F item) {
  std::uint32_t n = in.u32(countName);
  in.requireItems(n, minSize, itemName);
  V v;
  v.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i)
    v.push_back(item(in));
  return v;
}

} // namespace

void writeCount(std::ostream &os, std::uint64_t n) {
  BufferedWriter w(os);
  if (w.putCount(n))
    w.flush();
}

// ==== BooleanType ==========================================================

void BooleanType::writeb(std::ostream &os, bool v) { os.put(v ? 1 : 0); }

bool BooleanType::readb(ByteReader &in) {
  std::uint8_t b = in.u8("bool");
  if (b > 1)
    in.fail("bool byte must be 0 or 1, got " + std::to_string(b));
  return b == 1;
}

std::string BooleanType::toString(bool v) { return v ? "true" : "false"; }

bool BooleanType::fromString(bool &v, const std::string &s) {
  std::string_view t = trimmed(s);
  if (t == "true" || t == "1")
    v = true;
  else if (t == "false" || t == "0")
    v = false;
  else
    return false;
  return true;
}

// ==== IntegerType, LongType, DoubleType ====================================

int IntegerType::readb(ByteReader &in) { return static_cast<int>(in.u32("int")); }
std::string IntegerType::toString(int v) { return std::to_string(v); }
bool IntegerType::fromString(int &v, const std::string &s) { return parseNumber(v, s); }

std::int64_t LongType::readb(ByteReader &in) { return static_cast<std::int64_t>(in.u64("long")); }
std::string LongType::toString(std::int64_t v) { return std::to_string(v); }
bool LongType::fromString(std::int64_t &v, const std::string &s) { return parseNumber(v, s); }

double DoubleType::readb(ByteReader &in) { return in.f64("double"); }
std::string DoubleType::toString(double v) { return shortest(v); }
bool DoubleType::fromString(double &v, const std::string &s) { return parseNumber(v, s); }

// ==== StringType ===========================================================

void StringType::writeb(std::ostream &os, const std::string &v) {
  BufferedWriter w(os);
  w.putString(v);
  w.flush();
}

std::string StringType::readb(ByteReader &in) { return in.lengthPrefixed("string"); }

void StringType::write(std::ostream &os, const std::string &v) {
  BufferedWriter w(os);
  w.put('"');
  for (char c : v) {
    if (c == '\\' || c == '"')
      w.put('\\');
    w.put(c);
  }
  w.put('"');
  w.flush();
}

std::string StringType::readQuoted(ByteReader &in) {
  std::string s;
  readQuoted(in, s);
  return s;
}

void StringType::readQuoted(ByteReader &in, std::string &s) {
  if (in.u8("quoted string") != '"')
    in.fail("quoted string must start with '\"'");
  s.clear();
  // The next quote, or the end of the bytes; kept across escapes, so that
  // a string of many escapes is not searched to its end at each of them.
  const char *stop = nullptr;
  for (;;) {
    // The plain bytes up to the next quote or backslash go in one piece.
    // Found by memchr, which looks at many bytes a step: first the quote,
    // then a backslash before it.
    const std::size_t left = in.remaining();
    const char *plain = reinterpret_cast<const char *>(in.bytes(0));
    if (stop == nullptr || stop < plain) {
      const void *quote = std::memchr(plain, '"', left);
      stop = quote != nullptr ? static_cast<const char *>(quote) : plain + left;
    }
    std::size_t n = static_cast<std::size_t>(stop - plain);
    if (const void *escape = std::memchr(plain, '\\', n))
      n = static_cast<std::size_t>(static_cast<const char *>(escape) - plain);
    s.append(plain, n);
    in.bytes(n);
    if (in.atEnd())
      in.fail("quoted string has no closing '\"'");
    char c = static_cast<char>(in.u8());
    if (c == '"')
      return;
    if (c == '\\') {
      if (in.atEnd())
        in.fail("quoted string has no closing '\"'");
      c = static_cast<char>(in.u8());
      if (c != '\\' && c != '"')
        in.fail("quoted string escapes a byte other than '\\' or '\"'");
    }
    s.push_back(c);
  }
}

// ==== ColorType, PointType =================================================

void ColorType::writeb(std::ostream &os, const Color &v) {
  const char b[4] = {static_cast<char>(v.r), static_cast<char>(v.g), static_cast<char>(v.b),
                     static_cast<char>(v.a)};
  os.write(b, 4);
}

Color ColorType::readb(ByteReader &in) {
  const unsigned char *p = in.bytes(4, "color");
  return Color(p[0], p[1], p[2], p[3]);
}

std::string ColorType::toString(const Color &v) {
  return "(" + std::to_string(v.r) + "," + std::to_string(v.g) + "," + std::to_string(v.b) + "," +
         std::to_string(v.a) + ")";
}

bool ColorType::fromString(Color &v, const std::string &s) {
  return parseWhole(v, s, [](TextCursor &c, Color &out) {
    std::uint8_t *parts[4] = {&out.r, &out.g, &out.b, &out.a};
    if (!c.take('('))
      return false;
    for (int i = 0; i < 4; ++i) {
      unsigned int x = 0;
      if ((i > 0 && !c.take(',')) || !c.number(x) || x > 255)
        return false;
      *parts[i] = static_cast<std::uint8_t>(x);
    }
    return c.take(')');
  });
}

void PointType::writeb(std::ostream &os, const Coord &v) {
  unsigned char b[12];
  storeLE32(b, floatBits(v.x));
  storeLE32(b + 4, floatBits(v.y));
  storeLE32(b + 8, floatBits(v.z));
  os.write(reinterpret_cast<const char *>(b), 12);
}

Coord PointType::readb(ByteReader &in) { return readPoint(in); }

std::string PointType::toString(const Coord &v) {
  return "(" + shortest(v.x) + "," + shortest(v.y) + "," + shortest(v.z) + ")";
}

bool PointType::fromString(Coord &v, const std::string &s) { return parseWhole(v, s, parsePoint); }

// ==== LineType, DoubleVectorType, StringVectorType =========================

void LineType::writeb(std::ostream &os, const RealType &v) {
  writeCounted(os, v, [](BufferedWriter &w, const Coord &p) { w.putPoint(p); });
}

LineType::RealType LineType::readb(ByteReader &in) {
  return readCounted<RealType>(in, "point count", 12, "point", readPoint);
}

std::string LineType::toString(const RealType &v) { return joinList(v, ", ", PointType::toString); }

bool LineType::fromString(RealType &v, const std::string &s) { return parseVector(v, s, parsePoint); }

void DoubleVectorType::writeb(std::ostream &os, const RealType &v) {
  writeCounted(os, v, [](BufferedWriter &w, double d) { w.put64(doubleBits(d)); });
}

DoubleVectorType::RealType DoubleVectorType::readb(ByteReader &in) {
  return readCounted<RealType>(in, "double count", 8, "double", [](ByteReader &r) { return r.f64("double"); });
}

std::string DoubleVectorType::toString(const RealType &v) { return joinList(v, ", ", shortest<double>); }

bool DoubleVectorType::fromString(RealType &v, const std::string &s) {
  return parseVector(v, s, [](TextCursor &c, double &d) { return c.number(d); });
}

void StringVectorType::writeb(std::ostream &os, const RealType &v) {
  writeCounted(os, v, [](BufferedWriter &w, const std::string &str) { w.putString(str); });
}

StringVectorType::RealType StringVectorType::readb(ByteReader &in) {
  return readCounted<RealType>(in, "string count", 4, "string",
                               [](ByteReader &r) { return r.lengthPrefixed("string"); });
}

std::string StringVectorType::toString(const RealType &v) {
  return joinList(v, ", ", [](const std::string &str) {
    std::ostringstream os;
    StringType::write(os, str);
    return os.str();
  });
}

bool StringVectorType::fromString(RealType &v, const std::string &s) {
  return parseVector(v, s, [](TextCursor &c, std::string &str) { return c.quoted(str); });
}

// ==== GraphType ============================================================

void GraphType::writeb(std::ostream &os, const Graph *g) { writeLE32(os, g != nullptr ? g->getId() : INVALID_ID); }

Graph *GraphType::readb(ByteReader &in, Graph *hierarchy) {
  assert(hierarchy != nullptr && "a graph id is read within a hierarchy");
  std::uint32_t id = in.u32("graph id");
  if (id == INVALID_ID)
    return nullptr;
  Graph *g = hierarchy->getRootGraph()->getDescendantGraph(id);
  if (g == nullptr)
    in.fail("graph id " + std::to_string(id) + " names no graph of the hierarchy");
  return g;
}

std::string GraphType::toString(const Graph *g) { return std::to_string(g != nullptr ? g->getId() : INVALID_ID); }

bool GraphType::fromString(Graph *&v, const std::string &s, Graph *hierarchy) {
  assert(hierarchy != nullptr && "a graph id is read within a hierarchy");
  unsigned int id = 0;
  if (!parseNumber(id, s))
    return false;
  Graph *g = id == INVALID_ID ? nullptr : hierarchy->getRootGraph()->getDescendantGraph(id);
  if (g == nullptr && id != INVALID_ID)
    return false;
  v = g;
  return true;
}

bool GraphType::inHierarchy(const Graph *g, const Graph *hierarchy) {
  return g == nullptr || g->getRootGraph() == hierarchy->getRootGraph();
}

// ==== EdgeSetType ==========================================================

void EdgeSetType::writeb(std::ostream &os, const RealType &v) {
  writeCounted(os, v, [](BufferedWriter &w, edge e) { w.put32(e.id); });
}

EdgeSetType::RealType EdgeSetType::readb(ByteReader &in) {
  std::uint32_t n = in.u32("edge count");
  in.requireItems(n, 4, "edge id");
  RealType v;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t id = in.u32("edge id");
    if (!v.empty() && id <= v.rbegin()->id)
      in.fail("edge ids must be strictly ascending: " + std::to_string(id) + " after " +
              std::to_string(v.rbegin()->id));
    v.emplace_hint(v.end(), id);
  }
  return v;
}

std::string EdgeSetType::toString(const RealType &v) {
  return joinList(v, " ", [](edge e) { return std::to_string(e.id); });
}

bool EdgeSetType::fromString(RealType &v, const std::string &s) {
  return parseWhole(v, s, [](TextCursor &c, RealType &out) {
    return parseList(c, 0, [&out](TextCursor &ic) {
      unsigned int id = 0;
      if (!ic.number(id))
        return false;
      out.insert(edge(id));
      return true;
    });
  });
}

} // namespace kvr
