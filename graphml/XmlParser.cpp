//===- XmlParser.cpp - a streaming XML reader over expat ------------------===//
#include "XmlParser.h"

#include "kvrb/GraphML.h"

#include <expat.h>

#include <cstdio>
#include <unordered_map>

namespace kvrb {

namespace {

constexpr std::size_t CHUNK = 1 << 16;
constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

/// The text of expat's error `code` in our words.
std::string describe(XML_Error code) {
  switch (code) {
  case XML_ERROR_NO_MEMORY:
    return "out of memory while reading the document";
  case XML_ERROR_NO_ELEMENTS:
    return "the document ends before its root element is closed";
  case XML_ERROR_UNCLOSED_TOKEN:
  case XML_ERROR_PARTIAL_CHAR:
    return "the document ends in the middle of a tag or a character";
  case XML_ERROR_TAG_MISMATCH:
    return "this end tag does not match the element it closes";
  case XML_ERROR_DUPLICATE_ATTRIBUTE:
    return "an attribute is given twice in one tag";
  case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
    return "there is more after the root element, which must come last";
  case XML_ERROR_PARAM_ENTITY_REF:
    return "parameter entities are not supported";
  case XML_ERROR_RECURSIVE_ENTITY_REF:
    return "an entity refers to itself";
  case XML_ERROR_BAD_CHAR_REF:
    return "this character reference names a character XML does not allow";
  case XML_ERROR_BINARY_ENTITY_REF:
    return "an unparsed (binary) entity cannot stand in text";
  case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
    return "an attribute value refers to an external entity, which is never read";
  case XML_ERROR_MISPLACED_XML_PI:
    return "the XML declaration may only stand at the very start of the document";
  case XML_ERROR_UNKNOWN_ENCODING:
    return "the document's encoding is not supported (UTF-8, UTF-16, ISO-8859-1 and US-ASCII are)";
  case XML_ERROR_INCORRECT_ENCODING:
    return "the document's bytes do not match the encoding its declaration names";
  case XML_ERROR_UNCLOSED_CDATA_SECTION:
    return "a CDATA section is not closed before the document ends";
  case XML_ERROR_XML_DECL:
    return "the XML declaration is malformed";
  case XML_ERROR_PUBLICID:
    return "the public identifier holds characters it may not";
  case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
    return "the entities expand to far more text than the document holds";
  case XML_ERROR_ENTITY_DECLARED_IN_PE:
  case XML_ERROR_INCOMPLETE_PE:
    return "parameter entities are not supported";
  default:
    return "the document is not well-formed XML here";
  }
}

} // namespace

struct XmlParser::Impl {
  Impl(std::istream &in, XmlHandler &handler) : in(in), handler(handler), parser(XML_ParserCreate(nullptr)) {
    if (parser == nullptr)
      throw std::bad_alloc();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetCdataSectionHandler(parser, onCdataStart, onCdataEnd);
    XML_SetEntityDeclHandler(parser, onEntityDecl);
    XML_SetExternalEntityRefHandler(parser, onExternalEntity);
    XML_SetSkippedEntityHandler(parser, onSkippedEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~Impl() { XML_ParserFree(parser); }
  Impl(const Impl &) = delete;
  Impl &operator=(const Impl &) = delete;

  static Impl &of(void *user) { return *static_cast<Impl *>(user); }

  XmlPos position() const {
    return {static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser)),
            static_cast<std::int64_t>(XML_GetCurrentColumnNumber(parser)) + 1};
  }
  [[noreturn]] void fail(const std::string &message) const {
    XmlPos p = position();
    throw GraphMLError(p.line, p.column, message);
  }

  /// Runs `f`, keeping what it throws for run() instead of letting it cross
  /// expat's C frames.
  template <typename F> void guarded(F f) {
    if (error)
      return;
    try {
      f();
    } catch (...) {
      error = std::current_exception();
      XML_StopParser(parser, XML_FALSE);
    }
  }

  const std::string *lookup(std::string_view prefix) const {
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
      if (it->prefix == prefix)
        return it->uri.empty() ? nullptr : &it->uri;
    return nullptr;
  }

  /// Splits `qname` and resolves its prefix; an unprefixed attribute has no
  /// namespace, an unprefixed element the default one.
  void resolve(std::string_view qname, bool element, std::string_view &prefix, std::string_view &local,
               std::string_view &ns) const {
    std::size_t colon = qname.find(':');
    prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    ns = std::string_view();
    if (prefix.empty() && !element)
      return;
    if (prefix == "xml") {
      ns = XML_NS;
      return;
    }
    const std::string *uri = lookup(prefix);
    if (uri != nullptr)
      ns = *uri;
    else if (!prefix.empty())
      fail("the prefix " + quoted(prefix) + " of <" + std::string(qname) + "> is not declared");
  }

  void start(const XML_Char *name, const XML_Char **atts) {
    std::size_t before = bindings.size();
    attributes.clear();
    for (const XML_Char **a = atts; *a != nullptr; a += 2) {
      std::string_view q(a[0]);
      XmlAttribute attr;
      attr.qname = q;
      attr.value = a[1];
      if (q == "xmlns" || q.substr(0, 6) == "xmlns:") {
        attr.declaration = true;
        attr.prefix = q.size() > 5 ? q.substr(6) : std::string_view();
        bindings.push_back({std::string(attr.prefix), std::string(attr.value)});
      }
      attributes.push_back(attr);
    }
    scopes.push_back(static_cast<unsigned>(bindings.size() - before));
    // Resolved once every declaration of the tag is in place.
    for (XmlAttribute &a : attributes)
      if (!a.declaration)
        resolve(a.qname, false, a.prefix, a.local, a.ns);
    XmlElement e{std::string_view(name), {}, {}, {}, attributes};
    resolve(e.qname, true, e.prefix, e.local, e.ns);
    handler.startElement(e);
  }

  void end() {
    handler.endElement();
    bindings.resize(bindings.size() - scopes.back());
    scopes.pop_back();
  }

  static void XMLCALL onStart(void *user, const XML_Char *name, const XML_Char **atts) {
    Impl &self = of(user);
    self.guarded([&] { self.start(name, atts); });
  }
  static void XMLCALL onEnd(void *user, const XML_Char *) {
    Impl &self = of(user);
    self.guarded([&] { self.end(); });
  }
  static void XMLCALL onText(void *user, const XML_Char *s, int len) {
    Impl &self = of(user);
    self.guarded([&] { self.handler.characters(std::string_view(s, static_cast<std::size_t>(len)), self.cdata); });
  }
  static void XMLCALL onCdataStart(void *user) { of(user).cdata = true; }
  static void XMLCALL onCdataEnd(void *user) { of(user).cdata = false; }

  static void XMLCALL onEntityDecl(void *user, const XML_Char *name, int parameter, const XML_Char *,
                                   int, const XML_Char *, const XML_Char *systemId, const XML_Char *,
                                   const XML_Char *) {
    if (systemId != nullptr && !parameter)
      of(user).externals[systemId] = name;
  }
  static int XMLCALL onExternalEntity(XML_Parser parser, const XML_Char *, const XML_Char *,
                                      const XML_Char *systemId, const XML_Char *) {
    Impl &self = of(XML_GetUserData(parser));
    std::string sys = systemId != nullptr ? systemId : "";
    auto named = self.externals.find(sys);
    std::string name = named != self.externals.end() ? named->second : sys;
    self.guarded([&] {
      self.fail("the entity " + quoted(name) + " stands for " + quoted(sys) +
                ", outside the document; nothing outside the document is read");
    });
    return XML_STATUS_ERROR;
  }
  static void XMLCALL onSkippedEntity(void *user, const XML_Char *name, int) {
    Impl &self = of(user);
    self.guarded([&] { self.fail("the entity " + quoted(name) + " is not defined in the document"); });
  }

  /// The byte at the error position and what follows it in the buffer.
  std::string_view errorContext() const {
    int offset = 0, size = 0;
    const char *ctx = XML_GetInputContext(parser, &offset, &size);
    if (ctx == nullptr || offset < 0 || offset >= size)
      return std::string_view();
    return std::string_view(ctx + offset, static_cast<std::size_t>(size - offset));
  }

  [[noreturn]] void failParse() const {
    XML_Error code = XML_GetErrorCode(parser);
    std::string_view at = errorContext();
    if (code == XML_ERROR_UNDEFINED_ENTITY) {
      // In an attribute value expat points at the start of the tag: the
      // reference is the first one after it.
      std::size_t amp = at.substr(0, 4096).find('&');
      std::size_t semi = amp == std::string_view::npos ? amp : at.find(';', amp);
      if (semi != std::string_view::npos && semi - amp <= 256)
        fail("the entity " + quoted(at.substr(amp + 1, semi - amp - 1)) + " is not defined in the document");
      fail("an entity reference names no entity the document defines");
    }
    if (code == XML_ERROR_INVALID_TOKEN && !at.empty()) {
      unsigned char c = static_cast<unsigned char>(at[0]);
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      if (c >= 0x80)
        fail(std::string("the byte ") + hex + " is not part of a valid character of the document's encoding");
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        fail(std::string("the control character ") + hex + " is not allowed in XML");
    }
    fail(describe(code));
  }

  void run() {
    std::uint64_t total = 0;
    for (;;) {
      void *buffer = XML_GetBuffer(parser, static_cast<int>(CHUNK));
      if (buffer == nullptr)
        throw std::bad_alloc();
      in.read(static_cast<char *>(buffer), static_cast<std::streamsize>(CHUNK));
      if (in.bad())
        throw GraphMLError("the input could not be read");
      std::streamsize got = in.gcount();
      bool last = got == 0 || in.eof();
      total += static_cast<std::uint64_t>(got);
      handler.consumed(total);
      XML_Status status = XML_ParseBuffer(parser, static_cast<int>(got), last);
      if (error)
        std::rethrow_exception(error);
      if (status != XML_STATUS_OK)
        failParse();
      if (last)
        return;
    }
  }

  struct Binding {
    std::string prefix, uri; // an empty uri undeclares the default namespace
  };

  std::istream &in;
  XmlHandler &handler;
  XML_Parser parser;
  std::exception_ptr error; // thrown by a handler; parsing stopped
  bool cdata = false;
  std::vector<Binding> bindings;  // in scope, innermost last
  std::vector<unsigned> scopes;   // bindings each open element made
  std::vector<XmlAttribute> attributes; // of the current start tag
  std::unordered_map<std::string, std::string> externals; // system id -> entity name
};

const std::string_view *XmlElement::find(std::string_view name) const {
  for (const XmlAttribute &a : attributes)
    if (!a.declaration && a.prefix.empty() && a.local == name)
      return &a.value;
  return nullptr;
}

const std::string_view *XmlElement::find(std::string_view space, std::string_view name) const {
  for (const XmlAttribute &a : attributes)
    if (!a.declaration && !a.prefix.empty() && a.ns == space && a.local == name)
      return &a.value;
  return nullptr;
}

XmlParser::XmlParser(std::istream &in, XmlHandler &handler) : impl_(std::make_unique<Impl>(in, handler)) {}

XmlParser::~XmlParser() = default;

void XmlParser::run() { impl_->run(); }

XmlPos XmlParser::position() const { return impl_->position(); }

const std::string *XmlParser::lookup(std::string_view prefix) const { return impl_->lookup(prefix); }

} // namespace kvrb
