//===- XmlOut.h - buffered XML output with checked escaping -----*- C++ -*-===//
//
// The GraphML writer's output: bytes gather in a buffer owned here and go to
// the borrowed stream in large blocks. Text and attribute values are escaped
// on the way and checked to be what XML can carry (UTF-8, no controls other
// than tab, line feed and carriage return, no U+FFFE or U+FFFF), so a value
// is refused rather than changed.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_XMLOUT_H
#define KVRB_GRAPHML_XMLOUT_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace kvrb {

/// Names what is being written, for an error message; called only on
/// error. Borrows the callable it is made from, so it lives only as long as
/// the call it is passed to (no allocation per value written).
class WhatFn {
public:
  template <typename F>
  WhatFn(const F &f) // NOLINT: made implicitly from a lambda at each call
      : obj_(&f), call_([](const void *o) { return (*static_cast<const F *>(o))(); }) {}
  std::string operator()() const { return call_(obj_); }

private:
  const void *obj_;
  std::string (*call_)(const void *);
};

enum class Escape {
  /// Character data: <, >, & and carriage return (which readers would
  /// otherwise turn into a line feed) as references.
  Text,
  /// An attribute value: also the quote, and tab and line feed, which
  /// attribute normalisation would turn into spaces.
  Attribute,
  /// Markup kept from a document: checked, not changed.
  None
};

/// Appends `s` to `out` escaped as `mode` says. Throws GraphMLError naming
/// `what()` for text XML cannot carry.
void appendEscaped(std::string &out, std::string_view s, Escape mode, const WhatFn &what);

/// Whether `s` is attributes as they stand in a start tag, `name="value"`
/// apart by white space (single quotes too), with nothing that could end
/// the tag or start markup: what the writer copies into a start tag.
bool isAttributeText(std::string_view s);

/// Whether `s` can name a namespace prefix: a name without a colon, its
/// first character a letter, '_' or past ASCII, in UTF-8, and its
/// characters past ASCII name characters for every XML 1.0 reader.
bool isPrefix(std::string_view s);

/// Whether `s` is well-formed XML element content (elements, text, CDATA,
/// comments, references to the predefined entities and characters), the
/// form kept XML has, its names qualified names. What the prefixes stand
/// for is not looked at.
bool isXmlContent(std::string_view s);

/// Shortest text that reads back to `v`, in XML Schema's spelling of the
/// special values: "INF", "-INF", "NaN"; -0.0 is "-0".
void appendDouble(std::string &out, double v);

class XmlOut {
public:
  /// Writes to `os` (borrowed; must outlive this).
  explicit XmlOut(std::ostream &os);
  XmlOut(const XmlOut &) = delete;
  XmlOut &operator=(const XmlOut &) = delete;

  /// Markup written as it is.
  void raw(std::string_view s) {
    if (s.size() > CAPACITY - used_)
      return rawLong(s);
    std::memcpy(buf_.get() + used_, s.data(), s.size());
    used_ += s.size();
  }
  void text(std::string_view s, const WhatFn &what) { put(s, Escape::Text, what); }
  /// Kept markup, written as it is once checked.
  void verbatim(std::string_view s, const WhatFn &what) { put(s, Escape::None, what); }
  /// Kept XML content, written as it is once checked to be well-formed.
  void content(std::string_view s, const WhatFn &what);
  /// ` name="value"`, the value escaped.
  void attribute(std::string_view name, std::string_view value, const WhatFn &what);
  void integer(std::int64_t v);
  void number(double v);
  /// Line break and `depth` levels of indentation, up to MAX_INDENT: past
  /// that a deep nesting stays linear in size.
  void indent(std::size_t depth);
  /// Drains the buffer when full; every element written calls it.
  void maybeDrain() {
    if (used_ >= FLUSH_AT)
      drain();
  }

  /// Writes what is buffered; throws GraphMLError when the stream fails.
  void flush();

  static constexpr std::size_t MAX_INDENT = 16;

private:
  void put(std::string_view s, Escape mode, const WhatFn &what);
  void rawLong(std::string_view s);
  void drain();

  /// About 64 KiB per write: large enough that the stream costs little per
  /// byte, small enough to stay in cache. The slack past it takes what one
  /// element writes before the next maybeDrain (longer pieces go through
  /// rawLong).
  static constexpr std::size_t FLUSH_AT = 1 << 16;
  static constexpr std::size_t CAPACITY = 2 * FLUSH_AT;

  std::ostream &os_;
  std::unique_ptr<char[]> buf_; // CAPACITY bytes
  std::size_t used_ = 0;        // <= CAPACITY
};

} // namespace kvrb

#endif // KVRB_GRAPHML_XMLOUT_H
