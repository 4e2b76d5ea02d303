//===- XmlParser.h - a streaming XML reader over libxml2 --------*- C++ -*-===//
//
// Feeds a std::istream through libxml2's push parser in chunks and hands
// elements and text to a Handler, with namespaces resolved here rather than
// by libxml2, so that qualified names and namespace declarations reach the
// handler as written. libxml2 runs on threads of their own, a few batches of events ahead
// (a large document in stretches side by side); the handler runs on the caller's thread, in
// document order.
// Nothing outside the document is ever read: external entities and the
// external DTD are refused, undefined entities are errors naming them, and
// libxml2's entity checks bound what internal entities expand to. Every error is
// the handler's fail() "line L, column C: ..." in our own words.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_XML_XMLPARSER_H
#define KVRB_XML_XMLPARSER_H

#include "Error.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {

/// 1-based line and column of an event's start.
struct XmlPos {
  std::int64_t line = 0, column = 0;
};

struct XmlAttribute {
  std::string_view qname, prefix, local, ns, value;
  /// An xmlns or xmlns:p declaration.
  bool declaration = false;
};

struct XmlElement {
  std::string_view qname, prefix, local, ns;
  /// Every attribute in document order, namespace declarations included.
  const std::vector<XmlAttribute> &attributes;

  /// The value of the unprefixed attribute `local`; null when absent.
  const std::string_view *find(std::string_view local) const;
  /// The same for an attribute in namespace `ns`.
  const std::string_view *find(std::string_view ns, std::string_view local) const;
};

namespace xmlread {
struct Batch;
struct Event;
} // namespace xmlread

/// A start tag some events ahead of the one being handled, as it is
/// written: names unresolved. A hint only, for a handler to start loading
/// what that element will need (XmlParser::lookAhead).
class XmlAhead {
public:
  XmlAhead(const xmlread::Batch &b, const xmlread::Event &ev) : batch_(b), event_(ev) {}
  /// The name as written, prefix and all.
  std::string_view qname() const;
  /// Its attributes, namespace declarations too: name and value of each
  /// as written.
  std::size_t attributes() const;
  std::string_view name(std::size_t i) const;
  std::string_view value(std::size_t i) const;

private:
  const xmlread::Batch &batch_;
  const xmlread::Event &event_;
};

class XmlHandler {
public:
  virtual ~XmlHandler() = default;
  virtual void startElement(const XmlElement &e) = 0;
  virtual void endElement() = 0;
  /// Character data; `cdata` when it stands in a CDATA section. Text between
  /// two tags comes in one call (comments and processing instructions, which
  /// are not reported, do not part it); a CDATA section in one call of its own.
  virtual void characters(std::string_view text, bool cdata) = 0;
  /// Throws the format's error for a document the parser refuses: at
  /// `where`, or nowhere for an input that failed before its end. A
  /// kvr::FormatError unless the format has an error of its own.
  [[noreturn]] virtual void fail(const kvr::Where &where, const std::string &message);
  /// Once lookAhead() asks for it, each start tag a few events before its
  /// startElement(), in document order, where the events are at hand.
  virtual void ahead(const XmlAhead &) {}
};

class XmlParser {
public:
  /// One parser reads the first `stretch` bytes; after them a large
  /// document is cut into stretches of about that size, read side by side
  /// by a few threads. 0: one parser reads it all.
  XmlParser(std::istream &in, XmlHandler &handler, std::size_t stretch);
  ~XmlParser();
  XmlParser(const XmlParser &) = delete;
  XmlParser &operator=(const XmlParser &) = delete;

  /// Has the handler's ahead() told of each start tag `events` events
  /// before it comes (0, as at first: never).
  void lookAhead(std::size_t events);
  /// Reads the whole document. Throws what the handler's fail() and its
  /// other calls throw; the parsing thread has ended when it returns or throws.
  void run();
  /// Where the current event starts (the handler's thread only); for text,
  /// where its first character other than white space stands.
  XmlPos position() const;
  /// The document's bytes (as UTF-8) before the current event, the same
  /// however the document is read: what a budget of bytes read counts.
  std::uint64_t offset() const;
  /// The namespace `prefix` stands for at the current element ("" for the
  /// default one); null when it is not declared.
  const std::string *lookup(std::string_view prefix) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_; // the parsing thread's state lives in run()
};

} // namespace kvrb

#endif // KVRB_XML_XMLPARSER_H
